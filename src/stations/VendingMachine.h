#pragma once
// A drinks vending machine: customers queue, drink and pay into it; the player collects the takings.
#include "host/Component.h"
#include "host/Fields.h"

class VendingMachine : public host::Component {
public:
    /// Scene: cash needed to unlock.
    int unlockPrice = 0;
    /// Scene default, then the registry slot: cash paid so far towards `unlockPrice`.
    int spentAmount = 0;

    static void declare(host::TypeBuilder<VendingMachine>& t) {
        t.field("unlockPrice", &VendingMachine::unlockPrice).field("spentAmount", &VendingMachine::spentAmount);
    }
};
