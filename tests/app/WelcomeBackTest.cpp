// Welcome back: the gym plays through the time the player was away before the first frame, by the
// wall clock the command line fixes.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>

#include "app/App.h"
#include "app/ChildRun.h"
#include "app/Options.h"
#include "app/run/StateDump.h"
#include "app/run/WelcomeBack.h"
#include "core/SaveSlots.h"
#include "host/Host.h"
#include "host/save/SaveStore.h"
#include "host/scene/Component.h"
#include "host/scene/FieldCodec.h"
#include "support/TempDir.h"

namespace {

using Json = app::StateDump::Json;

/// The wall clock when the saves below are made.
constexpr int64_t kSavedAt = 1800000000;
/// The saving run lasts one second, so the save on quit reads a second later.
constexpr int64_t kLastPlayed = kSavedAt + 1;
/// Catch-up frames of 50 ms keep the tests quick; four physics steps each.
constexpr const char* kFrameTime = "0.05";

Json run(std::vector<std::string> args, std::string* err = nullptr, int expectedStatus = 0) {
    args.insert(args.begin(), {"platehouse", "--headless", "--state-json"});
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostringstream out, errors;
    const int status = app::App::main(static_cast<int>(argv.size()), argv.data(), out, errors);
    EXPECT_EQ(status, expectedStatus) << errors.str();
    if (err) *err = errors.str();
    const std::string text = out.str();
    const size_t last = text.rfind("\n{", text.size() - 2);
    return Json::parse(text.substr(last == std::string::npos ? 0 : last + 1));
}

std::string data(const std::string& name) {
    return std::string(PLATEHOUSE_TEST_DATA) + "/" + name;
}

/// A save of the bought default gym, with or without its staff, made at kSavedAt.
std::string savedGym(TempDir& dir, const char* script = "welcome_staffed_gym.jsonl") {
    const std::string save = dir.file("save.db");
    run({"--save", save, "--seconds", "1", "--now", std::to_string(kSavedAt), "--script", data(script)});
    return save;
}

/// The welcome back of a run on `save` at wall-clock time `now`, playing no further.
Json welcomeBack(const std::string& save, int64_t now, Json* state = nullptr) {
    const Json s =
        run({"--save", save, "--seconds", "0", "--frame-time", kFrameTime, "--now", std::to_string(now)});
    if (state) *state = s;
    return s.value("welcomeBack", Json());
}

/// The cash waiting on the machines' piles and in the vending machines, as the registry keeps it.
int64_t waitingCash(const Json& state) {
    int64_t cash = 0;
    for (const char* list : {"equipmentCash", "vendingMachinesCash"})
        for (const Json& amount : state["registry"][list]) cash += amount.get<int64_t>();
    return cash;
}

bool logHas(const Json& state, const std::string& text) {
    const Json& log = state["log"];
    return std::any_of(log.begin(), log.end(), [&](const Json& line) {
        return line.get<std::string>().find(text) != std::string::npos;
    });
}

int64_t waitingInVendingMachines(const Json& state) {
    int64_t cash = 0;
    for (const Json& v : state["vendingMachines"])
        if (!v.is_null()) cash += v["collectedCash"].get<int64_t>();
    return cash;
}

TEST(WelcomeBack, ASaveTwoHoursOldCatchesUpTwoHoursAndLeavesTheMoneyWaiting) {
    TempDir dir;
    const std::string save = savedGym(dir);
    const Json before = run({"--save", save, "--seconds", "0", "--now", std::to_string(kLastPlayed)});
    Json after;
    const Json welcome = welcomeBack(save, kLastPlayed + 2 * 3600, &after);
    ASSERT_TRUE(welcome.is_object()) << after.dump();
    EXPECT_EQ(welcome["awaySeconds"], 7200);
    EXPECT_DOUBLE_EQ(welcome["simulatedSeconds"].get<double>(), 7200);
    EXPECT_NEAR(after["time"].get<double>(), 7200, 1e-6);
    // The money waits on the piles and at the vending machine; the wallet is as it was saved.
    const int64_t vending = waitingInVendingMachines(after);
    EXPECT_GT(vending, 0);
    EXPECT_GT(welcome["earned"].get<int64_t>(), vending) << "the machines' piles hold some too";
    EXPECT_EQ(after["registry"]["cashAmount"], before["registry"]["cashAmount"]);
    EXPECT_FALSE(after["customers"].empty());
    // The avatar stood where it was and the guidance is the player's.
    for (int axis : {0, 1, 2})
        EXPECT_NEAR(after["player"]["position"][axis].get<double>(),
                    before["player"]["position"][axis].get<double>(), 1e-4);
    EXPECT_EQ(after["arrowShown"], false);
    EXPECT_EQ(after["cameraFollows"], before["cameraFollows"]);
}

TEST(WelcomeBack, TheSameSaveAndTheSameClockCatchUpTheSameGym) {
    TempDir dir;
    const std::string saved = savedGym(dir), save = dir.file("again.db");
    // Two games of their own, each from a copy of the same save at the same place.
    std::string states[2];
    for (std::string& state : states) {
        for (const char* tail : {"", "-wal", "-shm"}) std::filesystem::remove(save + tail);
        std::filesystem::copy_file(saved, save);
        const ChildResult r =
            runPlatehouse({"--headless", "--save", save, "--seconds", "0", "--frame-time", kFrameTime,
                           "--now", std::to_string(kLastPlayed + 600), "--state-json"});
        ASSERT_EQ(r.status, 0) << r.err;
        state = r.out;
    }
    EXPECT_NE(states[0].find("\"simulatedSeconds\":600"), std::string::npos) << states[0];
    EXPECT_EQ(states[0], states[1]);
}

TEST(WelcomeBack, CatchesUpOnlyAGymThatRunsItselfForAsLongAsTheClockAllows) {
    const struct {
        const char* name;
        const char* script;
        int64_t away;
        double simulated;
        const char* log;
    } cases[] = {
        {"a quick restart", "welcome_staffed_gym.jsonl", 59, 0, nullptr},
        {"a minute", "welcome_staffed_gym.jsonl", 60, 60, "welcome back: the gym ran 1 min"},
        {"years away: the cap", "welcome_staffed_gym.jsonl", 3 * 365 * 86400LL, 4 * 3600,
         "ran 4 h while the player was away (away 26280 h; it catches up four hours at most)"},
        {"four hours to the second: no cap to tell", "welcome_staffed_gym.jsonl", 4 * 3600, 4 * 3600,
         "ran 4 h while the player was away and earned"},
        {"trainers and no cashier", "welcome_trainers_only.jsonl", 600, 600,
         "welcome back: the gym ran 10 min"},
        {"the clock went backwards", "welcome_staffed_gym.jsonl", -3600, 0,
         "warning: welcome back: the clock"},
        {"nobody hired", "render_autopilot_shop.jsonl", 7200, 0, "nobody works in the gym"},
        {"the guidance ahead (a cashier hired first)", "welcome_guidance_ahead.jsonl", 7200, 0,
         "guidance is not done"},
        // A trainer could fill the first machine and move the guidance on without the player.
        {"the Fill stage not done", "welcome_fill_stage.jsonl", 7200, 0, "guidance is not done"},
        {"the upgrade machine not yet visited", "welcome_upgrade_stage.jsonl", 7200, 0,
         "guidance is not done"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string save = savedGym(dir, c.script);
        Json state;
        const Json welcome = welcomeBack(save, kLastPlayed + c.away, &state);
        ASSERT_TRUE(welcome.is_object()) << c.name;
        EXPECT_EQ(welcome["awaySeconds"], c.away) << c.name;
        EXPECT_DOUBLE_EQ(welcome["simulatedSeconds"].get<double>(), c.simulated) << c.name;
        if (c.simulated == 0) {
            EXPECT_EQ(welcome["earned"], 0) << c.name;
        }
        const auto& log = state["log"];
        const auto lines = std::count_if(log.begin(), log.end(), [](const Json& line) {
            return line.get<std::string>().find("welcome back") != std::string::npos;
        });
        EXPECT_EQ(lines, c.log ? 1 : 0) << c.name << ": " << log.dump();
        if (c.log) {
            EXPECT_TRUE(std::any_of(
                log.begin(), log.end(),
                [&](const Json& line) { return line.get<std::string>().find(c.log) != std::string::npos; }))
                << c.name << ": " << log.dump();
        }
    }
}

TEST(WelcomeBack, AfterTheClockWentBackwardsTheNextSaveWritesTheTimeItReadsThen) {
    TempDir dir;
    const std::string save = savedGym(dir);
    const int64_t back = kSavedAt - 3600;
    run({"--save", save, "--seconds", "5", "--now", std::to_string(back)});
    // That run's save on quit read the clock five seconds after its start.
    EXPECT_EQ(welcomeBack(save, back + 5 + 120)["awaySeconds"], 120);
}

TEST(WelcomeBack, AMomentTheSaveCannotReadCatchesUpNothing) {
    TempDir dir;
    const std::string save = savedGym(dir);
    {
        host::Log log;
        host::SaveStore(log, save).save(kLastPlayedKey, true);
    }
    Json state;
    const Json welcome = welcomeBack(save, kLastPlayed + 7200, &state);
    EXPECT_EQ(welcome["simulatedSeconds"], 0);
    const Json& log = state["log"];
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const Json& line) {
        return line.get<std::string>().find("\"lastPlayed\" holds a bool") != std::string::npos;
    })) << log.dump();
}

TEST(WelcomeBack, ASaveWithoutTheMomentItWasPlayedRunsAsItAlwaysDid) {
    const Json state = run({"--fresh", "--seconds", "1", "--now", std::to_string(kSavedAt)});
    EXPECT_FALSE(state.contains("welcomeBack"));
    EXPECT_EQ(state["frames"], 60) << "no frame of its own before play";
}

TEST(WelcomeBack, EarnedCountsOnlyWhatTheCatchUpMadeBesideTheMoneyThatWaited) {
    TempDir dir;
    const std::string save = savedGym(dir, "welcome_money_waiting.jsonl");
    const int64_t waited =
        waitingCash(run({"--save", save, "--seconds", "0", "--now", std::to_string(kLastPlayed)}));
    ASSERT_GT(waited, 0);
    Json after;
    const Json welcome = welcomeBack(save, kLastPlayed + 600, &after);
    EXPECT_GT(welcome["earned"].get<int64_t>(), 0);
    EXPECT_EQ(welcome["earned"].get<int64_t>(), waitingCash(after) - waited);
}

TEST(WelcomeBack, AfterTheCatchUpTheAvatarWalksAndMeetsWhatItWalksInto) {
    TempDir dir;
    const std::string save = savedGym(dir);
    const std::string walk = dir.file("walk.jsonl");
    std::ofstream(walk) << R"({"at": 0, "walkTo": "VendingMachine#0"})" << '\n';
    const Json before = run({"--save", save, "--seconds", "0", "--now", std::to_string(kLastPlayed)});
    const Json after = run({"--save", save, "--seconds", "15", "--frame-time", kFrameTime, "--now",
                            std::to_string(kLastPlayed + 600), "--script", walk});
    ASSERT_GT(after["welcomeBack"]["simulatedSeconds"].get<double>(), 0);
    // It walked to the vending machine, and standing there (its colliders on) took the takings.
    const Json& from = before["player"]["position"];
    const Json& to = after["player"]["position"];
    EXPECT_GT(
        std::hypot(to[0].get<double>() - from[0].get<double>(), to[2].get<double>() - from[2].get<double>()),
        1);
    EXPECT_GT(after["registry"]["cashAmount"].get<int64_t>(),
              before["registry"]["cashAmount"].get<int64_t>());
}

/// Asks the run to stop, as a kill or a closed window would, in the game's frame `at` (0: never).
class CatchUpStopper : public host::Component {
public:
    static inline uint64_t at = 0;
    void onFrame(float) override {
        if (at != 0 && host().frame() == at) std::raise(SIGTERM);
    }
};

/// The default gym with a CatchUpStopper beside it, written into `dir`.
std::string gymWithStopper(const TempDir& dir) {
    host::ComponentTypes::all().add<CatchUpStopper>("TestCatchUpStopper");
    Json scene = Json::parse(std::ifstream(std::string(PLATEHOUSE_ASSETS_DIR) + "/scenes/gym.json"));
    scene["nodes"].push_back(
        Json::parse(R"({"name": "Stopper", "components": [{"type": "TestCatchUpStopper"}]})"));
    const std::string path = dir.file("gym.json");
    std::ofstream(path) << scene.dump();
    return path;
}

/// Runs the game headless in a process forked from this one, so that whatever the run leaves behind
/// in the process stays out of the runs after it here.
ChildResult runForked(std::vector<std::string> args) {
    int out[2];
    if (pipe(out) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        args.insert(args.begin(), {"platehouse", "--headless", "--state-json"});
        std::vector<const char*> argv;
        for (const auto& a : args) argv.push_back(a.c_str());
        std::ostringstream printed, ignored;
        const int status = app::App::main(static_cast<int>(argv.size()), argv.data(), printed, ignored);
        const std::string text = printed.str();
        for (size_t done = 0; done < text.size();) {
            const ssize_t n = write(out[1], text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        _exit(status);
    }
    close(out[1]);
    ChildResult r;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        r.out.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(WelcomeBack, ACatchUpStoppedPartWayLeavesTheRestForTheNextStartAndReplays) {
    TempDir dir;
    const std::string save = dir.file("save.db"), scene = gymWithStopper(dir),
                      recording = dir.file("stopped.jsonl");
    // This process plays the replay first of all its runs, as the recorded run was the first of its own.
    const ChildResult saved =
        runPlatehouse({"--headless", "--save", save, "--seconds", "1", "--now", std::to_string(kSavedAt),
                       "--script", data("welcome_staffed_gym.jsonl")});
    ASSERT_EQ(saved.status, 0) << saved.err;
    constexpr int64_t kAway = 2 * 3600;
    const std::string now = std::to_string(kLastPlayed + kAway);
    // Stopped a few thousand frames into two hours, as a kill would stop it, and recorded.
    CatchUpStopper::at = 3000;
    const ChildResult stoppedRun = runForked({"--save", save, "--scene", scene, "--frame-time", kFrameTime,
                                              "--seconds", "0", "--now", now, "--record", recording});
    CatchUpStopper::at = 0;
    ASSERT_EQ(stoppedRun.status, app::App::kSignalStatusBase + SIGTERM);
    const Json stopped = Json::parse(stoppedRun.out);
    const double first = stopped["welcomeBack"]["simulatedSeconds"].get<double>();
    ASSERT_GT(first, 0);
    ASSERT_LT(first, kAway);
    const auto reached = static_cast<int64_t>(std::ceil(first));
    {
        host::Log log;
        EXPECT_EQ(host::SaveStore(log, save).load(kLastPlayedKey, int64_t{0}), kLastPlayed + reached)
            << "the save holds the moment the catch-up reached";
    }
    // The replay stops its catch-up where the recorded run's stopped, and ends in the same state.
    EXPECT_EQ(run({"--replay", recording}), stopped);
    // The next start at the same moment catches up the rest, and nothing twice.
    const Json rest = welcomeBack(save, kLastPlayed + kAway);
    EXPECT_EQ(rest["awaySeconds"], kAway - reached);
    EXPECT_DOUBLE_EQ(rest["simulatedSeconds"].get<double>() + first, kAway);
}

TEST(WelcomeBack, AMomentOutsideTheYearsTheGameKnowsCatchesUpNothingAndSaysSo) {
    TempDir dir;
    const std::string save = savedGym(dir);
    for (const int64_t moment : {INT64_MIN, int64_t{-1}, app::Options::kMaxUnixTime + 1, INT64_MAX}) {
        {
            host::Log log;
            host::SaveStore(log, save).save(kLastPlayedKey, moment);
        }
        Json state;
        const Json welcome = welcomeBack(save, kLastPlayed + 7200, &state);
        EXPECT_EQ(welcome["awaySeconds"], 0) << moment;
        EXPECT_EQ(welcome["simulatedSeconds"], 0) << moment;
        EXPECT_TRUE(logHas(state, "save slot \"lastPlayed\" holds " + std::to_string(moment) +
                                      ", which is no moment from 1970 to 9999"))
            << moment << ": " << state["log"].dump();
    }
}

TEST(WelcomeBack, SaysHowLongTheGymRan) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{59, "0 min"}, {60, "1 min"}, {3600, "1 h"}, {7500, "2 h 5 min"}, {14400, "4 h"}};
    for (const auto& c : cases) EXPECT_EQ(app::WelcomeBack::duration(c.seconds), c.text);
    // Ten hours away: the four hours it ran are the most it runs without the player, and it says so.
    EXPECT_EQ(app::WelcomeBack::ranFor({10 * 3600, 14400, 0}),
              (std::vector<std::string>{"Your gym ran for 4 h", "(4 h is the most it runs without you)"}));
    EXPECT_EQ(app::WelcomeBack::ranFor({2 * 3600, 7200, 0}),
              (std::vector<std::string>{"Your gym ran for 2 h"}));
}

}  // namespace
