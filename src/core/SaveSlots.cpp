#include "core/SaveSlots.h"

#include <type_traits>
#include <utility>

#include "core/HandedDown.h"
#include "host/save/SaveStore.h"
#include "host/scene/FieldCodec.h"

void tellSaveStoreTheKeys() {
    host::SaveKeys keys;
    for (const SaveSlot& slot : kSaveSlots) keys.known.emplace_back(slot.key);
    keys.known.emplace_back(kLastPlayedKey);
    keys.together.emplace_back(kMoneyKeys.begin(), kMoneyKeys.end());
    host::SaveStore::setGameKeys(std::move(keys));
}

void declareSavedFields(host::TypeBuilder<GlobalVariables>& t) {
    using G = GlobalVariables;
    for (const SaveSlot& slot : kSaveSlots)
        std::visit(
            [&](auto member) {
                using Field = std::remove_reference_t<decltype(std::declval<G&>().*member)>;
                if constexpr (std::is_same_v<Field, int> || std::is_same_v<Field, std::vector<int>>)
                    t.field(slot.key, member, host::IntRange{slot.bounds.min, slot.bounds.max});
                else
                    t.field(slot.key, member);
            },
            slot.member);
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
