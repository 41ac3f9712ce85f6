#include "core/SaveSlots.h"

#include "characters/TrainerSpawner.h"
#include "stations/UnlockManager.h"

const SaveSlot* findSaveSlot(std::string_view key) {
    for (const SaveSlot& slot : kSaveSlots)
        if (key == slot.key) return &slot;
    return nullptr;
}

SlotBounds boundsInScene(const SaveSlot& slot) {
    SlotBounds bounds = slot.bounds;
    const UnlockManager* manager = UnlockManager::instance.get();
    // With every area open the number is the count of areas; a higher one opens nothing more.
    if (slot.member == SaveSlot::Member(&GlobalVariables::area) && manager && !manager->areas.empty())
        bounds.max = std::max(bounds.min, static_cast<int>(manager->areas.size()));
    // No more trainers than the spawner has spawn points for; without a spawner none can come in,
    // and the count is kept as saved.
    if (slot.member == SaveSlot::Member(&GlobalVariables::trainer) && TrainerSpawner::instance)
        bounds.max = std::max(bounds.min, TrainerSpawner::instance->spawnPoints());
    return bounds;
}
