#include "app/window/WindowRunner.h"

#include <algorithm>
#include <chrono>
#include <ostream>
#include <thread>

#include "app/App.h"
#include "app/WholeFile.h"
#include "app/run/StopSignal.h"
#include "app/window/WindowPlaceFile.h"
#include "host/devices/Input.h"
#include "host/platform/Gamepads.h"

namespace app {
namespace {

using host::vec2;
using host::platform::WindowEvent;

// The stick's base is a dark disc with a light rim, seen on the pale floor and on the dark pads.
const host::Color kStickBase{0.1f, 0.12f, 0.16f, 0.35f};
const host::Color kStickRim{1, 1, 1, 0.9f};
const host::Color kStickKnob{1, 1, 1, 0.95f};
const host::Color kDim{0.05f, 0.07f, 0.12f, 0.6f};
const host::Color kMenuPanel{1, 1, 1, 1};
const host::Color kMenuButton{0.2f, 0.55f, 0.95f, 1};
const host::Color kMenuOff{0.55f, 0.58f, 0.62f, 1};
const host::Color kMenuQuit{0.9f, 0.33f, 0.3f, 1};
const host::Color kMenuTitle{0.16f, 0.18f, 0.22f, 1};
const host::Color kWhite{1, 1, 1, 1};
/// The frame around the button a gamepad's D-pad moved to.
const host::Color kFocus{1, 0.78f, 0.2f, 1};
constexpr float kKnobPart = 0.45f;
constexpr vec2 kMenuSize{640, 900};
constexpr vec2 kMenuButtonSize{480, 120};
/// The least width and height of a tap's target, points (a fingertip).
constexpr float kLeastTapPoints = 44;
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
constexpr vec2 kWelcomeSize{860, 620};
constexpr vec2 kBarSize{760, 56};
constexpr float kLineGap = 90;
constexpr float kLineHeight = 44;
/// A line that says more about the one above it.
constexpr float kNoteHeight = 38;
/// Reference pixels the focus frame is thick.
constexpr float kFocusWidth = 8;

/// The HUD's buttons top first, as the D-pad walks them.
std::vector<const host::render::HudButton*> topFirst(const host::render::HudFrame& hud) {
    std::vector<const host::render::HudButton*> out;
    for (const host::render::HudButton& b : hud.buttons)
        if (b.button) out.push_back(&b);
    std::stable_sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->center.y > b->center.y; });
    return out;
}

/// A frame around a button of `size` at `center`.
void frame(std::vector<host::render::HudItem>& items, vec2 center, vec2 size, float scale) {
    using Item = host::render::HudItem;
    const float w = kFocusWidth * scale;
    const vec2 outer = size + vec2(2 * w);
    for (const float side : {-1.0f, 1.0f}) {
        items.push_back(
            {Item::Kind::Panel, center + vec2(0, side * (outer.y - w) / 2), vec2(outer.x, w), kFocus, 1, {}});
        items.push_back(
            {Item::Kind::Panel, center + vec2(side * (outer.x - w) / 2, 0), vec2(w, outer.y), kFocus, 1, {}});
    }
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
    if (paused_) {
        // Laid out here too: a click may come in the same frame as the pause, before it is drawn.
        menuButtons_ = menuButtons(host);
        for (const MenuButton& b : menuButtons_)
            if (host::render::HudButton{b.center, b.size, {}}.contains(p, hud_.leastTap)) {
                menu(b.action, host);
                break;
            }
        return;
    }
    // The first tap after a welcome back closes its panel, and does nothing else.
    if (welcomeShown_) {
        welcomeShown_ = false;
        return;
    }
    // The pause button opens the pause menu (a phone has no Esc).
    if (host::render::HudLayout::pauseButton(hud_).contains(p, hud_.leastTap)) {
        setPaused(true, "pause button");
        confirming_ = false;
        menuFocus_ = -1;
        return;
    }
    // A press on a button clicks it and is not a finger on the floor.
    if (const host::render::HudButton* b = host::render::HudLayout::hit(hud_, p)) {
        input().click(*b->button);
        return;
    }
    stick_.press(pointer, p, hud_.scale);
    fingersDown_.push_back(pointer);
    host.input().press(pointer, p / hud_.scale);
}

void WindowRunner::menu(MenuAction action, host::Host& host) {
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
        menuButtons_ = menuButtons(host);
        const int last = static_cast<int>(menuButtons_.size()) - 1;
        if (back || forth)
            menuFocus_ = menuFocus_ < 0 ? 0 : std::clamp(menuFocus_ + (forth ? 1 : -1), 0, last);
        else if (button == Button::A && menuFocus_ >= 0 && menuFocus_ <= last)
            menu(menuButtons_[static_cast<size_t>(menuFocus_)].action, host);
        else if (button == Button::B)
            menu(confirming_ ? MenuAction::KeepPlaying : MenuAction::Resume, host);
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

std::vector<WindowRunner::MenuButton> WindowRunner::menuLayout(vec2 size, float scale, bool confirming,
                                                               bool quit) {
    std::vector<MenuButton> out;
    const vec2 center = size * 0.5f;
    // The question's two buttons stand below its text, where the menu's middle buttons are.
    static const std::vector<MenuAction> kMenu{MenuAction::Resume, MenuAction::Sound, MenuAction::Haptics,
                                               MenuAction::NewGame, MenuAction::Quit};
    static const std::vector<MenuAction> kQuestion{MenuAction::StartOver, MenuAction::KeepPlaying};
    const float first = confirming ? kFirstButtonAt - 2 : kFirstButtonAt;
    const std::vector<MenuAction>& actions = confirming ? kQuestion : kMenu;
    const size_t count = confirming || quit ? actions.size() : actions.size() - 1;
    for (size_t i = 0; i < count; ++i) {
        const float y = center.y + (first - static_cast<float>(i)) * kMenuGap * scale;
        out.push_back({actions[i], vec2(center.x, y), kMenuButtonSize * scale});
    }
    return out;
}

const char* WindowRunner::label(MenuAction action) const {
    switch (action) {
        case MenuAction::Resume:
            return "Resume";
        case MenuAction::Sound:
            return settings_.sound ? "Sound: On" : "Sound: Off";
        case MenuAction::Haptics:
            return settings_.haptics ? "Haptics: On" : "Haptics: Off";
        case MenuAction::NewGame:
            return "New game";
        case MenuAction::Quit:
            return "Quit";
        case MenuAction::StartOver:
            return "Start over";
        case MenuAction::KeepPlaying:
            return "Keep playing";
    }
    return "";
}

std::vector<WindowRunner::MenuButton> WindowRunner::menuButtons(host::Host& host) const {
    const vec2 size = window_->size();
    return menuLayout(size, host::render::HudLayout::scaleOf(host.options().screenSize, size, safeInsets()),
                      confirming_, canQuit());
}

void WindowRunner::drawCatchUp(host::Host& host, double done) {
    using Item = host::render::HudItem;
    const vec2 size = window_->size();
    const float s = host::render::HudLayout::scaleOf(host.options().screenSize, size);
    std::vector<Item> items;
    items.push_back({Item::Kind::Panel, size * 0.5f, size, kSky, 1, {}});
    items.push_back({Item::Kind::Panel, size * 0.5f, kWelcomeSize * s, kMenuPanel, 1, {}});
    items.push_back({Item::Kind::Text, size * 0.5f + vec2(0, 1.6f * kLineGap * s), vec2(0, kTitleHeight * s),
                     kMenuTitle, 1, "Welcome back"});
    items.push_back({Item::Kind::Text, size * 0.5f + vec2(0, 0.4f * kLineGap * s), vec2(0, kLineHeight * s),
                     kMenuTitle, 1, "Your gym ran while you were away"});
    items.push_back(
        {Item::Kind::Panel, size * 0.5f - vec2(0, 0.8f * kLineGap * s), kBarSize * s, kBarTrack, 1, {}});
    items.push_back({Item::Kind::Panel,
                     size * 0.5f - vec2(0, 0.8f * kLineGap * s),
                     kBarSize * s,
                     kBarFill,
                     static_cast<float>(std::clamp(done, 0.0, 1.0)),
                     {}});
    drawList_.clear();
    renderer_->drawScene(drawList_, size);
    renderer_->drawHud(drawList_, items, size);
    renderer_->endFrame();
}

void WindowRunner::addWelcomePanel(const WelcomeBack::Summary& summary) {
    using Item = host::render::HudItem;
    const vec2 size = window_->size();
    const float s = hud_.scale;
    const vec2 c = size * 0.5f;
    hud_.items.push_back({Item::Kind::Panel, c, size, kDim, 1, {}});
    hud_.items.push_back({Item::Kind::Panel, c, kWelcomeSize * s, kMenuPanel, 1, {}});
    hud_.items.push_back({Item::Kind::Text, c + vec2(0, 2 * kLineGap * s), vec2(0, kTitleHeight * s),
                          kMenuTitle, 1, "Welcome back"});
    const std::vector<std::string> ran = WelcomeBack::ranFor(summary);
    hud_.items.push_back({Item::Kind::Text, c + vec2(0, (ran.size() > 1 ? 0.9f : 0.6f) * kLineGap * s),
                          vec2(0, kLineHeight * s), kMenuTitle, 1, ran.front()});
    if (ran.size() > 1)
        hud_.items.push_back({Item::Kind::Text, c + vec2(0, 0.3f * kLineGap * s), vec2(0, kNoteHeight * s),
                              kMenuTitle, 1, ran.back()});
    hud_.items.push_back({Item::Kind::Text, c - vec2(0, 0.4f * kLineGap * s), vec2(0, kTitleHeight * s),
                          kEarned, 1, "and earned " + std::to_string(summary.earned) + "$"});
    hud_.items.push_back({Item::Kind::Text, c - vec2(0, 1.4f * kLineGap * s), vec2(0, kLineHeight * s),
                          kMenuTitle, 1, "It waits at the machines"});
    hud_.items.push_back({Item::Kind::Text, c - vec2(0, 2.4f * kLineGap * s), vec2(0, kLineHeight * s),
                          kMenuButton, 1, "Tap to continue"});
}

void WindowRunner::draw(host::Host& host, float dt) {
    const vec2 size = window_->size();
    sceneDraw_.collect(host, size, dt, drawList_);
    hud_.leastTap = kLeastTapPoints * pixelsPerPoint();
    host::render::HudLayout::layout(host.scene(), host.options().screenSize, size, hud_, safeInsets());
    if (!paused_) host::render::HudLayout::addPauseButton(hud_);
    using Item = host::render::HudItem;
    if (stick_.active()) {
        const float r = stick_.radius();
        hud_.items.push_back({Item::Kind::Disc, stick_.base(), vec2(2 * r), kStickBase, 1, {}});
        hud_.items.push_back({Item::Kind::Ring, stick_.base(), vec2(2 * r), kStickRim, 1, {}});
        hud_.items.push_back({Item::Kind::Disc, stick_.knob(), vec2(2 * r * kKnobPart), kStickKnob, 1, {}});
    }
    if (welcomeShown_) addWelcomePanel(welcome_);
    if (!paused_ && hudFocus_)
        for (const host::render::HudButton& b : hud_.buttons)
            if (b.button == hudFocus_) frame(hud_.items, b.center, b.size, hud_.scale);
    if (paused_) {
        const float s = hud_.scale;
        menuButtons_ = menuButtons(host);
        hud_.items.push_back({Item::Kind::Panel, size * 0.5f, size, kDim, 1, {}});
        // A menu without Quit is a button's gap shorter at the bottom.
        const float shorter = confirming_ || canQuit() ? 0 : kMenuGap;
        hud_.items.push_back({Item::Kind::Panel,
                              size * 0.5f + vec2(0, shorter * 0.5f * s),
                              (kMenuSize - vec2(0, shorter)) * s,
                              kMenuPanel,
                              1,
                              {}});
        hud_.items.push_back({Item::Kind::Text, size * 0.5f + vec2(0, kTitleAt * kMenuGap * s),
                              vec2(0, kTitleHeight * s), kMenuTitle, 1,
                              confirming_ ? "Start a new game?" : "Paused"});
        if (confirming_)
            for (const auto& [line, at] :
                 {std::pair{"This gym is kept aside,", 1.2f}, std::pair{"not deleted.", 0.7f}})
                hud_.items.push_back({Item::Kind::Text, size * 0.5f + vec2(0, at * kMenuGap * s),
                                      vec2(0, kMenuTextHeight * s), kMenuTitle, 1, line});
        for (const MenuButton& b : menuButtons_) {
            const char* text = label(b.action);
            const bool red = b.action == MenuAction::Quit || b.action == MenuAction::StartOver;
            // A switch that is off is grey, so its label reads as its state, not as what a press does.
            const bool off = (b.action == MenuAction::Sound && !settings_.sound) ||
                             (b.action == MenuAction::Haptics && !settings_.haptics);
            hud_.items.push_back({Item::Kind::Panel,
                                  b.center,
                                  b.size,
                                  red   ? kMenuQuit
                                  : off ? kMenuOff
                                        : kMenuButton,
                                  1,
                                  {}});
            hud_.items.push_back({Item::Kind::Text, b.center, vec2(0, kMenuTextHeight * s), kWhite, 1, text});
        }
        if (menuFocus_ >= 0 && menuFocus_ < static_cast<int>(menuButtons_.size()))
            frame(hud_.items, menuButtons_[static_cast<size_t>(menuFocus_)].center,
                  menuButtons_[static_cast<size_t>(menuFocus_)].size, s);
    }
    renderer_->drawScene(drawList_, size);
    renderer_->drawHud(drawList_, hud_.items, size);
    renderer_->endFrame();
}

}  // namespace app
