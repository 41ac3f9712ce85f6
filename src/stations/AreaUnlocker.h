#pragma once
// An expansion zone: paid off one cash unit per physics step, it opens the next area of the gym.
#include "host/Component.h"
#include "host/Fields.h"

class AreaUnlocker : public host::Component {
public:
    /// Scene: the area number this zone opens.
    int area = 0;
    /// Scene: price in cash units.
    int unlockPrice = 0;
    /// Scene default, then the registry slot: cash paid so far.
    int spentAmount = 0;

    static void declare(host::TypeBuilder<AreaUnlocker>& t) {
        t.field("area", &AreaUnlocker::area)
            .field("unlockPrice", &AreaUnlocker::unlockPrice)
            .field("spentAmount", &AreaUnlocker::spentAmount);
    }
};
