#include "host/scene/Object.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace host::object_detail {

namespace {

/// Room for this many more slots in both of the table's arrays.
void grow(LifeTable& t) {
    const uint32_t capacity = t.capacity == 0 ? 1024 : t.capacity * 2;
    auto* generations = static_cast<uint32_t*>(std::realloc(t.generations, capacity * sizeof(uint32_t)));
    auto* freeSlots = static_cast<uint32_t*>(std::realloc(t.freeSlots, capacity * sizeof(uint32_t)));
    if (!generations || !freeSlots || capacity < t.capacity) {
        std::fputs("out of memory for the table of object lives\n", stderr);
        std::abort();
    }
    t.generations = generations;
    t.freeSlots = freeSlots;
    t.capacity = capacity;
}

}  // namespace

uint32_t takeSlot() {
    LifeTable& t = lives;
    if (t.freeCount > 0) return t.freeSlots[--t.freeCount];
    if (t.slots == t.capacity) grow(t);
    t.generations[t.slots] = 0;
    return t.slots++;
}

void endSlot(uint32_t slot) {
    LifeTable& t = lives;
    // A slot used up to its last generation is left ended for good.
    if (++t.generations[slot] == std::numeric_limits<uint32_t>::max()) return;
    t.freeSlots[t.freeCount++] = slot;
}

}  // namespace host::object_detail
