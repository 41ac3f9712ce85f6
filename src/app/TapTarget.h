#pragma once
// Finds the HUD button a script's `tap` names: by kind ("upgrade:trainer", the button of the
// upgrade row selling trainers) or by the path of the node that carries the button.
#include <string>

#include "app/ComponentLookup.h"
#include "host/Hud.h"

namespace app {

class TapTarget {
public:
    /// The button `target` names, shown or hidden, or null with the reason in `problem`.
    static host::UIButton* resolve(const ComponentLookup& lookup, const std::string& target,
                                   std::string& problem);
    /// Clicks `button` as a finger would; a hidden or disabled button takes no click, with a
    /// warning naming `target` and `where` (the script line).
    static void tap(host::Host& host, host::UIButton& button, const std::string& target,
                    const std::string& where);
};

}  // namespace app
