#include "characters/CustomerSpawner.h"

#include "characters/Alternation.h"
#include "characters/Customer.h"
#include "core/GameAssets.h"
#include "core/Singleton.h"
#include "host/Host.h"
#include "host/navigation/Navigation.h"
#include "host/scene/FieldCodec.h"
#include "host/scene/Scene.h"

namespace {
/// Gender draws at or above this are male.
constexpr float kHalf = 0.5f;
}  // namespace

void CustomerSpawner::onCreate() {
    // A game's spawner comes with its scene: the customers it calls start where a game starts,
    // whatever an earlier game in this run (one ended by New game) left in their counters.
    if (claimSingleton(instance, *this)) Customer::StartOfGame();
}

void CustomerSpawner::SpawnCustomer() {
    const int points = static_cast<int>(node().childCount());
    if (points == 0) {
        if (!reportedNoSpawnPoint)
            host().log().error("CustomerSpawner " + node().path() + " has no spawn point");
        reportedNoSpawnPoint = true;
        return;
    }
    const host::SceneNode& point = *node().child(host().random().range(points));
    const host::vec3 spawnAt = host().navigation().nearestPoint(point.position(), kMeshSearchRadius);
    const bool drawMale = host().random().value() >= kHalf;
    const bool male = Alternation::Decide(drawMale, lastSpawnMale, lastSpawnSame);
    lastSpawnMale = male;

    GameAssets* assets = GameAssets::instance(host());
    if (!assets) return;
    host::SceneNode* spawned = scene().instantiate(male ? assets->customerMale : assets->customerFemale,
                                                   spawnAt, host::quat(1, 0, 0, 0));
    if (!spawned) return;
    if (Customer* customer = spawned->getComponent<Customer>())
        customer->endPos = spawnAt;
    else
        host().log().warning("the customer template " + spawned->name() + " has no Customer");
    // Every customer is spawned so: a line worth having when looking closely, noise in a long game.
    host().log().debug(male ? "spawned male" : "spawned female");
}

void CustomerSpawner::declare(host::TypeBuilder<CustomerSpawner>& t) {
    t.state("lastSpawnMale", &CustomerSpawner::lastSpawnMale)
        .state("lastSpawnSame", &CustomerSpawner::lastSpawnSame);
}
