/*
 * Turns registry state into scene state at begin: first the areas, then the hired trainers, then
 * the nodes gated by guidance flags. The refresh methods keep no state of their own and can run
 * again after the registry changes, whereas each run of SpawnTrainers asks for the full number of
 * trainers again.
 */
#include "stations/UnlockManager.h"

#include <string>

#include "core/GlobalVariables.h"
#include "core/HandedDown.h"
#include "core/Show.h"
#include "core/Singleton.h"
#include "host/Host.h"
#include "host/scene/FieldCodec.h"
#include "host/scene/Scene.h"
#include "stations/VendingMachine.h"

void UnlockManager::onCreate() {
    claimSingleton(instance, *this);
}

void UnlockManager::onBegin() {
    RefreshAreas();
    SpawnTrainers();
    RefreshProgressMachines();
}

void UnlockManager::RefreshAreas() {
    GlobalVariables* registry = GlobalVariables::instance.get();
    if (!registry) return;
    // Starting at 1 leaves the first area alone. With the area number at 2, entry 1 opens (1 < 2)
    // and entry 2 stays shut.
    for (size_t i = 1; i < areas.size(); ++i) {
        const bool open = static_cast<int>(i) < registry->area;
        show(areas[i], open);
        if (i < areasObstacle.size()) show(areasObstacle[i], !open);
    }
}

void UnlockManager::SpawnTrainers() {
    const GlobalVariables* registry = GlobalVariables::instance.get();
    if (!registry || registry->trainer <= 0) return;
    for (int i = 0; i < registry->trainer; ++i) {
        // A missing hook counts as a failed spawn. The first failure ends the loop, so the warning
        // appears once and not once per trainer.
        if (!handedDown().spawnTrainer || !handedDown().spawnTrainer()) {
            host().log().warning(std::to_string(registry->trainer) +
                                 " trainers are hired, but the scene has no TrainerSpawner to bring them in");
            return;
        }
    }
}

void UnlockManager::RefreshProgressMachines() {
    GlobalVariables* registry = GlobalVariables::instance.get();
    if (!registry) return;
    show(barbellStorage, registry->barbellStorage);
    show(upgradeMachine, registry->upgradeMachine);
    for (const auto& node : progress1) {
        if (!node) continue;
        // Must come before the hook: the other way round, this call would show again a zone that
        // the hook had just hidden.
        node->setActive(registry->progress1);
        // A zone for an area that is already open goes straight back into hiding.
        if (handedDown().setupUnlockerOn) handedDown().setupUnlockerOn(*node);
    }
    show(toUnlockForIndicator, registry->firstUnlock);
}

void UnlockManager::declare(host::TypeBuilder<UnlockManager>& t) {
    using U = UnlockManager;
    t.field("mainVending", &U::mainVending)
        .field("barbellStorage", &U::barbellStorage)
        .field("upgradeMachine", &U::upgradeMachine)
        .field("toCompleteForIndicator", &U::toCompleteForIndicator)
        .field("toUnlockForIndicator", &U::toUnlockForIndicator)
        .field("progress1", &U::progress1)
        .field("areas", &U::areas)
        .field("areasObstacle", &U::areasObstacle)
        .field("areaBanner", &U::areaBanner);
}
