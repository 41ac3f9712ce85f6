#pragma once
// The HUD pass's view of a frame: the HUD elements' screen rectangles, mapped from the game's
// reference screen to the window with an anchor per group, so a resize keeps them in place.
#include <string>
#include <vector>

#include "host/Math.h"
#include "host/devices/Hud.h"
#include "host/scene/Scene.h"

namespace host::render {

/// One thing the HUD pass draws, in window pixels (x from the left, y from the bottom).
struct HudItem {
    enum class Kind {
        /// A rounded rectangle; `fill` below 1 fills it from the left.
        Panel,
        /// A disc filled clockwise from the top by `fill`.
        Disc,
        /// A ring filled clockwise from the top by `fill` (loading circles).
        Ring,
        /// A line of text centred on `center`, `size.y` pixels high.
        Text,
        /// An arrowhead filling `size`, pointing `angle` radians counter-clockwise from screen right.
        Pointer,
    };
    Kind kind = Kind::Panel;
    vec2 center{0, 0};
    vec2 size{0, 0};
    Color color{1, 1, 1, 1};
    float fill = 1;
    std::string text;
    /// Text: where `center.x` falls on the text's measured width (0 its left end, 1 its right).
    float anchorX = 0.5f;
    /// Text: a rounded badge behind it, padded round its measured size; none while clear.
    Color backing{0, 0, 0, 0};
    /// World labels keep off it: the fixed HUD does, what flies across the screen (cash icons) not.
    bool keepsLabelsOff = true;
    /// Pointer: the way it points.
    float angle = 0;
};

/// A rectangle of the window in pixels, by its centre and size.
struct ScreenRect {
    vec2 center{0, 0};
    vec2 size{0, 0};
    bool overlaps(const ScreenRect& other) const;
};

/// A HUD button's place in the window.
struct HudButton {
    vec2 center{0, 0};
    vec2 size{0, 0};
    Ref<UIButton> button;
    /// Within the button, or within `least` pixels wide and high round its centre where it is smaller.
    bool contains(vec2 p, float least = 0) const;
};

/// The bands along the window's edges that the HUD keeps clear (a phone's notch, its rounded
/// corners, the system's bars), in window pixels.
struct SafeInsets {
    float left = 0, right = 0, top = 0, bottom = 0;
};

/// The HUD of one frame.
struct HudFrame {
    std::vector<HudItem> items;
    std::vector<HudButton> buttons;
    /// Reference pixels to window pixels.
    float scale = 1;
    /// The part of the window the HUD keeps to, clear of the safe insets: its lower-left corner
    /// and its size, window pixels.
    vec2 origin{0, 0}, area{0, 0};
    /// The least width and height, window pixels, over which a button takes a tap (a fingertip's),
    /// however small it is drawn; set by the window, kept across layouts.
    float leastTap = 0;
};

/// Reads the HUD elements under the scene's HUD root (the topmost node with a UIRect).
class HudLayout {
public:
    static constexpr float kDefaultTextHeight = 44;
    static constexpr float kCornerRadius = 18;
    /// The pause button: its size and its centre's distance from the top and right edges of the
    /// HUD's part of the window, reference pixels (across from the cash counter).
    static constexpr float kPauseSize = 112;
    static constexpr float kPauseInset = 97;

    /// Lays out the HUD of `scene`, designed for a `reference` screen, in a `window` of pixels,
    /// inside its `safe` insets.
    static void layout(const Scene& scene, vec2 reference, vec2 window, HudFrame& out,
                       const SafeInsets& safe = {});
    /// Reference pixels to window pixels: the reference screen fitted inside the window.
    static float scaleOf(vec2 reference, vec2 window);
    /// Reference pixels to window pixels for a HUD kept inside `safe` insets of the window.
    static float scaleOf(vec2 reference, vec2 window, const SafeInsets& safe);
    /// The pause button's place in a laid-out frame: top right, clear of the safe insets. It
    /// belongs to the window, not the scene, so it has no UIButton.
    static HudButton pauseButton(const HudFrame& frame);
    /// Adds the pause button's drawing (a dark disc with two bars) to the frame's items.
    static void addPauseButton(HudFrame& frame);
    /// Where a point of the reference screen lands in the window for an anchor (0, 0.5 or 1 per axis).
    static vec2 place(vec2 point, vec2 anchor, vec2 reference, vec2 window, float scale);
    /// The anchor of a group at `point` of the reference screen: the nearest edge or the middle.
    static vec2 anchorOf(vec2 point, vec2 reference);
    /// Where a world label `box` pixels big that stands at `at` is drawn in a `window`: whole inside
    /// it, `margin` pixels from its edges; off the fixed HUD's rectangles `hud` (moved the least way
    /// out of one, to beside it); and never over the `avatar`'s rectangle, if given
    /// (lifted above it, else set below it). False where it cannot be: wholly out of the frame, or
    /// with no free place near.
    static bool placeLabel(vec2 at, vec2 box, vec2 window, float margin, const std::vector<ScreenRect>& hud,
                           const ScreenRect* avatar, vec2& out);
    /// The button under `p`, if any: the last drawn wins, and one drawn under `p` wins over one
    /// whose tap area (HudFrame::leastTap) only reaches it.
    static const HudButton* hit(const HudFrame& frame, vec2 p);
};

}  // namespace host::render
