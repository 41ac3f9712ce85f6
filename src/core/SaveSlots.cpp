#include "core/SaveSlots.h"

#include <utility>

#include "core/HandedDown.h"
#include "host/SaveStore.h"

void tellSaveStoreTheKeys() {
    host::SaveKeys keys;
    for (const SaveSlot& slot : kSaveSlots) keys.known.emplace_back(slot.key);
    keys.known.emplace_back(kLastPlayedKey);
    keys.together.emplace_back(kMoneyKeys.begin(), kMoneyKeys.end());
    host::SaveStore::setGameKeys(std::move(keys));
}

const SaveSlot* findSaveSlot(std::string_view key) {
    for (const SaveSlot& slot : kSaveSlots)
        if (key == slot.key) return &slot;
    return nullptr;
}

SlotBounds boundsInScene(const SaveSlot& slot) {
    SlotBounds bounds = slot.bounds;
    const HandedDown& above = handedDown();
    // With every area open the number is the count of areas; a higher one opens nothing more.
    if (slot.member == SaveSlot::Member(&GlobalVariables::area) && above.areasInScene)
        if (const int areas = above.areasInScene(); areas > 0) bounds.max = std::max(bounds.min, areas);
    // No more trainers than the spawner has spawn points for; without a spawner none can come in,
    // and the count is kept as saved.
    if (slot.member == SaveSlot::Member(&GlobalVariables::trainer) && above.trainerSpawnPoints)
        if (const int spots = above.trainerSpawnPoints(); spots >= 0)
            bounds.max = std::max(bounds.min, spots);
    return bounds;
}
