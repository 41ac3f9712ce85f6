#include "app/window/WindowRunner.h"

#include <algorithm>
#include <chrono>
#include <ostream>
#include <thread>

#include "app/App.h"
#include "app/WholeFile.h"
#include "app/run/StopSignal.h"
#include "app/window/Overlay.h"
#include "app/window/WindowPlaceFile.h"
#include "host/devices/Input.h"
#include "host/platform/Gamepads.h"

namespace app {
namespace {

using host::vec2;
using host::platform::WindowEvent;

/// The least width and height of a tap's target, points (a fingertip).
constexpr float kLeastTapPoints = 44;

/// The HUD's buttons top first, as the D-pad walks them.
std::vector<const host::render::HudButton*> topFirst(const host::render::HudFrame& hud) {
    std::vector<const host::render::HudButton*> out;
    for (const host::render::HudButton& b : hud.buttons)
        if (b.button) out.push_back(&b);
    std::stable_sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->center.y > b->center.y; });
    return out;
}

}  // namespace

int WindowRunner::open(host::Host& host, const Options& options, std::ostream& err) {
    std::string error;
    if (!window_) {
        bool noDisplay = false;
        placePath_ = Options::defaultWindowPath();
        host::platform::WindowOptions windowOptions;
        if (std::string problem; !placePath_.empty()) {
            windowOptions.place = WindowPlaceFile::load(placePath_, problem);
            if (!problem.empty()) host.log().warning(problem);
        }
        if (options.windowWidth > 0 && options.windowHeight > 0) {
            windowOptions.size = vec2(options.windowWidth, options.windowHeight);
            windowOptions.place.reset();
        }
        window_ = host::platform::Window::open(windowOptions, error, noDisplay);
        if (window_ && window_->placeRefused())
            host.log().warning(placePath_ + ": the window's place lies on no display (" +
                               std::to_string(windowOptions.place->width) + "x" +
                               std::to_string(windowOptions.place->height) + " at " +
                               std::to_string(windowOptions.place->x) + ", " +
                               std::to_string(windowOptions.place->y) + "); the window opens in the middle");
        if (!window_) {
            if (noDisplay)
                err << "platehouse: no display to open the game window on (" << error
                    << "); play without a window with --headless, or take a picture off-screen with "
                       "SDL_VIDEODRIVER=offscreen platehouse --seconds 5 --screenshot shot.png\n";
            else
                err << "platehouse: cannot open the game window: " << error << '\n';
            return App::kSystemError;
        }
        renderer_ = std::make_unique<host::render::GlRenderer>();
        if (!renderer_->init(host.options().assetsDir, error)) {
            err << "platehouse: cannot draw in the game window: " << error << '\n';
            return App::kSystemError;
        }
    }
    // A new game starts from here too: nothing of the game before is kept but the window.
    sceneDraw_ = {};
    drawList_ = {};
    hud_ = {};
    stick_ = {};
    fingersDown_.clear();
    steering_ = paused_ = confirming_ = quit_ = newGame_ = welcomeShown_ = catchingUp_ = false;
    menuFocus_ = -1;
    hudFocus_ = {};
    // The player's settings, in their config folder; a file an older game kept beside the save
    // moves there once. A save kept in memory (a replay's) keeps the switches nowhere.
    settingsPath_.clear();
    if (!host.options().savePath.empty()) {
        const std::string beside = Settings::pathBeside(host.options().savePath);
        settingsPath_ = Options::defaultSettingsPath();
        if (settingsPath_.empty()) settingsPath_ = beside;
        if (std::string note; Settings::moveOnce(beside, settingsPath_, note), !note.empty())
            host.log().info(note);
        std::string problem;
        settings_ = Settings::load(settingsPath_, problem);
        if (!problem.empty()) host.log().warning(problem);
    }

    std::string info;
    auto sound = std::make_unique<host::platform::SdlSound>(info);
    if (!info.empty()) host.log().info(info);
    sound->setEnabled(settings_.sound);
    sound_ = sound.get();
    host.setSound(std::move(sound));
    (void)options;
    return 0;
}

int WindowRunner::run(host::Host& host, Runner& runner, const Options& options, std::ostream&) {
    start(host, runner, options);
    int signal = 0;
    for (;;) {
        if ((signal = StopSignal::received())) break;
        if (!playFrame(host, runner, options)) break;
        keepPace(host);
    }
    finish(host, runner, options);
    return signal;
}

void WindowRunner::start(host::Host&, Runner& runner, const Options& options) {
    attach(runner);
    watching_ = !options.replay.empty();
    runner.onPointer([this](const ScriptEvent& e) {
        const WindowEvent::Kind kind = e.kind == ScriptEvent::Kind::Press  ? WindowEvent::Kind::PointerDown
                                       : e.kind == ScriptEvent::Kind::Drag ? WindowEvent::Kind::PointerMove
                                                                           : WindowEvent::Kind::PointerUp;
        window_->pushPointer(kind, e.point);
    });
    // The autopilot taps a button where the last frame drew it, through the same events as a click.
    runner.onAutopilotTap([this](host::UIButton& button) {
        if (paused_) return;
        for (const host::render::HudButton& b : hud_.buttons)
            if (b.button.get() == &button) {
                window_->pushPointer(WindowEvent::Kind::PointerDown, b.center);
                window_->pushPointer(WindowEvent::Kind::PointerUp, b.center);
                return;
            }
    });
    // The gym catches up on the time away before the first frame of play, a share in each frame
    // of the progress bar, so that the window (and a browser's page) answers meanwhile.
    catchingUp_ = runner.beginWelcomeBack();
    if (!catchingUp_) welcomeOver(runner);
}

bool WindowRunner::catchUpFrame(host::Host& host, Runner& runner) {
    WindowEvent e;
    while (window_->poll(e))
        if (e.kind == WindowEvent::Kind::Quit) quit_ = true;
    if (quit_) {
        runner.stopCatchUp();
        return false;
    }
    const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(kProgressFrameSeconds));
    while (Clock::now() < until)
        if (!runner.catchUp(kCatchUpFramesBetweenLooks)) {
            catchingUp_ = false;
            welcomeOver(runner);
            return true;
        }
    drawCatchUp(host, runner.welcome()->progress());
    window_->swap();
    return true;
}

void WindowRunner::welcomeOver(const Runner& runner) {
    if (const WelcomeBack* w = runner.welcome(); w && w->catchesUp()) {
        welcomeShown_ = true;
        welcome_ = w->summary();
    }
    last_ = beat_ = Clock::now();
}

bool WindowRunner::playFrame(host::Host& host, Runner& runner, const Options& options) {
    if (catchingUp_) return catchUpFrame(host, runner);
    runner.beforeFrame();
    if (runner.quitRequested() || quit_ || newGame_) return false;
    if (options.secondsGiven &&
        host.time() - runner.playStartTime() + host::Host::kTimeEpsilon >= options.seconds)
        return false;
    WindowEvent e;
    while (window_->poll(e)) handle(e, host);
    if (quit_ || newGame_) return false;

    const auto now = Clock::now();
    const double real = std::chrono::duration<double>(now - last_).count();
    last_ = now;
    const double dt = std::clamp(real, 0.0, kMaxFrameTime);
    double played = 0;
    if (!paused_) {
        if (!watching_) steer();
        played = runner.tick(dt);
    }
    draw(host, static_cast<float>(played));
    window_->swap();
    return true;
}

void WindowRunner::keepPace(host::Host& host) {
    // A swap that waits for the display ends near the next refresh. One that comes back well
    // inside the frame's budget did not wait (vsync is off, or a driver claims a swap interval
    // it does not keep, as SDL's off-screen one does): the loop keeps the pace itself, or it
    // would draw thousands of frames a second and queue them all.
    // The frames keep to a steady beat, one budget after the last, unless they fell behind by
    // more than a frame.
    const int fps = host.targetFrameRate() > 0 ? host.targetFrameRate() : kDefaultFrameRate;
    const auto budget = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
    if (!window_->vsync() || Clock::now() - last_ < kUnwaitedSwapShare * budget) {
        beat_ = last_ - beat_ > budget ? last_ + budget : beat_ + budget;
        std::this_thread::sleep_until(beat_);
    }
}

void WindowRunner::finish(host::Host& host, Runner& runner, const Options& options) {
    if (!options.screenshot.empty()) {
        draw(host, 0);
        std::string png, error;
        if (!renderer_->encodePng(window_->size(), png, error))
            runner.outputFailed("the screenshot: " + error);
        else if (!writeOutput(options.screenshot, png, error, "the screenshot"))
            runner.outputFailed(error);
    }
    // An off-screen window lies on no display a player sees: its place is nobody's.
    if (std::string problem; !placePath_.empty() && !window_->offscreen() &&
                             !WindowPlaceFile::save(placePath_, window_->place(), problem))
        host.log().warning(problem);
    // The game left for a new one is saved; its state is no run's end.
    runner.finish(options.stateJson && !newGame_);
}

void WindowRunner::handle(const WindowEvent& e, host::Host& host) {
    // While a replay plays, the mouse, fingers and gamepad only work the pause menu.
    const bool pointer = e.kind == WindowEvent::Kind::PointerDown ||
                         e.kind == WindowEvent::Kind::PointerMove || e.kind == WindowEvent::Kind::PointerUp;
    if (watching_ && !paused_ &&
        (pointer || (e.kind == WindowEvent::Kind::PadButton && e.padButton != WindowEvent::PadButton::Start)))
        return;
    switch (e.kind) {
        case WindowEvent::Kind::Quit:
            quit_ = true;
            break;
        case WindowEvent::Kind::FocusLost:
            setPaused(true, "focus lost");
            break;
        case WindowEvent::Kind::Pause:
            setPaused(!paused_, "Esc");
            confirming_ = false;
            menuFocus_ = -1;
            break;
        case WindowEvent::Kind::PadButton:
            pad(e.padButton, host);
            break;
        case WindowEvent::Kind::Fullscreen:
            window_->toggleFullscreen();
            break;
        case WindowEvent::Kind::Resized:
            break;
        case WindowEvent::Kind::PointerDown:
            press(e.pointer, e.position, host);
            break;
        case WindowEvent::Kind::PointerMove:
            stick_.move(e.pointer, e.position);
            if (std::find(fingersDown_.begin(), fingersDown_.end(), e.pointer) != fingersDown_.end())
                host.input().press(e.pointer, e.position / hud_.scale);
            break;
        case WindowEvent::Kind::PointerUp:
            stick_.release(e.pointer);
            if (auto it = std::find(fingersDown_.begin(), fingersDown_.end(), e.pointer);
                it != fingersDown_.end()) {
                fingersDown_.erase(it);
                host.input().lift(e.pointer);
            }
            break;
    }
    if (paused_) {
        // Nothing steers while the game stands still.
        stick_.release(stick_.pointer());
        for (int id : fingersDown_) host.input().lift(id);
        fingersDown_.clear();
    }
}

void WindowRunner::press(int pointer, vec2 p, host::Host& host) {
    // The first tap after a welcome back closes its panel, and does nothing else.
    if (!paused_ && welcomeShown_) {
        welcomeShown_ = false;
        return;
    }
    // The window's own buttons: the pause menu's, or the pause button (a phone has no Esc). Laid
    // out here too: a click may come in the same frame as the pause, before it is drawn.
    for (const Overlay::Button& b : overlayButtons(host))
        if (host::render::HudButton{b.center, b.size, {}}.contains(p, hud_.leastTap)) {
            act(b.action, host);
            return;
        }
    if (paused_) return;
    // A press on a button clicks it and is not a finger on the floor.
    if (const host::render::HudButton* b = host::render::HudLayout::hit(hud_, p)) {
        input().click(*b->button);
        return;
    }
    stick_.press(pointer, p, hud_.scale);
    fingersDown_.push_back(pointer);
    host.input().press(pointer, p / hud_.scale);
}

void WindowRunner::act(MenuAction action, host::Host& host) {
    // The D-pad's focus, where there is one, moves to where the menu shows next; the question
    // starts on "Keep playing", so a press too many starts nothing.
    const bool focused = menuFocus_ >= 0;
    switch (action) {
        case MenuAction::Resume:
            setPaused(false, {});
            break;
        case MenuAction::Sound:
            settings_.sound = !settings_.sound;
            if (sound_) sound_->setEnabled(settings_.sound);
            saveSettings(host);
            break;
        case MenuAction::Haptics:
            settings_.haptics = !settings_.haptics;
            saveSettings(host);
            break;
        case MenuAction::NewGame:
            confirming_ = true;
            if (focused) menuFocus_ = 1;
            break;
        case MenuAction::Quit:
            quit_ = true;
            break;
        case MenuAction::StartOver:
            newGame_ = true;
            break;
        case MenuAction::KeepPlaying:
            confirming_ = false;
            if (focused) menuFocus_ = static_cast<int>(MenuAction::NewGame);
            break;
        case MenuAction::Pause:
            setPaused(true, "pause button");
            confirming_ = false;
            menuFocus_ = -1;
            break;
    }
}

void WindowRunner::pad(WindowEvent::PadButton button, host::Host& host) {
    using Button = WindowEvent::PadButton;
    const bool back = button == Button::Up || button == Button::Left;
    const bool forth = button == Button::Down || button == Button::Right;
    if (button == Button::Start) {
        setPaused(!paused_, "gamepad");
        confirming_ = false;
        menuFocus_ = paused_ ? 0 : -1;
        return;
    }
    if (paused_) {
        const std::vector<Overlay::Button> menu = overlayButtons(host);
        const int last = static_cast<int>(menu.size()) - 1;
        if (back || forth)
            menuFocus_ = menuFocus_ < 0 ? 0 : std::clamp(menuFocus_ + (forth ? 1 : -1), 0, last);
        else if (button == Button::A && menuFocus_ >= 0 && menuFocus_ <= last)
            act(menu[static_cast<size_t>(menuFocus_)].action, host);
        else if (button == Button::B)
            act(confirming_ ? MenuAction::KeepPlaying : MenuAction::Resume, host);
        return;
    }
    // A or B closes a welcome back panel, as a tap does, and does nothing else.
    if (welcomeShown_ && (button == Button::A || button == Button::B)) {
        welcomeShown_ = false;
        return;
    }
    // Playing: the HUD's buttons (the upgrade menu's rows, while it is open).
    const auto buttons = topFirst(hud_);
    const auto at = std::find_if(buttons.begin(), buttons.end(),
                                 [&](const host::render::HudButton* b) { return b->button == hudFocus_; });
    if (back || forth) {
        if (buttons.empty()) return;
        const int last = static_cast<int>(buttons.size()) - 1;
        const int index =
            at == buttons.end()
                ? 0
                : std::clamp(static_cast<int>(at - buttons.begin()) + (forth ? 1 : -1), 0, last);
        hudFocus_ = buttons[static_cast<size_t>(index)]->button;
    } else if (button == Button::A && at != buttons.end()) {
        input().click(*(*at)->button);
    } else if (button == Button::B) {
        input().back();
        hudFocus_ = {};
    }
}

void WindowRunner::setPaused(bool paused, const std::string& why) {
    if (paused == paused_) return;
    paused_ = paused;
    if (paused)
        input().pause(why);
    else
        input().resume();
}

void WindowRunner::saveSettings(host::Host& host) {
    if (settingsPath_.empty()) return;
    std::string problem;
    if (!settings_.save(settingsPath_, problem)) host.log().warning(problem);
}

void WindowRunner::steer() {
    host::Joystick* joystick = runner_->input().joystick();
    if (!joystick) return;
    // The stick wins while held; otherwise the keys, then a gamepad's left stick. Screen up is
    // world forward.
    const vec2 keys = window_->keyAxes();
    const vec2 a = stick_.active() ? stick_.axes() : keys != vec2(0) ? keys : window_->gamepads().stick();
    const float len = glm::length(a);
    const vec2 v = len > 1 ? a / len : a;
    // Only the player's own input is written, and its release once: a script steers otherwise.
    const bool steering = stick_.active() || len > 0;
    if (steering || steering_) joystick->setAxes(v.x, v.y);
    steering_ = steering;
}

Overlay::View WindowRunner::overlayView() const {
    Overlay::View view;
    view.paused = paused_;
    view.confirming = confirming_;
    view.canQuit = canQuit();
    view.sound = settings_.sound;
    view.haptics = settings_.haptics;
    view.menuFocus = menuFocus_;
    view.welcome = welcomeShown_ ? &welcome_ : nullptr;
    return view;
}

float WindowRunner::hudScale(host::Host& host) const {
    return host::render::HudLayout::scaleOf(host.options().screenSize, window_->size(), safeInsets());
}

std::vector<Overlay::Button> WindowRunner::overlayButtons(host::Host& host) const {
    // The HUD's frame as the last one laid it out, at the scale the window has now.
    host::render::HudFrame frame = hud_;
    frame.scale = hudScale(host);
    return Overlay::buttons(overlayView(), window_->size(), frame);
}

void WindowRunner::drawCatchUp(host::Host& host, double done) {
    const vec2 size = window_->size();
    drawList_.clear();
    renderer_->drawScene(drawList_, size);
    renderer_->drawHud(drawList_, Overlay::catchUp(size, hudScale(host), done), size);
    renderer_->endFrame();
}

void WindowRunner::draw(host::Host& host, float dt) {
    const vec2 size = window_->size();
    sceneDraw_.collect(host, size, dt, drawList_);
    hud_.leastTap = kLeastTapPoints * pixelsPerPoint();
    host::render::HudLayout::layout(host.scene(), host.options().screenSize, size, hud_, safeInsets());
    Overlay::View view = overlayView();
    if (stick_.active()) view.stick = Overlay::Stick{stick_.base(), stick_.knob(), stick_.radius()};
    if (!paused_ && hudFocus_)
        for (const host::render::HudButton& b : hud_.buttons)
            if (b.button == hudFocus_) view.hudFocus = b;
    Overlay::add(view, size, hud_);
    renderer_->drawScene(drawList_, size);
    renderer_->drawHud(drawList_, hud_.items, size);
    renderer_->endFrame();
}

}  // namespace app
