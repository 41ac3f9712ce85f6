// The headless run with a script: when each event takes effect, what it prints, how it ends.
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

#include "FakeGame.h"
#include "app/autopilot/PathWalker.h"
#include "app/run/Runner.h"
#include "app/run/StateDump.h"
#include "app/run/StopSignal.h"
#include "host/files/SceneFile.h"

namespace {

using Json = app::StateDump::Json;

/// Raises SIGTERM from inside frame `frame`, as a Ctrl-C or `kill` during a run would.
class Interrupter : public host::Component {
public:
    // A run makes 60 frames a second, so frame 20 ends a third of a second in, long before the 600
    // s the test asks for. A run that ignores the signal therefore can't pass by ending on its
    // own.
    static constexpr uint64_t kFrame = 20;
    void onFrame(float) override {
        // raise returns only after the handler has run, so the signal lands in the middle of a
        // frame. The counter already holds the number of the frame in progress. SIGTERM's default
        // action ends the process, so a handler must be in place when this component runs.
        if (host().frame() == kFrame) std::raise(SIGTERM);
    }
};

class RunnerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Scenes name their component types as strings, so the types have to be declared before
        // SetUp loads the first scene. Once for the suite is enough.
        fake::declareTypes();
        host::ComponentTypes::all().add<Interrupter>("FakeInterrupter");
    }
    void SetUp() override { load(fake::gymScene()); }
    void load(const host::Json& scene) {
        // Calling load again in a test replaces the host that SetUp made, with its whole scene.
        // References taken from probe() or player() before that are dead afterwards.
        host.emplace();
        host::loadScene(*host, scene, "gym.json");
        // Made after the scene is loaded and anew with each host, so no state of an earlier runner
        // carries over. The output stream is the one thing both share.
        runner.emplace(*host, types, out);
    }
    /// Checks and plays `script`, then runs `seconds`; returns the printed lines as JSON.
    std::vector<Json> run(const std::string& script, double seconds, bool printState = false) {
        std::istringstream in(script);
        app::Script s = app::Script::parse(in, "test.jsonl");
        // The same order matters to any caller: parse finds faults in the text, check needs the
        // loaded scene, and play takes the script over by move, so nothing can be checked after
        // it.
        s.check(app::ComponentLookup(host->scene(), types));
        runner->play(std::move(s));
        runner->run(seconds, printState);
        std::vector<Json> lines;
        std::istringstream printed(out.str());
        // Each printed line must be a whole JSON document; anything else makes parse throw and
        // fails the test. The stream is read from its start, so a second run in one test would
        // also return the first run's lines unless out is emptied between them.
        for (std::string line; std::getline(printed, line);) lines.push_back(Json::parse(line));
        return lines;
    }
    // Dereferenced without a check, so the loaded scene must hold a probe. walledGym() has none:
    // tests that load it may use player() only.
    fake::Probe& probe() { return *host->scene().findFirst<fake::Probe>(); }
    fake::Player& player() { return *host->scene().findFirst<fake::Player>(); }

    const app::GameTypes types = fake::gameTypes();
    std::ostringstream out;
    // Declared after types and out and before runner, because members are destroyed in reverse:
    // the runner goes first, while the host, types and stream it was built on still exist.
    std::optional<host::Host> host;
    std::optional<app::Runner> runner;
};

TEST_F(RunnerTest, RunsWholeFramesUntilTheTimeThenTheQuitPath) {
    runner->run(5, true);
    // 5 s at 60 frames a second.
    EXPECT_EQ(host->frame(), 300u);
    EXPECT_NEAR(host->time(), 5, 1e-9);
    EXPECT_TRUE(probe().quitSeen);
    const Json state = Json::parse(out.str());
    EXPECT_EQ(state["time"], 5.0);
    EXPECT_EQ(state["frames"], 300);
}

TEST_F(RunnerTest, ASetAtTimeZeroLandsAfterTheSaveLoadsAndBeforeOtherComponentsBegin) {
    // Three values tell the order apart: the scene file starts with 5, the save loader puts 100,
    // the script 500. Seeing 100 at begin would mean the set came too early, or too late to be
    // noticed.
    run(R"({"at": 0, "set": {"cash": 500, "storageShown": true}})", 0.1);
    // The loader put 100 in first; the script's value replaced it before the probe began.
    EXPECT_EQ(probe().cashAtBegin, 500);
    EXPECT_TRUE(probe().storageShownAtBegin);
}

TEST_F(RunnerTest, ALaterSetLandsBeforeTheFrameThatStartsAtItsTime) {
    run(R"({"at": 0.5, "set": {"cash": 77}})", 1);
    // Index i holds what the probe saw in frame i + 1.
    EXPECT_EQ(probe().cash[29], fake::SaveLoader::kLoadedCash);  // frame 30 ends at 0.5 s
    EXPECT_EQ(probe().cash[30], 77);                             // frame 31 starts there
}

TEST_F(RunnerTest, TheStickIsHeldFromItsTimeAndReplacedByTheNextOne) {
    run("{\"at\": 0.5, \"stick\": [1, -0.5]}\n{\"at\": 1, \"stick\": [0, 0]}\n", 1.5);
    const auto& stick = probe().stick;
    // 1.5 s make 90 frames. The first stick covers frames 31 to 60, indices 30 to 59, though its
    // event fires just once; the checks below sit on both edges of that span.
    ASSERT_EQ(stick.size(), 90u);
    EXPECT_EQ(stick[29], host::vec2(0, 0));
    EXPECT_EQ(stick[30], host::vec2(1, -0.5f));
    EXPECT_EQ(stick[59], host::vec2(1, -0.5f));
    EXPECT_EQ(stick[60], host::vec2(0, 0));
}

TEST_F(RunnerTest, DumpsPrintTheStateWithTheirLabelAndTheFinalStateComesLast) {
    const auto lines =
        run("{\"at\": 0.25, \"dump\": \"first\"}\n"
            "{\"at\": 0.25, \"set\": {\"cash\": 9}}\n"
            "{\"at\": 0.25, \"dump\": \"second\"}\n"
            "{\"at\": 3, \"dump\": \"after the end\"}\n",
            1, true);
    // Two dumps and the final state. The dump at 3 s lies beyond the 1 s run and is dropped, not
    // printed early at the end.
    ASSERT_EQ(lines.size(), 3u);
    // This works because Json keeps keys in the order they were printed; sorted by name, "frames"
    // would come before "label".
    EXPECT_EQ(lines[0].begin().key(), "label");
    EXPECT_EQ(lines[0]["label"], "first");
    EXPECT_EQ(lines[0]["time"], 0.25);
    EXPECT_EQ(lines[0]["frames"], 15);
    EXPECT_EQ(lines[0]["registry"]["cash"], fake::SaveLoader::kLoadedCash);
    // Same time, file order: the set came between the two dumps.
    EXPECT_EQ(lines[1]["label"], "second");
    EXPECT_EQ(lines[1]["registry"]["cash"], 9);
    // The missing label is what tells the final state from a dump.
    EXPECT_FALSE(lines[2].contains("label"));
    EXPECT_EQ(lines[2]["time"], 1.0);
    EXPECT_EQ(lines[2]["machines"].size(), 2u);
}

TEST_F(RunnerTest, QuitEndsTheRunThereThroughTheQuitPath) {
    const auto lines =
        run("{\"at\": 0.5, \"quit\": true}\n"
            "{\"at\": 0.5, \"dump\": \"too late\"}\n",
            10, true);
    // 0.5 s is 30 frames. The dump has the same time but stands after the quit in the file, so it
    // is never played, and the single line left is the final state.
    EXPECT_EQ(host->frame(), 30u);
    EXPECT_TRUE(probe().quitSeen);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["time"], 0.5);
}

TEST_F(RunnerTest, ASignalStopsTheRunAtTheEndOfTheFrameAndStillQuitsAndPrints) {
    host::Json scene = fake::gymScene();
    // Added to the scene's JSON before loading, so the component starts with the rest of the
    // scene.
    scene["nodes"][0]["children"].push_back(
        R"({"name": "Alarm", "components": [{"type": "FakeInterrupter"}]})"_json);
    load(scene);
    int stoppedBy = 0;
    {
        // Has to live for the whole run. The inner block ends it before the checks, so they run
        // with the signal handling no longer held by this object.
        const app::StopSignal stop;
        // run returns the number of the signal that stopped it.
        stoppedBy = runner->run(600, true);
    }
    EXPECT_EQ(stoppedBy, SIGTERM);
    EXPECT_EQ(host->frame(), Interrupter::kFrame);
    EXPECT_TRUE(probe().quitSeen);
    // Parsing the whole output at once also proves that just one state was printed, since a second
    // document would make parse throw.
    EXPECT_EQ(Json::parse(out.str())["frames"], Interrupter::kFrame);
}

/// A floor with a wall across the way from the avatar to a bench behind it.
host::Json walledGym() {
    // The wall covers x from -4 to 4 and z from -0.5 to 0.5, and the floor reaches 10 each way,
    // which leaves 6 units of floor to pass at either end. Avatar and bench stand at z -4 and 4,
    // so the straight line between them is blocked.
    return host::Json::parse(R"({"nodes": [{"name": "Gym", "children": [
        {"name": "Floor", "position": [0, -0.5, 0],
         "components": [{"type": "Collider", "size": [20, 1, 20]}, {"type": "NavWalkable"}]},
        {"name": "Wall", "position": [0, 1, 0],
         "components": [{"type": "Collider", "size": [8, 2, 1]}, {"type": "NavObstacle"}]},
        {"name": "Bench", "position": [0.5, 0, 4]},
        {"name": "Avatar", "tag": "Player", "position": [0, 0, -4], "components": [{"type": "FakePlayer"}]},
        {"name": "Pad", "tag": "Joystick", "components": [{"type": "Joystick"}]}
    ]}]})");
}

// Leaves out height, so a target whose origin sits higher or lower than the avatar's doesn't count
// as farther away.
float flatDistance(host::vec3 a, host::vec3 b) {
    return glm::length(host::vec2(a.x - b.x, a.z - b.z));
}

TEST_F(RunnerTest, WalkToGoesAroundTheWallAndStopsAtTheTarget) {
    load(walledGym());
    run(R"({"at": 0.2, "walkTo": "Gym/Bench"})", 10);
    const host::vec3 bench = host->scene().findPath("Gym/Bench")->position();
    EXPECT_LE(flatDistance(player().node().position(), bench), app::PathWalker::kArrivalDistance);
    // Checks the whole path, as the end position alone would look the same after a walk straight
    // through. The bounds are the wall's own, without the avatar's width.
    for (const host::vec3& p : player().trail)
        ASSERT_FALSE(std::abs(p.x) < 4 && std::abs(p.z) < 0.5f)
            << "walked through the wall at " << p.x << ", " << p.z;
    const auto* pad = host->scene().findWithTag("Joystick")->getComponent<host::Joystick>();
    EXPECT_EQ(pad->horizontal(), 0);
    EXPECT_EQ(pad->vertical(), 0);
    // Giving up is reported in the log, so an empty log shows that the walk ended by arriving.
    EXPECT_EQ(host->log().lines().size(), 0u);
}

TEST_F(RunnerTest, AWalkThatCannotProgressGivesUpAndCentresTheStick) {
    load(walledGym());
    // The stick still pushes but the avatar stays put, so the walker has to notice the lack of
    // progress within the 5 s run.
    player().speed = 0;
    run(R"({"at": 0, "walkTo": "Gym/Bench"})", 5);
    const auto* pad = host->scene().findWithTag("Joystick")->getComponent<host::Joystick>();
    EXPECT_EQ(pad->horizontal(), 0);
    EXPECT_EQ(pad->vertical(), 0);
    // Exactly one line: the walk ends when it gives up, so the warning isn't repeated in later
    // frames.
    ASSERT_EQ(host->log().lines().size(), 1u);
    EXPECT_NE(host->log().lines()[0].text.find("walkTo Gym/Bench: the avatar is stuck"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(RunnerTest, TapClicksAShownEnabledButtonAndOnlyWarnsOtherwise) {
    const std::string script =
        "{\"at\": 0.1, \"tap\": \"row:speed\"}\n"
        "{\"at\": 0.2, \"tap\": \"row:cashier\"}\n";
    struct Case {
        bool menuShown;
        int speedBought;
        // A null pointer means that no warning is expected for the speed row.
        const char* speedWarning;
    };
    // The menu holds both rows. Hidden, it blocks both taps; shown, it lets the speed tap through,
    // while the cashier's button stays disabled.
    for (const Case c : {Case{false, 0, "test.jsonl:1: tap row:speed: the button is hidden; nothing happens"},
                         Case{true, 1, nullptr}}) {
        SCOPED_TRACE(c.menuShown);
        host::Json scene = fake::gymScene();
        for (host::Json& node : scene["nodes"][0]["children"])
            if (node["name"] == "Hud") node["children"][0]["active"] = c.menuShown;
        load(scene);
        // The stream outlives load, so text from the previous case is cleared here.
        out.str("");
        run(script, 0.5);
        auto row = [&](const char* path) {
            // findPath also reaches rows under the hidden menu; the first case relies on that.
            return host->scene().findPath(path)->getComponent<fake::Row>()->bought;
        };
        EXPECT_EQ(row("Gym/Hud/Menu/Speed"), c.speedBought);
        EXPECT_EQ(row("Gym/Hud/Menu/Cashier"), 0) << "its button is disabled";
        if (c.speedWarning) {
            EXPECT_EQ(host->log().count(c.speedWarning), 1);
        }
        // With the menu hidden the cashier's button is both hidden and disabled, and the warning
        // names the hiding.
        EXPECT_EQ(host->log().count(
                      c.menuShown ? "test.jsonl:2: tap row:cashier: the button is disabled; nothing happens"
                                  : "test.jsonl:2: tap row:cashier: the button is hidden; nothing happens"),
                  1);
    }
}

}  // namespace
