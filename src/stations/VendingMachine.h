#pragma once
// A drinks vending machine: customers queue, drink and pay into it; the player collects the takings.
#include "host/Component.h"
#include "host/Fields.h"
#include "host/SceneNode.h"

class VendingMachine : public host::Component {
public:
    /// Scene: cash needed to unlock.
    int unlockPrice = 0;
    /// Scene default, then the registry slot: cash paid so far towards `unlockPrice`.
    int spentAmount = 0;
    /// Scene: the node under which the machine shows its banknote props.
    host::Ref<host::SceneNode> cashHolder;
    /// Customers' payments waiting to be collected by the player.
    int collectedCash = 0;

    /// The takings have been collected: nothing waits, and the banknote props are hidden.
    void ClearMoney() {
        collectedCash = 0;
        if (cashHolder)
            for (host::SceneNode* prop : cashHolder->children()) prop->setActive(false);
    }

    /// Turns to serving on its own once a cashier is bought (serving comes with the customers).
    void CheckForCashier() {}
    /// Starts the first waiting customer's drink (serving comes with the customers).
    void ServeCustomer() {}

    static void declare(host::TypeBuilder<VendingMachine>& t) {
        t.field("unlockPrice", &VendingMachine::unlockPrice)
            .field("spentAmount", &VendingMachine::spentAmount)
            .field("cashHolder", &VendingMachine::cashHolder)
            .field("collectedCash", &VendingMachine::collectedCash);
    }
};
