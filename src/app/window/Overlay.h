#pragma once
// What the window draws over the game's HUD: the pause button, the floating joystick, the
// gamepad's focus, the pause menu with the question
// a new game asks, the welcome back panel and the catch-up's progress bar. All of it is laid out
// here, at the HUD's one scale, so a button of the window's own is added in one place: its action,
// its place in buttons(), its label, and what WindowRunner::act does with it.
#include <optional>
#include <vector>

#include "app/run/WelcomeBack.h"
#include "host/Math.h"
#include "host/render/HudLayout.h"

namespace app {

class Overlay {
public:
    /// The window's own buttons: the pause button over play, the pause menu's in order (the last
    /// two are the question a new game asks first).
    enum class Action { Resume, Sound, Haptics, NewGame, Quit, StartOver, KeepPlaying, Pause };
    struct Button {
        Action action;
        host::vec2 center, size;
    };

    /// The floating joystick, while a finger holds it: its base's centre, its knob's, its radius.
    struct Stick {
        host::vec2 base, knob;
        float radius;
    };
    /// What the overlay shows over one frame.
    struct View {
        bool paused = false;
        /// The pause menu asks whether to start a new game.
        bool confirming = false;
        /// The pause menu offers Quit (a page is left instead).
        bool canQuit = true;
        /// The switches' states.
        bool sound = true, haptics = true;
        /// The menu's button a gamepad's D-pad moved to; none below 0.
        int menuFocus = -1;
        /// The welcome back panel, while it shows.
        const WelcomeBack::Summary* welcome = nullptr;
        std::optional<Stick> stick;
        /// The HUD button a gamepad's D-pad moved to, while playing.
        std::optional<host::render::HudButton> hudFocus;
    };

    /// Where the pause menu's buttons lie in a window of `size` pixels, at the HUD's `scale`:
    /// the menu's own (Quit last, unless `quit` is false), or those of the new game's question
    /// when `confirming`.
    static std::vector<Button> menuLayout(host::vec2 size, float scale, bool confirming = false,
                                          bool quit = true);
    /// The window's buttons over a laid-out HUD `frame` in a window of `size`: the pause menu's
    /// while paused, else the pause button.
    static std::vector<Button> buttons(const View& view, host::vec2 size,
                                       const host::render::HudFrame& frame);
    /// What a button says (a switch, its state).
    static const char* label(Action action, const View& view);
    /// Adds the overlay to a laid-out HUD `frame` in a window of `size`.
    static void add(const View& view, host::vec2 size, host::render::HudFrame& frame);
    /// The catch-up's frame: the welcome back's progress bar, `done` from 0 to 1, over an empty sky.
    static std::vector<host::render::HudItem> catchUp(host::vec2 size, float scale, double done);

private:
    /// A frame around a button of `size` at `center` (the gamepad's focus), at `scale`.
    static void addFocus(std::vector<host::render::HudItem>& items, host::vec2 center, host::vec2 size,
                         float scale);
    static void addMenu(const View& view, host::vec2 size, host::render::HudFrame& frame);
    static void addWelcome(const WelcomeBack::Summary& summary, host::vec2 size,
                           host::render::HudFrame& frame);
};

}  // namespace app
