#pragma once
// Finds the HUD button a script's `tap` names: by kind ("upgrade:trainer", the button of the
// upgrade row selling trainers) or by the path of the node that carries the button; and taps the
// HUD at a point of the screen, as a finger does, for players that have no window to tap.
#include <string>

#include "app/ComponentLookup.h"
#include "app/input/GameInput.h"
#include "host/devices/Hud.h"

namespace app {

class TapTarget {
public:
    /// The button `target` names, shown or hidden, or null with the reason in `problem`.
    static host::UIButton* resolve(const ComponentLookup& lookup, const std::string& target,
                                   std::string& problem);
    /// Clicks `button` as a finger would; a hidden or disabled button takes no click, with a
    /// warning naming `target` and `where` (the script line).
    static void tap(GameInput& input, host::UIButton& button, const std::string& target,
                    const std::string& where);

    /// A button's place on the game's reference screen, in pixels (x from the left, y from the
    /// bottom), before the window's scaling: the node's position, its rectangle's size scaled
    /// with it. A button without a rectangle is only its centre point.
    struct ScreenRect {
        host::vec2 center{0, 0};
        host::vec2 size{0, 0};
        bool contains(host::vec2 p) const;
    };
    static ScreenRect rectOf(const host::UIButton& button);
    /// The shown button whose rectangle holds `point`, the one drawn last (deepest, latest in the
    /// scene) winning as on the screen; null when there is none.
    static host::UIButton* buttonAt(const host::Scene& scene, host::vec2 point);
    /// A finger's tap at `point` of the reference screen: clicks the button there through `input`;
    /// it takes the click only while interactable. Returns the button hit, or null.
    static host::UIButton* tapAt(GameInput& input, host::vec2 point);
};

}  // namespace app
