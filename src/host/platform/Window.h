#pragma once
// The game's window: an SDL2 window with an OpenGL 3.3 core context, and its events in the
// game's own terms, so the windowed runner needs no SDL header.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/Math.h"

struct SDL_Window;

namespace host::platform {

class Gamepads;

/// What happened in the window since the last poll.
struct WindowEvent {
    enum class Kind {
        Quit,
        FocusLost,
        Pause,
        Fullscreen,
        PointerDown,
        PointerMove,
        PointerUp,
        Resized,
        PadButton
    };
    /// The gamepad buttons the game answers.
    enum class PadButton { Start, A, B, Up, Down, Left, Right };
    Kind kind = Kind::Quit;
    /// Pointer: 0 for the mouse, the finger's id + 1 for a touch.
    int pointer = 0;
    /// Pointer position in window pixels, x from the left, y from the bottom.
    vec2 position{0, 0};
    /// PadButton: which one was pressed.
    PadButton padButton = PadButton::Start;
};

/// Where the window lies on the desktop and how big it is (in the desktop's points), as the
/// player left it.
struct WindowPlace {
    int x = 0, y = 0;
    int width = 0, height = 0;
    bool fullscreen = false;
    bool operator==(const WindowPlace&) const = default;
};

/// A display's area on the desktop, in points.
struct DisplayArea {
    int x = 0, y = 0;
    int width = 0, height = 0;
};

struct WindowOptions {
    std::string title = "Platehouse";
    /// Size asked for; the window is shrunk to fit the display, keeping the shape.
    vec2 size{720, 1280};
    /// Wait for the display's refresh when swapping.
    bool vsync = true;
    /// Where the window was last time; it opens there again when that place still lies on one of
    /// the displays, else centred at `size`. Off-screen windows (SDL_VIDEODRIVER=offscreen) are
    /// always opened at `size`.
    std::optional<WindowPlace> place;
};

class Window {
public:
    /// Part of the display height a new window may take.
    static constexpr float kDisplayFill = 0.9f;

    /// Opens the window; null with `error` set when it cannot. `noDisplay` tells that there is no
    /// display at all (as opposed to one that refused the window).
    static std::unique_ptr<Window> open(const WindowOptions& options, std::string& error, bool& noDisplay);
    /// Whether a window at `place` lies whole on one of `displays`, so it can be seen and moved
    /// (a display unplugged or shrunk since leaves it nowhere, as does a size no display has).
    static bool liesOnDisplay(const WindowPlace& place, const std::vector<DisplayArea>& displays);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    /// The next event, if any.
    bool poll(WindowEvent& event);
    /// Drawable size in pixels, as the GL surface itself last told it (see `refreshSize`).
    vec2 size() const { return size_; }
    /// Steering from the keyboard (WASD and the arrows), each axis in -1 to 1.
    vec2 keyAxes() const;
    /// The gamepads plugged in (their left stick steers, their buttons come as events).
    Gamepads& gamepads() { return *gamepads_; }
    void swap();
    void toggleFullscreen();
    /// Where the window is now (the origin of its frame, title bar included, so that it opens
    /// there again; the size of its inside); while fullscreen, the place it had before.
    WindowPlace place() const;
    /// The place the window was asked to open at lay on no display: it opened in the middle.
    bool placeRefused() const { return placeRefused_; }
    /// The window is drawn off-screen, on no display a player sees (SDL_VIDEODRIVER=offscreen).
    bool offscreen() const;
    /// Whether swaps wait for the display (vsync took).
    bool vsync() const { return vsync_; }
    /// Queues a pointer event as if the mouse had done it (scripted input).
    void pushPointer(WindowEvent::Kind kind, vec2 position);

private:
    Window();
    SDL_Window* window_ = nullptr;
    std::unique_ptr<Gamepads> gamepads_;
    void* context_ = nullptr;
    bool vsync_ = false;
    bool fullscreen_ = false;
    bool placeRefused_ = false;
    /// The drawable's size in pixels, and window pixels per point of SDL's mouse coordinates.
    vec2 size_{0, 0};
    vec2 pixelsPerPoint_{1, 1};
    /// Reads the drawable's size again, from the GL surface itself: at the start, after every
    /// fullscreen toggle and on every size event. SDL's own idea of it can be wrong: after a
    /// fullscreen request no window manager answers, it keeps the display's size while the window
    /// stays as it was, even once back from fullscreen.
    void refreshSize();
    /// A position in SDL's window points, top-down, as the game's drawable pixels, bottom-up.
    vec2 fromPoints(vec2 points) const;
    /// The window's place before it went fullscreen.
    WindowPlace windowed_;
};

}  // namespace host::platform
