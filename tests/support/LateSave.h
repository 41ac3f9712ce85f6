#pragma once
// A save of the default gym bought whole, for tests that look at a late game.
#include <vector>

#include "host/save/SaveStore.h"

namespace test_support {

/// Every guidance gate open, every area, machine and vending machine bought.
inline void writeLateSave(host::SaveStore& store) {
    for (const char* flag :
         {"barbellStorage", "firstVendingServed", "firstPickUp", "firstFill", "firstUnlock", "progress1"})
        store.save(flag, true);
    store.save("area", 3);
    store.save("equipmentUnlocks", std::vector<bool>(5, true));
    store.save("areaUnlockersSpent", std::vector<int>{150, 300});
    store.save("vendingMachinesSpent", std::vector<int>{0, 200});
}

}  // namespace test_support
