#pragma once
// The windowed run: the SDL window, the renderer, the floating joystick and keys, the HUD's
// buttons, the pause menu and frame pacing around the same host the headless run steps.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/window/Overlay.h"
#include "app/window/Settings.h"
#include "app/window/WindowDriver.h"
#include "host/platform/FloatingStick.h"
#include "host/platform/SdlSound.h"
#include "host/platform/Window.h"
#include "host/render/GlRenderer.h"
#include "host/render/HudLayout.h"
#include "host/render/SceneDraw.h"

namespace app {

class WindowRunner : public WindowDriver {
public:
    /// The longest frame time the world steps; a stall (a drag of the window, a breakpoint)
    /// slows the world instead of making it jump.
    static constexpr double kMaxFrameTime = 0.1;
    /// Frames per second when neither vsync nor the game sets a pace.
    static constexpr int kDefaultFrameRate = 60;
    /// A frame that ends within this share of its budget, swap included, did not wait for the
    /// display, whatever vsync says; the loop then sleeps out the rest of the budget. A display
    /// of up to four times the game's frame rate still paces the frames itself.
    static constexpr double kUnwaitedSwapShare = 0.25;

    int open(host::Host& host, const Options& options, std::ostream& err) override;
    int run(host::Host& host, Runner& runner, const Options& options, std::ostream& err) override;
    bool newGameRequested() const override { return newGame_; }

    /// The window's own buttons (the pause menu's and the pause button), as the overlay lays them out.
    using MenuAction = Overlay::Action;
    using MenuButton = Overlay::Button;
    /// Real seconds of the welcome back's catch-up between two frames of its progress bar.
    static constexpr double kProgressFrameSeconds = 0.1;
    /// Catch-up frames between two looks at the clock.
    static constexpr uint64_t kCatchUpFramesBetweenLooks = 60;

protected:
    /// The run whose input door the player's input goes through (run() attaches its own).
    void attach(Runner& runner) { runner_ = &runner; }
    using Clock = std::chrono::steady_clock;

    /// Before the first frame: attaches the run, routes the script's and the autopilot's pointer
    /// events through the window, starts the welcome back's catch-up (played by the first frames,
    /// behind a progress bar), or else starts the frame clock.
    void start(host::Host& host, Runner& runner, const Options& options);
    /// One frame: the script's and the autopilot's input, the window's events, one tick of the
    /// run (unless paused) and the drawing. False, before any of that, once the run is over.
    bool playFrame(host::Host& host, Runner& runner, const Options& options);
    /// After the last frame: the screenshot asked for, then the quit path.
    void finish(host::Host& host, Runner& runner, const Options& options);
    /// Takes one event of the window (polled before each frame); attached to a run.
    void handle(const host::platform::WindowEvent& e, host::Host& host);
    /// Lays out and draws one frame (the HUD's buttons a click or the D-pad finds are this frame's).
    void draw(host::Host& host, float dt);
    /// The window, and the HUD as the last frame laid it out in it.
    const host::platform::Window& window() const { return *window_; }
    const host::render::HudFrame& hud() const { return hud_; }
    /// The bands of the window the HUD keeps clear of (none in a desktop's window).
    virtual host::render::SafeInsets safeInsets() const { return {}; }
    /// Window pixels to a point of the screen's own size (the CSS pixel of a page): a tap area is
    /// sized in points.
    virtual float pixelsPerPoint() const { return 1; }
    /// Whether the pause menu offers Quit (a page is left instead).
    virtual bool canQuit() const { return true; }
    bool paused() const { return paused_; }
    /// What the overlay shows now (the frame's stick and focus aside).
    Overlay::View overlayView() const;
    /// The window's own buttons as the overlay lays them out now.
    std::vector<Overlay::Button> overlayButtons(host::Host& host) const;
    /// Reference pixels to window pixels for the HUD and the overlay, as the window is now.
    float hudScale(host::Host& host) const;

private:
    void press(int pointer, host::vec2 p, host::Host& host);
    /// Pauses the game (`why`), or lets it go on.
    void setPaused(bool paused, const std::string& why);
    GameInput& input() { return runner_->input(); }
    /// Does what one of the window's own buttons does.
    void act(MenuAction action, host::Host& host);
    /// A gamepad's button: Start pauses, the D-pad moves the focus through the open menu's
    /// buttons, A presses the focused one, B closes the menu.
    void pad(host::platform::WindowEvent::PadButton button, host::Host& host);
    void steer();
    /// Waits for the next frame's beat, unless the swap waited for the display.
    void keepPace(host::Host& host);
    /// A frame of the welcome back's progress bar, `done` from 0 to 1, over an empty sky.
    void drawCatchUp(host::Host& host, double done);
    /// A frame of the catch-up: a share of it, then its progress bar. False when the window closed.
    bool catchUpFrame(host::Host& host, Runner& runner);
    /// The catch-up is over: its panel shows (if it caught anything up) and the frame clock starts.
    void welcomeOver(const Runner& runner);
    void saveSettings(host::Host& host);

    std::unique_ptr<host::platform::Window> window_;
    std::unique_ptr<host::render::GlRenderer> renderer_;
    host::render::SceneDraw sceneDraw_;
    host::render::DrawList drawList_;
    host::render::HudFrame hud_;
    host::platform::FloatingStick stick_;
    host::platform::SdlSound* sound_ = nullptr;
    /// The button a gamepad's D-pad moved to: in the pause menu an index into its buttons, else
    /// the HUD button; none until the D-pad is used.
    int menuFocus_ = -1;
    host::Ref<host::UIButton> hudFocus_;
    std::vector<int> fingersDown_;
    Settings settings_;
    std::string settingsPath_;
    /// Where the window's place is kept between runs; empty for nowhere.
    std::string placePath_;
    /// The stick or the keys steered in the last frame.
    bool steering_ = false;
    Runner* runner_ = nullptr;
    /// A replay plays: the recording steers, the player only watches.
    bool watching_ = false;
    bool paused_ = false;
    /// The welcome back panel shows until the first tap.
    bool welcomeShown_ = false;
    /// The welcome back's catch-up still plays.
    bool catchingUp_ = false;
    WelcomeBack::Summary welcome_;
    /// The pause menu asks whether to start a new game.
    bool confirming_ = false;
    bool quit_ = false;
    /// The player chose a new game: the run ends so the app can put this one aside.
    bool newGame_ = false;
    /// When the last frame began; when the next is due, while the loop keeps the pace itself.
    Clock::time_point last_, beat_;
};

}  // namespace app
