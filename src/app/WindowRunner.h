#pragma once
// The windowed run: the SDL window, the renderer, the floating joystick and keys, the HUD's
// buttons, the pause menu and frame pacing around the same host the headless run steps.
#include <memory>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "app/WindowDriver.h"
#include "host/platform/FloatingStick.h"
#include "host/platform/SdlHaptics.h"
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

    int open(host::Host& host, const Options& options, std::ostream& err) override;
    int run(host::Host& host, Runner& runner, const Options& options, std::ostream& err) override;

    /// The pause menu's buttons, in order.
    enum class MenuAction { Resume, Sound, Haptics, Quit };
    struct MenuButton {
        MenuAction action;
        host::vec2 center, size;
    };
    /// Real seconds between two frames of the welcome back's progress bar.
    static constexpr double kProgressFrameSeconds = 0.1;

    /// Where the pause menu's buttons lie in a window of `size` pixels, at the HUD's `scale`.
    static std::vector<MenuButton> menuLayout(host::vec2 size, float scale);

protected:
    /// Takes one event of the window (polled before each frame).
    void handle(const host::platform::WindowEvent& e, host::Host& host);

private:
    void press(int pointer, host::vec2 p, host::Host& host);
    void menu(MenuAction action);
    void steer(host::Host& host);
    void draw(host::Host& host, float dt);
    /// A frame of the welcome back's progress bar, `done` from 0 to 1, over an empty sky.
    void drawCatchUp(host::Host& host, double done);
    /// The welcome back panel's items, over the frame.
    void addWelcomePanel(const WelcomeBack::Summary& summary);
    void saveSettings(host::Host& host);

    std::unique_ptr<host::platform::Window> window_;
    std::unique_ptr<host::render::GlRenderer> renderer_;
    host::render::SceneDraw sceneDraw_;
    host::render::DrawList drawList_;
    host::render::HudFrame hud_;
    host::platform::FloatingStick stick_;
    host::platform::SdlSound* sound_ = nullptr;
    host::platform::SdlHaptics* haptics_ = nullptr;
    std::vector<MenuButton> menuButtons_;
    std::vector<int> fingersDown_;
    Settings settings_;
    std::string settingsPath_;
    /// The stick or the keys steered in the last frame.
    bool steering_ = false;
    bool paused_ = false;
    /// The welcome back panel shows until the first tap.
    bool welcomeShown_ = false;
    WelcomeBack::Summary welcome_;
    bool quit_ = false;
};

}  // namespace app
