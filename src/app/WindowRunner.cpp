/*
 * Plays the game in a window, looping over events, world steps and drawing until a stop signal, a
 * quit or the time limit ends the run. open() has to succeed before run(), which uses the window
 * and renderer made there. Each frame polls the window into handle(), lets steer() write the
 * joystick, ticks the host and draws. draw() leaves its layout in hud_, and the presses of the
 * next frame are tested against that layout and divided by its scale. While paused_ is set, the
 * host is not ticked and presses reach only the pause menu.
 */
#include "app/WindowRunner.h"

#include <algorithm>
#include <chrono>
#include <ostream>
#include <thread>

#include "app/App.h"
#include "app/StopSignal.h"
#include "host/Input.h"

namespace app {
namespace {

using host::vec2;
using host::platform::WindowEvent;

const host::Color kStickBase{1, 1, 1, 0.28f};
const host::Color kStickKnob{1, 1, 1, 0.85f};
const host::Color kDim{0.05f, 0.07f, 0.12f, 0.6f};
const host::Color kMenuPanel{1, 1, 1, 0.96f};
const host::Color kMenuButton{0.2f, 0.55f, 0.95f, 1};
const host::Color kMenuQuit{0.9f, 0.33f, 0.3f, 1};
const host::Color kMenuTitle{0.16f, 0.18f, 0.22f, 1};
const host::Color kWhite{1, 1, 1, 1};
// The knob's diameter as a part of the base's: a stick of radius 100 has a base 200 across and a
// knob 90 across.
constexpr float kKnobPart = 0.45f;
// The sizes from here on are in HUD units and are multiplied by the HUD's scale before use, so the
// panels keep their proportions in any window.
constexpr vec2 kMenuSize{640, 820};
constexpr vec2 kMenuButtonSize{480, 120};
// From centre to centre: with buttons 120 high, 30 units stay free between two of them, so a press
// can hit only one.
constexpr float kMenuGap = 150;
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

}  // namespace

// Returns 0 when the window is ready, or kSystemError with the reason in `err`. Only the window
// and the renderer can fail it; trouble with the settings or the sound is logged and play goes on.
int WindowRunner::open(host::Host& host, const Options& options, std::ostream& err) {
    std::string error;
    bool noDisplay = false;
    window_ = host::platform::Window::open({}, error, noDisplay);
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
    // Loaded before the sound and the haptics are made, because both start with the switches
    // stored here. The path is kept for saveSettings().
    settingsPath_ = Settings::pathBeside(host.options().savePath);
    std::string problem;
    settings_ = Settings::load(settingsPath_, problem);
    if (!problem.empty()) host.log().warning(problem);

    std::string info;
    auto sound = std::make_unique<host::platform::SdlSound>(info);
    if (!info.empty()) host.log().info(info);
    sound->setEnabled(settings_.sound);
    // Taken before the move hands the object to the host. This pointer owns nothing; it lets
    // menu() switch the sound later.
    sound_ = sound.get();
    host.setSound(std::move(sound));
    auto haptics = std::make_unique<host::platform::SdlHaptics>();
    haptics->setEnabled(settings_.haptics);
    haptics_ = haptics.get();
    host.setHaptics(std::move(haptics));
    (void)options;
    return 0;
}

int WindowRunner::run(host::Host& host, Runner& runner, const Options& options, std::ostream&) {
    // Script events enter through the window's pointer events, so handle() treats them like the
    // player's own. Anything that is neither a press nor a drag becomes a release.
    runner.onPointer([this](const ScriptEvent& e) {
        const WindowEvent::Kind kind = e.kind == ScriptEvent::Kind::Press  ? WindowEvent::Kind::PointerDown
                                       : e.kind == ScriptEvent::Kind::Drag ? WindowEvent::Kind::PointerMove
                                                                           : WindowEvent::Kind::PointerUp;
        window_->pushPointer(kind, e.point);
    });
    // The autopilot taps a button where the last frame drew it, through the same events as a click.
    runner.onAutopilotTap([this](host::UIButton& button) {
        // A tap pushed now would land in the pause menu, since press() asks the menu first.
        if (paused_) return;
        for (const host::render::HudButton& b : hud_.buttons)
            if (b.button.get() == &button) {
                window_->pushPointer(WindowEvent::Kind::PointerDown, b.center);
                window_->pushPointer(WindowEvent::Kind::PointerUp, b.center);
                return;
            }
    });
    using Clock = std::chrono::steady_clock;
    // The gym catches up on the time away before the first frame of play, with a progress bar.
    auto shown = Clock::now();
    // Called during the catch-up, before the main loop runs. It empties the event queue itself and
    // heeds only a quit, so clicks made while waiting never reach the game. It returns false once
    // a quit has come.
    runner.welcomeBack([&](const WelcomeBack& w) {
        WindowEvent e;
        while (window_->poll(e))
            if (e.kind == WindowEvent::Kind::Quit) quit_ = true;
        if (quit_) return false;
        // The clock starts before the catch-up, so one that is over within 0.1 s shows no bar.
        // Longer ones draw at most about ten frames a second, leaving the time to the simulation.
        if (Clock::now() - shown >= std::chrono::duration<double>(kProgressFrameSeconds)) {
            drawCatchUp(host, w.progress());
            window_->swap();
            shown = Clock::now();
        }
        return true;
    });
    if (const WelcomeBack* w = runner.welcome(); w && w->catchesUp()) {
        welcomeShown_ = true;
        welcome_ = w->summary();
    }
    // Read after the catch-up, so the time that took is not counted into the first frame.
    auto last = Clock::now();
    int signal = 0;
    for (;;) {
        if ((signal = StopSignal::received())) break;
        runner.beforeFrame();
        if (runner.quitRequested() || quit_) break;
        // Counted from the start of play, not from the start of the host, so a catch-up does not
        // use up the requested seconds. The epsilon lets a sum of frame times that ends a rounding
        // error short still count as reached.
        if (options.secondsGiven &&
            host.time() - runner.playStartTime() + host::Host::kTimeEpsilon >= options.seconds)
            break;
        WindowEvent e;
        while (window_->poll(e)) handle(e, host);
        if (quit_) break;

        const auto now = Clock::now();
        const double real = std::chrono::duration<double>(now - last).count();
        // Moved on in paused frames too, so resuming does not step the world by the length of the
        // pause.
        last = now;
        // After a stall of 0.5 s the world steps 0.1 s and the other 0.4 s are dropped.
        const double dt = std::clamp(real, 0.0, kMaxFrameTime);
        if (!paused_) {
            // Before the tick, so the world moves by this frame's input. When a pause interrupts
            // steering, steering_ stays true, and the first call after resuming writes the
            // released axes.
            steer(host);
            host.tick(dt);
        }
        draw(host, static_cast<float>(paused_ ? 0 : dt));
        window_->swap();
        if (!window_->vsync()) {
            const int fps = host.targetFrameRate() > 0 ? host.targetFrameRate() : kDefaultFrameRate;
            // Measured from the frame's start, not from here, so the work done counts towards the
            // pace: at 60 frames a second, 5 ms of work leaves about 11.7 ms of sleep. A frame
            // already over its time does not wait.
            std::this_thread::sleep_until(now + std::chrono::duration<double>(1.0 / fps));
        }
    }
    if (!options.screenshot.empty()) {
        // Drawn again without a swap after it, because a swap leaves the content of the back
        // buffer undefined. With a step of 0 the picture does not move on.
        draw(host, 0);
        std::string error;
        if (!renderer_->writePng(options.screenshot, window_->size(), error))
            runner.outputFailed("screenshot: " + error);
    }
    runner.finish(options.stateJson);
    return signal;
}

void WindowRunner::handle(const WindowEvent& e, host::Host& host) {
    switch (e.kind) {
        case WindowEvent::Kind::Quit:
            quit_ = true;
            break;
        // Sets the pause where the pause key toggles it, so losing the focus in the menu does not
        // resume the game.
        case WindowEvent::Kind::FocusLost:
            paused_ = true;
            break;
        case WindowEvent::Kind::Pause:
            paused_ = !paused_;
            break;
        case WindowEvent::Kind::Fullscreen:
            window_->toggleFullscreen();
            break;
        // Nothing to do: each draw asks the window for its size again.
        case WindowEvent::Kind::Resized:
            break;
        case WindowEvent::Kind::PointerDown:
            press(e.pointer, e.position, host);
            break;
        case WindowEvent::Kind::PointerMove:
            stick_.move(e.pointer, e.position);
            // Only presses that reached the floor are in the list, so a drag begun on a button or
            // in the menu is not passed to the host. Dividing by the scale turns window pixels
            // into HUD units: at scale 2, pixel 400 becomes 200.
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
    // Checked after each event, whichever one caused the pause. Clearing the list makes a repeat
    // harmless, and the real release that follows finds no entry, so the host is not told of a
    // lift twice.
    if (paused_) {
        // Nothing steers while the game stands still.
        stick_.release(stick_.pointer());
        for (int id : fingersDown_) host.input().lift(id);
        fingersDown_.clear();
    }
}

// Offers a press, in window pixels, to one taker at a time in the order they lie on screen: pause
// menu, welcome panel, HUD buttons, then the floor. Whoever takes it ends the search.
void WindowRunner::press(int pointer, vec2 p, host::Host& host) {
    if (paused_) {
        // Laid out here too: a click may come in the same frame as the pause, before it is drawn.
        const vec2 size = window_->size();
        menuButtons_ = menuLayout(size, host::render::HudLayout::scaleOf(host.options().screenSize, size));
        // Half the size to each side, edges included: at scale 1 a button centred on x = 640 takes
        // 400 to 880. A press beside the buttons is dropped, and the press on Resume does not go
        // on to the floor.
        for (const MenuButton& b : menuButtons_)
            if (std::abs(p.x - b.center.x) <= b.size.x / 2 && std::abs(p.y - b.center.y) <= b.size.y / 2) {
                menu(b.action);
                if (b.action == MenuAction::Sound || b.action == MenuAction::Haptics) saveSettings(host);
            }
        return;
    }
    // The first tap after a welcome back closes its panel, and does nothing else.
    if (welcomeShown_) {
        welcomeShown_ = false;
        return;
    }
    // A press on a button clicks it and is not a finger on the floor.
    if (const host::render::HudButton* b = host::render::HudLayout::hit(hud_, p)) {
        b->button->click();
        return;
    }
    // One floor press feeds both the floating stick and the host's input. The list remembers the
    // pointer, so that its moves and its release are passed on too.
    stick_.press(pointer, p, hud_.scale);
    fingersDown_.push_back(pointer);
    host.input().press(pointer, p / hud_.scale);
}

// Changes the state only. Sound and haptics take effect at once here, while press() writes the
// changed settings to disk.
void WindowRunner::menu(MenuAction action) {
    switch (action) {
        case MenuAction::Resume:
            paused_ = false;
            break;
        case MenuAction::Sound:
            settings_.sound = !settings_.sound;
            if (sound_) sound_->setEnabled(settings_.sound);
            break;
        case MenuAction::Haptics:
            settings_.haptics = !settings_.haptics;
            if (haptics_) haptics_->setEnabled(settings_.haptics);
            break;
        case MenuAction::Quit:
            quit_ = true;
            break;
    }
}

// A failed save is only a warning; the changed switch still holds for this run.
void WindowRunner::saveSettings(host::Host& host) {
    std::string problem;
    if (!settings_.save(settingsPath_, problem)) host.log().warning(problem);
}

void WindowRunner::steer(host::Host& host) {
    host::Joystick* joystick = host.scene().findFirst<host::Joystick>();
    if (!joystick) return;
    // The stick wins while held; otherwise the keys. Screen up is world forward.
    const vec2 a = stick_.active() ? stick_.axes() : window_->keyAxes();
    // Caps the length at 1 without changing the direction: axes of (1, 1) become about (0.71,
    // 0.71), so a diagonal is no faster. Shorter inputs pass unchanged, which keeps a slight push
    // slow.
    const float len = glm::length(a);
    const vec2 v = len > 1 ? a / len : a;
    // Only the player's own input is written, and its release once: a script steers otherwise.
    const bool steering = stick_.active() || len > 0;
    // A stick held at its centre counts as steering and writes zeros. After steering ends, one
    // more frame writes the zero axes, then the joystick is left alone until the next input.
    if (steering || steering_) joystick->setAxes(v.x, v.y);
    steering_ = steering;
}

std::vector<WindowRunner::MenuButton> WindowRunner::menuLayout(vec2 size, float scale) {
    std::vector<MenuButton> out;
    const vec2 center = size * 0.5f;
    const MenuAction actions[] = {MenuAction::Resume, MenuAction::Sound, MenuAction::Haptics,
                                  MenuAction::Quit};
    for (int i = 0; i < 4; ++i) {
        // y grows upwards, so Resume lies highest. At scale 1 the centres are 135, -15, -165 and
        // -315 from the middle; the last button ends at -375, inside the panel's -410.
        const float y = center.y + (0.9f - static_cast<float>(i)) * kMenuGap * scale;
        out.push_back({actions[i], vec2(center.x, y), kMenuButtonSize * scale});
    }
    return out;
}

// Builds a frame of its own instead of calling draw(): the draw list stays empty, and a sky panel
// the size of the window fills the background.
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
    // Lies exactly on the track. The fifth value, 1 for the other items, is here the part done,
    // clamped so that progress outside 0 to 1 cannot overrun the track.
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

// Appends to hud_.items and uses hud_.scale, so the layout of the same frame must come first. At
// scale 1 the lines stand 180, 54, -36, -126 and -216 from the centre, within the panel's 310
// either way.
void WindowRunner::addWelcomePanel(const WelcomeBack::Summary& summary) {
    using Item = host::render::HudItem;
    const vec2 size = window_->size();
    const float s = hud_.scale;
    const vec2 c = size * 0.5f;
    hud_.items.push_back({Item::Kind::Panel, c, size, kDim, 1, {}});
    hud_.items.push_back({Item::Kind::Panel, c, kWelcomeSize * s, kMenuPanel, 1, {}});
    hud_.items.push_back({Item::Kind::Text, c + vec2(0, 2 * kLineGap * s), vec2(0, kTitleHeight * s),
                          kMenuTitle, 1, "Welcome back"});
    hud_.items.push_back({Item::Kind::Text, c + vec2(0, 0.6f * kLineGap * s), vec2(0, kLineHeight * s),
                          kMenuTitle, 1,
                          "Your gym ran for " + WelcomeBack::duration(summary.simulatedSeconds)});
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
    // Has to come before anything is appended below, as the stick, the welcome panel and the menu
    // are added to this frame's items and sized by its scale.
    host::render::HudLayout::layout(host.scene(), host.options().screenSize, size, hud_);
    using Item = host::render::HudItem;
    if (stick_.active()) {
        const float r = stick_.radius();
        hud_.items.push_back({Item::Kind::Disc, stick_.base(), vec2(2 * r), kStickBase, 1, {}});
        hud_.items.push_back({Item::Kind::Disc, stick_.knob(), vec2(2 * r * kKnobPart), kStickKnob, 1, {}});
    }
    if (welcomeShown_) addWelcomePanel(welcome_);
    // Added last, to lie over the welcome panel as well; press() asks the menu first for the same
    // reason.
    if (paused_) {
        const float s = hud_.scale;
        menuButtons_ = menuLayout(size, s);
        hud_.items.push_back({Item::Kind::Panel, size * 0.5f, size, kDim, 1, {}});
        hud_.items.push_back({Item::Kind::Panel, size * 0.5f, kMenuSize * s, kMenuPanel, 1, {}});
        hud_.items.push_back({Item::Kind::Text, size * 0.5f + vec2(0, 2.0f * kMenuGap * s),
                              vec2(0, kTitleHeight * s), kMenuTitle, 1, "Paused"});
        for (const MenuButton& b : menuButtons_) {
            // The labels tell the present state, not what a tap will do: "Sound on" means the
            // sound is on now.
            const char* label = b.action == MenuAction::Resume  ? "Resume"
                                : b.action == MenuAction::Sound ? (settings_.sound ? "Sound on" : "Sound off")
                                : b.action == MenuAction::Haptics
                                    ? (settings_.haptics ? "Haptics on" : "Haptics off")
                                    : "Quit";
            hud_.items.push_back({Item::Kind::Panel,
                                  b.center,
                                  b.size,
                                  b.action == MenuAction::Quit ? kMenuQuit : kMenuButton,
                                  1,
                                  {}});
            hud_.items.push_back(
                {Item::Kind::Text, b.center, vec2(0, kMenuTextHeight * s), kWhite, 1, label});
        }
    }
    renderer_->drawScene(drawList_, size);
    renderer_->drawHud(drawList_, hud_.items, size);
    renderer_->endFrame();
}

}  // namespace app
