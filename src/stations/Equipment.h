#pragma once
// One gym machine: plate slots filled by the player and trainers, a price to unlock it, banknotes
// dropped when a customer has trained on it.
#include "host/Component.h"
#include "host/Fields.h"

class Equipment : public host::Component {
public:
    /// Scene: unlocked in the scene (the slot's first-run default).
    bool equipmentUnlocked = false;
    /// Scene default, then the registry slot: cash paid so far towards `unlockPrice`.
    int spentAmount = 0;
    /// Scene: cash needed to unlock.
    int unlockPrice = 0;

    static void declare(host::TypeBuilder<Equipment>& t) {
        t.field("equipmentUnlocked", &Equipment::equipmentUnlocked)
            .field("spentAmount", &Equipment::spentAmount)
            .field("unlockPrice", &Equipment::unlockPrice);
    }
};
