/*
 * Plays the game in an off-screen window and checks its exit status, messages, final state,
 * screenshots and the files it leaves. Some tests start it through `runWindowed` or
 * `runPlatehouse` and see only its output; others hand a `ScriptedWindow` to `App::main`, so they
 * can send events and read the HUD and the game's objects while it runs. Both ways find the
 * player's settings and state through environment variables, which `playerFolders` must set before
 * the game starts.
 */
#include <gtest/gtest.h>
#include <stb_image.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/App.h"
#include "app/ChildRun.h"
#include "app/TypeRegistration.h"
#include "app/window/WindowRunner.h"
#include "core/GlobalVariables.h"
#include "host/files/SceneFile.h"
#include "host/render/HudLayout.h"
#include "host/save/SaveStore.h"
#include "player/UIManager.h"
#include "support/TempDir.h"

namespace {

std::string data(const char* name) {
    return std::string(PLATEHOUSE_TEST_DATA) + "/" + name;
}

/// The player's config and state folders of the test that runs, made new for each (see WindowRun),
/// so that no game reads or writes the settings, log or window place of whoever runs the tests or
/// of another test.
std::unique_ptr<TempDir>& currentFolders() {
    // Being static, the pointer outlives a single call, so the runs of one test share their
    // folders until the fixture resets it.
    static std::unique_ptr<TempDir> folders;
    return folders;
}

// The first call in a test makes the folders and later calls return the same ones. That lets a
// test prepare files before the game starts, or read afterwards what a run has left.
const TempDir& playerFolders() {
    std::unique_ptr<TempDir>& folders = currentFolders();
    if (!folders) folders = std::make_unique<TempDir>();
    setenv("XDG_CONFIG_HOME", (folders->path() / "config").c_str(), 1);
    setenv("XDG_STATE_HOME", (folders->path() / "state").c_str(), 1);
    return *folders;
}

/// The game in an off-screen window, with no sound card to find.
ChildResult runWindowed(std::vector<std::string> args, const char* audio = "dummy") {
    playerFolders();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", audio, 1);
    return runPlatehouse(args);
}

// Finds the last line that opens with a brace. The search starts before the final newline, and
// `start + 1` steps over the newline it found; if there is none, the output is a single line and
// is parsed from its beginning. Empty output makes the parser throw, so check the status first.
nlohmann::json lastState(const std::string& out) {
    const size_t start = out.rfind("\n{", out.size() - 2);
    return nlohmann::json::parse(out.substr(start == std::string::npos ? 0 : start + 1));
}

}  // namespace

/// Every test plays with folders of its own.
class WindowRun : public ::testing::Test {
protected:
    // Resetting before as well as after a test means that nothing made outside one can leak into
    // it.
    void SetUp() override { currentFolders().reset(); }
    void TearDown() override { currentFolders().reset(); }
};

TEST_F(WindowRun, AScriptedMouseDragWalksTheAvatarForward) {
    // Both runs last equally long and differ only in the script, so any difference in z comes from
    // the drag.
    const ChildResult still = runWindowed({"--fresh", "--seconds", "1.6", "--state-json"});
    const ChildResult dragged =
        runWindowed({"--fresh", "--seconds", "1.6", "--state-json", "--script", data("render_drag.jsonl")});
    ASSERT_EQ(still.status, 0) << still.err;
    ASSERT_EQ(dragged.status, 0) << dragged.err;
    const double z0 = lastState(still.out)["player"]["position"][2];
    const double z1 = lastState(dragged.out)["player"]["position"][2];
    // Up the screen is the gym's forward.
    EXPECT_GT(z1, z0 + 1.0);
}

TEST_F(WindowRun, TheAutopilotWalksToTheUpgradeMachineAndTapsTheMenuAsDrawn) {
    // A save with the gym bought and a wallet that covers the cashier and a first trainer, not a
    // second one.
    TempDir dir;
    const std::string save = dir.file("save.db"), png = dir.file("shot.png");
    // This run without a window only prepares the save. The windowed run then loads it, which is
    // why that one goes without `--fresh`.
    const ChildResult saved = runPlatehouse(
        {"--headless", "--save", save, "--seconds", "0.1", "--script", data("render_autopilot_shop.jsonl")});
    ASSERT_EQ(saved.status, 0) << saved.err;
    const ChildResult r =
        runWindowed({"--save", save, "--autopilot", "--seconds", "8", "--state-json", "--screenshot", png});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json state = lastState(r.out);
    EXPECT_EQ(state["registry"]["cashier"], true) << "the cashier's button was clicked where it was drawn";
    EXPECT_EQ(state["registry"]["trainer"], 1);
    EXPECT_EQ(state["registry"]["cashAmount"], 250);
    int w = 0, h = 0, channels = 0;
    // Reads the picture's header alone, enough to show that a PNG was written.
    EXPECT_TRUE(stbi_info(png.c_str(), &w, &h, &channels));
}

TEST_F(WindowRun, WithoutAnAudioDeviceTheGamePlaysSilentAndShootsItsFrame) {
    TempDir dir;
    const std::string png = dir.file("shot.png");
    const ChildResult r = runWindowed({"--fresh", "--seconds", "0.5", "--screenshot", png}, "no-such-driver");
    ASSERT_EQ(r.status, 0) << r.err;
    size_t lines = 0;
    // Counts every occurrence by searching on from one character past the last, so a warning
    // repeated on each sound would fail the test.
    for (size_t at = r.err.find("no audio device"); at != std::string::npos;
         at = r.err.find("no audio device", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << r.err;
    int w = 0, h = 0, channels = 0;
    ASSERT_TRUE(stbi_info(png.c_str(), &w, &h, &channels)) << r.err;
    EXPECT_GT(h, w);
}

TEST_F(WindowRun, AWindowOpensAtTheSizeAskedFor) {
    TempDir dir;
    const std::string png = dir.file("phone.png");
    const ChildResult r =
        runWindowed({"--fresh", "--seconds", "0.2", "--window-size", "390", "844", "--screenshot", png});
    ASSERT_EQ(r.status, 0) << r.err;
    int w = 0, h = 0, channels = 0;
    ASSERT_TRUE(stbi_info(png.c_str(), &w, &h, &channels)) << r.err;
    EXPECT_EQ(w, 390);
    EXPECT_EQ(h, 844);
    // Status 2 is a refused command line: the size flag clashes with `--headless` here, and lacks
    // its height in the next call.
    EXPECT_EQ(runWindowed({"--headless", "--window-size", "390", "844"}).status, 2) << "a window's flag";
    EXPECT_EQ(runWindowed({"--fresh", "--window-size", "390"}).status, 2) << "two numbers";
}

TEST_F(WindowRun, WithNoDisplayItSaysHowToRunAndFails) {
    // An earlier test in the same process may have set the driver, so it is cleared along with
    // both display variables. `runPlatehouse` is called directly because `runWindowed` would set
    // the driver again.
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    const ChildResult r = runPlatehouse({"--fresh", "--seconds", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--headless"), std::string::npos);
    EXPECT_NE(r.err.find("--screenshot"), std::string::npos);
}

TEST_F(WindowRun, AScreenshotThatCannotBeWrittenSaysSo) {
    TempDir dir;
    // Status 3 stands for a failure found at the end and 2 for a path refused at the start. On
    // Linux `/dev/full` opens normally but fails writes as if the disk were full, so opening it
    // beforehand reveals nothing.
    const struct {
        std::string png;
        int status;
        std::string message;
    } cases[] = {
        // Opens, and takes no byte: found at the end, after the save.
        {"/dev/full", 3, "platehouse: cannot write the screenshot to /dev/full"},
        // No file can be made there: refused before the run, as a report would be.
        {dir.path().string(), 2, "platehouse: cannot write the screenshot to " + dir.path().string()},
        {"/proc/no/shot.png", 2, "platehouse: cannot write the screenshot to /proc/no/shot.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.png);
        const ChildResult r = runWindowed({"--fresh", "--seconds", "0.2", "--screenshot", c.png});
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST_F(WindowRun, AScreenshotNeedsAWindow) {
    // The flags already contradict each other, so no off-screen driver is needed.
    const ChildResult r = runPlatehouse({"--headless", "--fresh", "--screenshot", "x.png"});
    EXPECT_EQ(r.status, 2);
}

TEST_F(WindowRun, AClickAtAnUpgradeRowsPriceButtonBuysItsNextLevel) {
    // Where the walk speed row's price button lies in the game's 720x1280 window, from the HUD's
    // own layout of the open menu.
    app::registerAllComponents();
    // This host is never played. It only tells where the button lies, and the menu is switched on
    // because the layout is wanted as it is when open.
    host::Host layout;
    host::loadSceneFile(layout, layout.options().assetsDir + "/scenes/gym.json");
    layout.scene().findPath("Gym/HUD/UpgradeMenu")->setActive(true);
    const host::UIButton* rowButton = layout.scene()
                                          .findPath("Gym/HUD/UpgradeMenu/Rows/PlayerWalkSpeed/Button")
                                          ->getComponent<host::UIButton>();
    host::render::HudFrame hud;
    host::render::HudLayout::layout(layout.scene(), layout.options().screenSize, {720, 1280}, hud);
    // The row is recognised by the button component itself, not by its label, which other rows
    // might share.
    const auto button =
        std::find_if(hud.buttons.begin(), hud.buttons.end(),
                     [&](const host::render::HudButton& b) { return b.button.get() == rowButton; });
    ASSERT_NE(button, hud.buttons.end());

    TempDir dir;
    const std::string script = dir.file("click.jsonl");
    const std::string at = std::to_string(button->center.x) + ", " + std::to_string(button->center.y);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the game reads it. The script gives the avatar 5.6 s to reach the machine, dumps the
    // state, clicks for 0.1 s and dumps again 0.4 s after the release.
    std::ofstream(script)
        << R"({"at": 0, "set": {"cashAmount": 1000, "barbellStorage": true, "firstFill": true, "firstUnlock": true, "progress1": true}})"
        << "\n"
        << R"({"at": 0.2, "walkTo": "UpgradeMachine"})"
        << "\n"
        << R"({"at": 5.8, "dump": "before"})"
        << "\n"
        << R"({"at": 6, "press": [)" << at << "]}\n"
        << R"({"at": 6.1, "release": [)" << at << "]}\n"
        << R"({"at": 6.5, "dump": "after"})"
        << "\n";
    const ChildResult r = runWindowed({"--fresh", "--seconds", "7", "--script", script});
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, nlohmann::json> dumps;
    std::istringstream lines(r.out);
    // Each line of output is parsed, but only those with a label are dumps; the others are
    // skipped.
    for (std::string line; std::getline(lines, line);)
        if (const auto j = nlohmann::json::parse(line); j.contains("label")) dumps[j["label"]] = j;
    // Checked first because the map's `[]` would quietly add an empty entry for a missing label.
    ASSERT_TRUE(dumps.contains("before") && dumps.contains("after")) << r.out;
    const nlohmann::json& before = dumps["before"];
    const nlohmann::json& after = dumps["after"];
    ASSERT_EQ(before["upgradeMenuOpen"], true);
    EXPECT_EQ(before["upgrades"][0]["interactable"], true);
    // Compared with the dump taken before the click, so the test holds whatever level the game
    // starts at. The cash goes from 1000 to 750 if nothing else is earned or spent in between.
    EXPECT_EQ(after["registry"]["playerWalkSpeedLevel"],
              before["registry"]["playerWalkSpeedLevel"].get<int>() + 1);
    EXPECT_EQ(after["registry"]["cashAmount"], before["registry"]["cashAmount"].get<int>() - 250);
    EXPECT_EQ(after["upgrades"][0]["priceLabel"], "$500");
}

namespace {

using host::platform::WindowEvent;

/// The windowed runner with the player's first events of the run given by the test.
class ScriptedWindow : public app::WindowRunner {
public:
    explicit ScriptedWindow(std::function<void(ScriptedWindow&, host::Host&)> first)
        : first_(std::move(first)) {}
    // Hands the event straight to the runner's own handler, without passing through SDL's queue,
    // so its effect can be checked as soon as this returns.
    void send(const WindowEvent& e, host::Host& host) { handle(e, host); }
    // Sends the press alone; no release follows.
    void pad(WindowEvent::PadButton button, host::Host& host) {
        WindowEvent e{WindowEvent::Kind::PadButton};
        e.padButton = button;
        handle(e, host);
    }
    /// Draws a frame, as the loop does before the player's next events.
    void frame(host::Host& host) { draw(host, 0); }
    using WindowRunner::hud;
    using WindowRunner::window;
    // The runner is attached first because the events sent by `first_` may need it. They are
    // handled before the loop begins, so a Quit among them ends the run early. A new game calls
    // this again on the same window, and `first_` with it.
    int run(host::Host& host, app::Runner& runner, const app::Options& options, std::ostream& err) override {
        attach(runner);
        first_(*this, host);
        return WindowRunner::run(host, runner, options, err);
    }

private:
    std::function<void(ScriptedWindow&, host::Host&)> first_;
};

// Runs the game inside the test's own process, which is what lets the callbacks capture local
// variables. The 5 passed to `main` must match the number of entries in `argv`. The five seconds
// are a limit for a callback that sends no Quit.
int play(ScriptedWindow& window, const std::string& save) {
    playerFolders();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const char* argv[] = {"platehouse", "--save", save.c_str(), "--seconds", "5"};
    std::ostringstream out, err;
    const int status = app::App::main(5, argv, out, err, &window);
    EXPECT_EQ(status, 0) << err.str();
    return status;
}

}  // namespace

// F11 where no window manager answers (SDL's off-screen driver is one): the window keeps its size
// whatever SDL reports, and the frames and their HUD keep to it, in "fullscreen" and back again.
TEST_F(WindowRun, FullscreenUnansweredByAWindowManagerKeepsTheHudInsideTheWindow) {
    TempDir dir;
    // Off-screen, the window is as large as it was asked to be.
    const host::vec2 window = host::platform::WindowOptions{}.size;
    // Filled by the callback while the game runs and judged after it has ended.
    std::vector<host::vec2> drawables;
    std::vector<std::string> outside;
    ScriptedWindow toggling([&](ScriptedWindow& w, host::Host& host) {
        // The first pass goes to fullscreen and the second comes back. Each draws a frame after
        // the event, since the HUD's items are those of the last frame drawn.
        for (int toggle = 0; toggle < 2; ++toggle) {
            w.send({WindowEvent::Kind::Fullscreen}, host);
            w.frame(host);
            drawables.push_back(w.window().size());
            for (const host::render::HudItem& item : w.hud().items) {
                // An item is placed by its centre, so half its size to each side gives its
                // corners. They are compared with the size first asked for, not with what the
                // window now reports.
                const host::vec2 low = item.center - item.size * 0.5f, high = item.center + item.size * 0.5f;
                if (low.x < 0 || low.y < 0 || high.x > window.x || high.y > window.y)
                    outside.push_back(item.text.empty() ? "a shape" : item.text);
            }
        }
        w.send({WindowEvent::Kind::Quit}, host);
    });
    ASSERT_EQ(play(toggling, dir.file("save.db")), 0);
    EXPECT_EQ(drawables, (std::vector<host::vec2>{window, window}));
    // The message is built only when the check fails, so `front()` is not reached on an empty
    // list.
    EXPECT_TRUE(outside.empty()) << outside.size() << " HUD items outside the window, " << outside.front();
}

TEST_F(WindowRun, ThePauseButtonOpensThePauseMenuAndResumeClosesIt) {
    TempDir dir;
    // Looks through the items of the last frame drawn, so `frame` has to come between an event and
    // this check.
    const auto shows = [](const ScriptedWindow& w, const std::string& text) {
        return std::any_of(w.hud().items.begin(), w.hud().items.end(),
                           [&](const host::render::HudItem& item) { return item.text == text; });
    };
    bool opened = false, quit = false, resumed = false;
    ScriptedWindow window([&](ScriptedWindow& w, host::Host& host) {
        // The pause button's place is read from the HUD, which is laid out by drawing.
        w.frame(host);
        const host::vec2 pause = host::render::HudLayout::pauseButton(w.hud()).center;
        w.send({WindowEvent::Kind::PointerDown, 0, pause}, host);
        w.send({WindowEvent::Kind::PointerUp, 0, pause}, host);
        w.frame(host);
        opened = shows(w, "Paused");
        quit = shows(w, "Quit");
        // The layout is indexed by the action's number, so the order of `Action` and of the layout
        // must agree.
        const auto buttons = app::Overlay::menuLayout(w.window().size(), w.hud().scale);
        const host::vec2 resume = buttons[static_cast<size_t>(app::Overlay::Action::Resume)].center;
        w.send({WindowEvent::Kind::PointerDown, 0, resume}, host);
        w.send({WindowEvent::Kind::PointerUp, 0, resume}, host);
        w.frame(host);
        resumed = !shows(w, "Paused");
        w.send({WindowEvent::Kind::Quit}, host);
    });
    ASSERT_EQ(play(window, dir.file("save.db")), 0);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(quit) << "a window's menu offers Quit";
    EXPECT_TRUE(resumed);
}

TEST_F(WindowRun, ASoundSwitchedOffInThePauseMenuIsOffAtTheNextStart) {
    TempDir dir;
    const std::string save = dir.file("save.db");
    // Esc, a click on the menu's sound switch, then the window closes.
    {
        // The block destroys the first window before the second one opens on the same save.
        ScriptedWindow first([](ScriptedWindow& w, host::Host& host) {
            // No frame has been drawn yet, so there is no HUD to ask for the scale; it is worked
            // out from the window's size instead.
            const host::vec2 size{720, 1280};
            const auto buttons = app::Overlay::menuLayout(
                size, host::render::HudLayout::scaleOf(host.options().screenSize, size));
            const host::vec2 sound = buttons[static_cast<size_t>(app::Overlay::Action::Sound)].center;
            w.send({WindowEvent::Kind::Pause}, host);
            w.send({WindowEvent::Kind::PointerDown, 0, sound}, host);
            w.send({WindowEvent::Kind::PointerUp, 0, sound}, host);
            w.send({WindowEvent::Kind::Quit}, host);
        });
        ASSERT_EQ(play(first, save), 0);
    }

    // Starts as true, so that a false can only have come from the second run.
    bool sound = true;
    ScriptedWindow second([&](ScriptedWindow& w, host::Host& host) {
        // The cast to a reference throws if the host has some other kind of sound, so the test
        // cannot pass on a wrong type.
        sound = dynamic_cast<host::platform::SdlSound&>(host.sound()).enabled();
        w.send({WindowEvent::Kind::Quit}, host);
    });
    ASSERT_EQ(play(second, save), 0);
    EXPECT_FALSE(sound);
    std::string problem;
    // The switch next to the one clicked must not have changed. `playerFolders` returns the same
    // folders that both runs used.
    EXPECT_TRUE(
        app::Settings::load((playerFolders().path() / "config/platehouse/settings.json").string(), problem)
            .haptics);
}

TEST_F(WindowRun, AWelcomeBackPanelShowsOverThePlayAndATapClosesIt) {
    TempDir dir;
    const std::string save = dir.file("save.db"), shown = dir.file("shown.png"),
                      closed = dir.file("closed.png");
    const std::string tap = dir.file("tap.jsonl");
    std::ofstream(tap) << R"({"at": 0.2, "press": [360, 200]})"
                       << "\n"
                       << R"({"at": 0.3, "release": [360, 200]})"
                       << "\n";
    // A gym with its staff, last played two minutes before each window opens.
    auto away = [&] {
        const ChildResult saved =
            runPlatehouse({"--headless", "--save", save, "--seconds", "1", "--now", "1800000000", "--script",
                           data("welcome_staffed_gym.jsonl")});
        // A failed ASSERT leaves just this lambda, and for that the lambda must return nothing.
        ASSERT_EQ(saved.status, 0) << saved.err;
    };
    // The part of the middle of the window (where the panel lies) that is near white.
    auto whiteInTheMiddle = [](const std::string& png) {
        int w = 0, h = 0, channels = 0;
        // The last argument asks for three channels whatever the file holds, which the step of 3
        // per pixel below relies on.
        unsigned char* pixels = stbi_load(png.c_str(), &w, &h, &channels, 3);
        EXPECT_NE(pixels, nullptr) << png;
        if (!pixels) return 0.0;
        size_t white = 0, all = 0;
        for (int y = h * 7 / 20; y < h * 13 / 20; ++y)
            for (int x = w / 5; x < w * 4 / 5; ++x, ++all) {
                const unsigned char* p = pixels + 3 * (static_cast<size_t>(y) * w + x);
                white += p[0] > 245 && p[1] > 245 && p[2] > 245;
            }
        stbi_image_free(pixels);
        return static_cast<double>(white) / static_cast<double>(all);
    };
    away();
    const ChildResult r = runWindowed(
        {"--save", save, "--now", "1800000121", "--seconds", "0.5", "--state-json", "--screenshot", shown});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_DOUBLE_EQ(lastState(r.out)["welcomeBack"]["simulatedSeconds"].get<double>(), 120);
    away();
    const ChildResult tapped = runWindowed(
        {"--save", save, "--now", "1800000121", "--seconds", "0.5", "--script", tap, "--screenshot", closed});
    ASSERT_EQ(tapped.status, 0) << tapped.err;
    // The panel covers the middle of the gym, and is gone once tapped.
    EXPECT_GT(whiteInTheMiddle(shown), 0.7);
    EXPECT_LT(whiteInTheMiddle(closed), 0.2);
}

TEST_F(WindowRun, AGamepadStartsANewGameFromThePauseMenuAndTheOldSaveIsKeptAside) {
    TempDir dir;
    const std::string save = dir.file("save.db");
    using Pad = WindowEvent::PadButton;
    // The callback runs once for each game played in the window: the first round leaves a game
    // behind, the second looks at the new one.
    int round = 0;
    int newCash = -1;
    ScriptedWindow window([&](ScriptedWindow& w, host::Host& host) {
        host.tick(1.0 / 60);
        if (++round == 1) {
            // An amount easy to tell apart, to be found again in the save that was put aside.
            GlobalVariables::instance->cashAmount = 777;
            // Start pauses on Resume; down to New game, A asks (on "Keep playing"), up to "Start over",
            // A.
            for (Pad p : {Pad::Start, Pad::Down, Pad::Down, Pad::Down, Pad::A, Pad::Up, Pad::A})
                w.pad(p, host);
        } else {
            // Read through `instance` again in this round, as the first game's objects need not be
            // the ones in use now.
            newCash = GlobalVariables::instance->cashAmount;
            w.send({WindowEvent::Kind::Quit}, host);
        }
    });
    ASSERT_EQ(play(window, save), 0);
    EXPECT_EQ(round, 2) << "the new game plays in the same window";
    EXPECT_EQ(newCash, 0);

    std::vector<std::string> aside;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().filename().string().starts_with("save.db.before-new-game-"))
            aside.push_back(entry.path().string());
    // Stops here unless there is exactly one, since `aside[0]` is read next.
    ASSERT_EQ(aside.size(), 1u);
    host::Log log;
    // The fallback of -1 tells a value that was never saved from a saved 0.
    EXPECT_EQ(host::SaveStore(log, aside[0]).load("cashAmount", -1), 777)
        << "saved at the moment it was left";
    EXPECT_EQ(host::SaveStore(log, save).load("cashAmount", -1), 0);
}

TEST_F(WindowRun, TheGamepadsDPadAndAPressAnUpgradeRowAndBClosesTheMenu) {
    TempDir dir;
    using Pad = WindowEvent::PadButton;
    int levelBefore = 0, levelAfter = 0;
    bool openAfter = true;
    ScriptedWindow window([&](ScriptedWindow& w, host::Host& host) {
        host.tick(1.0 / 60);
        // Enough for more than one level, so an unwanted second purchase would show in the level
        // and not be stopped by lack of cash.
        GlobalVariables::instance->cashAmount = 1000;
        levelBefore = GlobalVariables::instance->playerWalkSpeedLevel;
        UIManager::instance->ShowUpgradeMenu();
        // A tick and a drawn frame let the opened menu take effect before the pad is used on it.
        host.tick(1.0 / 60);
        w.frame(host);
        // A before the D-pad presses nothing; the first Down takes the top row, the walk speed.
        for (Pad p : {Pad::A, Pad::Down, Pad::A}) w.pad(p, host);
        levelAfter = GlobalVariables::instance->playerWalkSpeedLevel;
        w.pad(Pad::B, host);
        openAfter = UIManager::instance->upgradeMenu->activeSelf();
        w.send({WindowEvent::Kind::Quit}, host);
    });
    ASSERT_EQ(play(window, dir.file("save.db")), 0);
    EXPECT_EQ(levelAfter, levelBefore + 1);
    EXPECT_FALSE(openAfter);
}

TEST_F(WindowRun, SettingsBesideTheSaveMoveToTheConfigFolderOnceAndTheLogIsKept) {
    TempDir dir;
    const std::string save = dir.file("save.db");
    // Asking for the folders here creates them before the game starts; `play` then finds the same
    // ones.
    const std::filesystem::path config = playerFolders().path() / "config/platehouse/settings.json";
    const std::filesystem::path state = playerFolders().path() / "state/platehouse";
    // Does nothing if the file is absent. The old settings are to be moved to a place where none
    // exist yet.
    std::filesystem::remove(config);
    std::ofstream(dir.file("settings.json")) << R"({"sound": false, "haptics": true})";
    bool sound = true;
    ScriptedWindow window([&](ScriptedWindow& w, host::Host& host) {
        sound = dynamic_cast<host::platform::SdlSound&>(host.sound()).enabled();
        w.send({WindowEvent::Kind::Quit}, host);
    });
    ASSERT_EQ(play(window, save), 0);
    EXPECT_FALSE(sound) << "the old file's switch holds";
    EXPECT_FALSE(std::filesystem::exists(dir.file("settings.json")));
    std::string problem;
    EXPECT_FALSE(app::Settings::load(config.string(), problem).sound);

    // An off-screen window is on no display the player sees: its place is kept for nobody.
    EXPECT_FALSE(std::filesystem::exists(state / "window.json"));
    std::ifstream logFile(state / "platehouse.log");
    const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    // The log is looked for in the state folder and must name the file that was moved.
    EXPECT_NE(log.find("the settings moved from " + dir.file("settings.json")), std::string::npos) << log;
}

TEST_F(WindowRun, AKeptPlaceLargerThanAnyDisplayOpensTheDefaultWindowWithAWarningNamingTheFile) {
    const std::filesystem::path state = playerFolders().path() / "state/platehouse";
    // The game has not run yet, so the test makes the folder for the file it plants.
    std::filesystem::create_directories(state);
    std::ofstream(state / "window.json")
        << R"({"x": 0, "y": 0, "width": 20000, "height": 900, "fullscreen": false})";
    TempDir dir;
    const ChildResult r = runWindowed({"--fresh", "--seconds", "0.2", "--screenshot", dir.file("shot.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find((state / "window.json").string() + ": the window's place lies on no display"),
              std::string::npos)
        << r.err;
    int w = 0, h = 0, channels = 0;
    ASSERT_TRUE(stbi_info(dir.file("shot.png").c_str(), &w, &h, &channels));
    // Neither the stored width of 20000 nor a part of it is used.
    EXPECT_EQ(w, 720) << "the default window";
}

TEST_F(WindowRun, APipeAtTheLogFileNeitherHangsTheStartNorStopsTheGame) {
    const std::filesystem::path state = playerFolders().path() / "state/platehouse";
    std::filesystem::create_directories(state);
    // Opening a pipe for writing normally waits until someone opens it for reading, and nobody
    // does here, so a plain open would hang the start.
    ASSERT_EQ(mkfifo((state / "platehouse.log").c_str(), 0600), 0);
    const ChildResult piped = runWindowed({"--fresh", "--seconds", "0.2"});
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_NE(piped.err.find("no log file: " + (state / "platehouse.log").string()), std::string::npos)
        << piped.err;
}

TEST_F(WindowRun, ARunThatFailsBeforeItsFirstFrameLeavesTheScreenshotAsItWas) {
    TempDir dir;
    const std::string old = dir.file("old.png"), none = dir.file("none.png");
    std::ofstream(old) << "a picture of another day";
    // One path has a file already and the other has none, so the failed start must neither empty
    // the first nor create the second. The missing script is what makes the run fail.
    for (const std::string& png : {old, none}) {
        const ChildResult r = runWindowed(
            {"--fresh", "--seconds", "0.2", "--screenshot", png, "--script", dir.file("missing.jsonl")});
        EXPECT_EQ(r.status, 2) << r.err;
    }
    std::ifstream in(old);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a picture of another day");
    EXPECT_FALSE(std::filesystem::exists(none)) << "no empty picture";
    // Only `old.png` is left, so no temporary file stays behind either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(WindowRun, ARecordingGoesOnThroughNewGameAndItsReplayEndsWhereTheRunEnded) {
    TempDir dir;
    const std::string save = dir.file("save.db"), rec = dir.file("two-games.jsonl");
    using Pad = WindowEvent::PadButton;
    int round = 0;
    // A local class cannot use the test's variables directly, so the round counter reaches it
    // through the pointer set below, before the game starts.
    class Recorded : public ScriptedWindow {
    public:
        using ScriptedWindow::ScriptedWindow;
        // Takes the place of `ScriptedWindow::run` and calls the base runner itself, so the empty
        // callback given to the constructor is never used.
        int run(host::Host& host, app::Runner& runner, const app::Options& options,
                std::ostream& err) override {
            attach(runner);
            // Every frame and write through the input door, as a player's would go.
            runner.input().tick(1.0 / 60);
            if (++*round == 1) {
                // Written through `input()` so that it lands in the recording; a direct assignment
                // to the game's variables would be missing from the replay.
                runner.input().writeRegistry({{"cashAmount", 777}}, "test");
                runner.input().tick(1.0 / 60);
                for (Pad p : {Pad::Start, Pad::Down, Pad::Down, Pad::Down, Pad::A, Pad::Up, Pad::A})
                    pad(p, host);
            } else {
                // With the tick at the top of this method the second game has 31 frames, the
                // number the replay must report.
                for (int i = 0; i < 30; ++i) runner.input().tick(1.0 / 60);
                send({WindowEvent::Kind::Quit}, host);
            }
            return app::WindowRunner::run(host, runner, options, err);
        }
        int* round = nullptr;
    } recorded([](ScriptedWindow&, host::Host&) {});
    recorded.round = &round;
    playerFolders();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const char* argv[] = {"platehouse", "--save", save.c_str(), "--seconds", "5", "--record", rec.c_str()};
    std::ostringstream out, err;
    ASSERT_EQ(app::App::main(7, argv, out, err, &recorded), 0) << err.str();
    ASSERT_EQ(round, 2);

    std::ifstream in(rec);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The newlines on both sides make sure the mark is a line of its own.
    EXPECT_NE(text.find("\n{\"newGame\":true}\n"), std::string::npos) << "the recording says where it began";
    // The replay needs no window and is given no save, so its state comes from the recording.
    const ChildResult replayed = runPlatehouse({"--headless", "--replay", rec, "--state-json"});
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    const nlohmann::json state = lastState(replayed.out);
    EXPECT_EQ(state["registry"]["cashAmount"], 0) << "the new game's state, not the first game's";
    EXPECT_EQ(state["frames"], 31);
    EXPECT_EQ(std::count(replayed.out.begin(), replayed.out.end(), '\n'), 1) << "one final state";
}
