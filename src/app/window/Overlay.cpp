/*
 * Turns the state in a View into flat lists of panels, discs, rings and texts for one frame,
 * measured from the window's centre with y growing upwards. Sizes are written in reference pixels
 * and multiplied by the HUD's scale where they are used. menuLayout is the one source of the pause
 * menu's places: addMenu draws from it and buttons() hands out the same boxes, so what is seen and
 * what can be pressed agree. Nothing is remembered between calls, so each frame is built afresh,
 * its items appended from back to front.
 */
#include "app/window/Overlay.h"

#include <algorithm>
#include <string>
#include <utility>

namespace app {
namespace {

using host::vec2;
using Item = host::render::HudItem;

// The stick's base is a dark disc with a light rim, seen on the pale floor and on the dark pads.
const host::Color kStickBase{0.1f, 0.12f, 0.16f, 0.35f};
const host::Color kStickRim{1, 1, 1, 0.9f};
const host::Color kStickKnob{1, 1, 1, 0.95f};
// The knob's share of the base's width: a stick of radius 100 has a base 200 wide and a knob 90
// wide.
constexpr float kKnobPart = 0.45f;
const host::Color kDim{0.05f, 0.07f, 0.12f, 0.6f};
const host::Color kMenuPanel{1, 1, 1, 1};
const host::Color kMenuButton{0.2f, 0.55f, 0.95f, 1};
const host::Color kMenuOff{0.55f, 0.58f, 0.62f, 1};
const host::Color kMenuQuit{0.9f, 0.33f, 0.3f, 1};
const host::Color kMenuTitle{0.16f, 0.18f, 0.22f, 1};
const host::Color kWhite{1, 1, 1, 1};
/// The frame around the button a gamepad's D-pad moved to.
const host::Color kFocus{1, 0.78f, 0.2f, 1};
// Tall enough for five buttons: the fifth is centred 2.7 gaps (378) below the middle and reaches
// down to 438, inside the half height of 450. A sixth would need a taller panel.
constexpr vec2 kMenuSize{640, 900};
constexpr vec2 kMenuButtonSize{480, 120};
// From one button's centre to the next; with buttons 120 tall, 20 stays free between them.
constexpr float kMenuGap = 140;
/// Where the first button and the title sit above the menu's centre, in gaps.
constexpr float kFirstButtonAt = 1.3f;
constexpr float kTitleAt = 2.3f;
constexpr float kTitleHeight = 64;
constexpr float kMenuTextHeight = 46;
const host::Color kSky{0.55f, 0.75f, 0.95f, 1};
const host::Color kBarTrack{0.82f, 0.85f, 0.9f, 1};
const host::Color kBarFill{0.25f, 0.75f, 0.35f, 1};
const host::Color kEarned{0.15f, 0.6f, 0.25f, 1};
// Shared by the welcome back panel and the catch-up's progress screen, so a change here resizes
// both.
constexpr vec2 kWelcomeSize{860, 620};
constexpr vec2 kBarSize{760, 56};
constexpr float kLineGap = 90;
constexpr float kLineHeight = 44;
/// A line that says more about the one above it.
constexpr float kNoteHeight = 38;
/// Reference pixels the focus frame is thick.
constexpr float kFocusWidth = 8;

}  // namespace

std::vector<Overlay::Button> Overlay::menuLayout(vec2 size, float scale, bool confirming, bool quit) {
    std::vector<Button> out;
    const vec2 center = size * 0.5f;
    // The question's two buttons stand below its text, where the menu's middle buttons are.
    static const std::vector<Action> kMenu{Action::Resume, Action::Sound, Action::Haptics, Action::NewGame,
                                           Action::Quit};
    static const std::vector<Action> kQuestion{Action::StartOver, Action::KeepPlaying};
    // Starting two gaps lower puts Start over in Haptics' place and Keep playing in New game's, so
    // a second tap where New game was lands on Keep playing.
    const float first = confirming ? kFirstButtonAt - 2 : kFirstButtonAt;
    const std::vector<Action>& actions = confirming ? kQuestion : kMenu;
    // Leaving out Quit just drops the last entry, so Quit has to stay at the end of kMenu. The
    // question ignores `quit` and keeps both its buttons.
    const size_t count = confirming || quit ? actions.size() : actions.size() - 1;
    for (size_t i = 0; i < count; ++i) {
        // Up is positive, so later buttons get a smaller y: at scale 1 the menu's lie 182, 42,
        // -98, -238 and -378 from the centre.
        const float y = center.y + (first - static_cast<float>(i)) * kMenuGap * scale;
        out.push_back({actions[i], vec2(center.x, y), kMenuButtonSize * scale});
    }
    return out;
}

std::vector<Overlay::Button> Overlay::buttons(const View& view, vec2 size,
                                              const host::render::HudFrame& frame) {
    // While paused the pause button is not in the list, just as add() does not draw it then.
    if (view.paused) return menuLayout(size, frame.scale, view.confirming, view.canQuit);
    const host::render::HudButton pause = host::render::HudLayout::pauseButton(frame);
    return {{Action::Pause, pause.center, pause.size}};
}

// The switch has no default, so a compiler can point out an action added without a label. The
// texts are literals, so the pointer stays valid after the call.
const char* Overlay::label(Action action, const View& view) {
    switch (action) {
        case Action::Resume:
            return "Resume";
        case Action::Sound:
            return view.sound ? "Sound: On" : "Sound: Off";
        case Action::Haptics:
            return view.haptics ? "Haptics: On" : "Haptics: Off";
        case Action::NewGame:
            return "New game";
        case Action::Quit:
            return "Quit";
        case Action::StartOver:
            return "Start over";
        case Action::KeepPlaying:
            return "Keep playing";
        case Action::Pause:
            return "pause";
    }
    return "";
}

// The order of the calls is the layering: the welcome panel dims the stick and the HUD, the HUD's
// focus frame goes over that, and the pause menu comes last to cover them all.
void Overlay::add(const View& view, vec2 size, host::render::HudFrame& frame) {
    if (!view.paused) host::render::HudLayout::addPauseButton(frame);
    if (view.stick) {
        const float r = view.stick->radius;
        frame.items.push_back({Item::Kind::Disc, view.stick->base, vec2(2 * r), kStickBase, 1, {}});
        frame.items.push_back({Item::Kind::Ring, view.stick->base, vec2(2 * r), kStickRim, 1, {}});
        frame.items.push_back(
            {Item::Kind::Disc, view.stick->knob, vec2(2 * r * kKnobPart), kStickKnob, 1, {}});
    }
    if (view.welcome) addWelcome(*view.welcome, size, frame);
    if (view.hudFocus) addFocus(frame.items, view.hudFocus->center, view.hudFocus->size, frame.scale);
    if (view.paused) addMenu(view, size, frame);
}

// Builds the frame from four bars that lie just outside the button, so its label and edges stay
// uncovered. A 480 by 120 button at scale 1 gets an outer box of 496 by 136; the bars above and
// below are centred 64 from its middle and span 60 to 68. The bars overlap at the corners, which
// does not show because kFocus is opaque.
void Overlay::addFocus(std::vector<Item>& items, vec2 center, vec2 size, float scale) {
    const float w = kFocusWidth * scale;
    const vec2 outer = size + vec2(2 * w);
    for (const float side : {-1.0f, 1.0f}) {
        items.push_back(
            {Item::Kind::Panel, center + vec2(0, side * (outer.y - w) / 2), vec2(outer.x, w), kFocus, 1, {}});
        items.push_back(
            {Item::Kind::Panel, center + vec2(side * (outer.x - w) / 2, 0), vec2(w, outer.y), kFocus, 1, {}});
    }
}

void Overlay::addMenu(const View& view, vec2 size, host::render::HudFrame& frame) {
    const float s = frame.scale;
    std::vector<Item>& items = frame.items;
    items.push_back({Item::Kind::Panel, size * 0.5f, size, kDim, 1, {}});
    // A menu without Quit is a button's gap shorter at the bottom.
    const float shorter = view.confirming || view.canQuit ? 0 : kMenuGap;
    // Raising the centre by half of what is cut keeps the top edge, and so the title's margin, in
    // place: at scale 1 the panel is 760 tall and centred 70 higher, so its top is still at 450
    // and its bottom moves from -450 to -310.
    items.push_back({Item::Kind::Panel,
                     size * 0.5f + vec2(0, shorter * 0.5f * s),
                     (kMenuSize - vec2(0, shorter)) * s,
                     kMenuPanel,
                     1,
                     {}});
    items.push_back({Item::Kind::Text, size * 0.5f + vec2(0, kTitleAt * kMenuGap * s),
                     vec2(0, kTitleHeight * s), kMenuTitle, 1,
                     view.confirming ? "Start a new game?" : "Paused"});
    if (view.confirming)
        for (const auto& [line, at] :
             {std::pair{"This gym is kept aside,", 1.2f}, std::pair{"not deleted.", 0.7f}})
            items.push_back({Item::Kind::Text, size * 0.5f + vec2(0, at * kMenuGap * s),
                             vec2(0, kMenuTextHeight * s), kMenuTitle, 1, line});
    // Must get the same confirming and canQuit as buttons() passes, or presses would miss the
    // buttons drawn here.
    const std::vector<Button> menu = menuLayout(size, s, view.confirming, view.canQuit);
    for (const Button& b : menu) {
        const bool red = b.action == Action::Quit || b.action == Action::StartOver;
        // A switch that is off is grey, so its label reads as its state, not as what a press does.
        const bool off =
            (b.action == Action::Sound && !view.sound) || (b.action == Action::Haptics && !view.haptics);
        items.push_back({Item::Kind::Panel,
                         b.center,
                         b.size,
                         red   ? kMenuQuit
                         : off ? kMenuOff
                               : kMenuButton,
                         1,
                         {}});
        items.push_back(
            {Item::Kind::Text, b.center, vec2(0, kMenuTextHeight * s), kWhite, 1, label(b.action, view)});
    }
    // menuFocus counts in menuLayout's order. An index beyond the list, such as 4 while the
    // question shows two buttons, draws no frame instead of reading past the end.
    if (view.menuFocus >= 0 && view.menuFocus < static_cast<int>(menu.size())) {
        const Button& focused = menu[static_cast<size_t>(view.menuFocus)];
        addFocus(items, focused.center, focused.size, s);
    }
}

void Overlay::addWelcome(const WelcomeBack::Summary& summary, vec2 size, host::render::HudFrame& frame) {
    const float s = frame.scale;
    const vec2 c = size * 0.5f;
    std::vector<Item>& items = frame.items;
    items.push_back({Item::Kind::Panel, c, size, kDim, 1, {}});
    items.push_back({Item::Kind::Panel, c, kWelcomeSize * s, kMenuPanel, 1, {}});
    items.push_back({Item::Kind::Text, c + vec2(0, 2 * kLineGap * s), vec2(0, kTitleHeight * s), kMenuTitle,
                     1, "Welcome back"});
    const std::vector<std::string> ran = WelcomeBack::ranFor(summary);
    // ranFor gives one line, or two after a time away over the limit. A single line sits at 0.6
    // gaps, midway between the 0.9 and 0.3 that a pair takes.
    items.push_back({Item::Kind::Text, c + vec2(0, (ran.size() > 1 ? 0.9f : 0.6f) * kLineGap * s),
                     vec2(0, kLineHeight * s), kMenuTitle, 1, ran.front()});
    if (ran.size() > 1)
        items.push_back({Item::Kind::Text, c + vec2(0, 0.3f * kLineGap * s), vec2(0, kNoteHeight * s),
                         kMenuTitle, 1, ran.back()});
    items.push_back({Item::Kind::Text, c - vec2(0, 0.4f * kLineGap * s), vec2(0, kTitleHeight * s), kEarned,
                     1, "and earned " + std::to_string(summary.earned) + "$"});
    items.push_back({Item::Kind::Text, c - vec2(0, 1.4f * kLineGap * s), vec2(0, kLineHeight * s), kMenuTitle,
                     1, "It waits at the machines"});
    items.push_back({Item::Kind::Text, c - vec2(0, 2.4f * kLineGap * s), vec2(0, kLineHeight * s),
                     kMenuButton, 1, "Tap to continue"});
}

// Makes a whole screen of its own instead of adding to a HUD frame, starting with an opaque sky
// over the full window. Track and bar share one centre and size; only the fill part, `done` held
// between 0 and 1, tells them apart.
std::vector<Item> Overlay::catchUp(vec2 size, float scale, double done) {
    const float s = scale;
    const vec2 c = size * 0.5f;
    const float fill = static_cast<float>(std::clamp(done, 0.0, 1.0));
    return {
        {Item::Kind::Panel, c, size, kSky, 1, {}},
        {Item::Kind::Panel, c, kWelcomeSize * s, kMenuPanel, 1, {}},
        {Item::Kind::Text, c + vec2(0, 1.6f * kLineGap * s), vec2(0, kTitleHeight * s), kMenuTitle, 1,
         "Welcome back"},
        {Item::Kind::Text, c + vec2(0, 0.4f * kLineGap * s), vec2(0, kLineHeight * s), kMenuTitle, 1,
         "Your gym ran while you were away"},
        {Item::Kind::Panel, c - vec2(0, 0.8f * kLineGap * s), kBarSize * s, kBarTrack, 1, {}},
        {Item::Kind::Panel, c - vec2(0, 0.8f * kLineGap * s), kBarSize * s, kBarFill, fill, {}},
    };
}

}  // namespace app
