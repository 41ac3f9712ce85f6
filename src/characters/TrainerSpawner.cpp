#include "characters/TrainerSpawner.h"

#include <string>

#include "characters/Trainer.h"
#include "core/GameAssets.h"
#include "core/Singleton.h"
#include "host/Host.h"
#include "host/scene/FieldCodec.h"
#include "host/scene/Scene.h"

void TrainerSpawner::onCreate() {
    claimSingleton(instance, *this);
}

void TrainerSpawner::SpawnTrainer() {
    if (count >= spawnPoints()) {
        host().log().warning(node().path() + ": no spawn point left for another trainer (" +
                             std::to_string(spawnPoints()) + " in the scene, all taken)");
        return;
    }
    GameAssets* assets = GameAssets::instance(host());
    if (!assets) return;
    // The spawn point itself, not a mesh point near it: it is also where the trainer waits.
    const host::vec3 point = node().child(static_cast<size_t>(count))->position();
    host::SceneNode* made = scene().instantiate(assets->trainer, point, host::identityRotation());
    if (!made) return;  // the host has logged why the template did not load
    ++count;
    if (Trainer* trainer = made->getComponent<Trainer>())
        trainer->idlePos = point;
    else
        host().log().error(made->path() + ": the trainer template carries no Trainer");
}

void TrainerSpawner::declare(host::TypeBuilder<TrainerSpawner>& t) {
    t.state("count", &TrainerSpawner::count);
}
