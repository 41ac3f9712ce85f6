// A run recorded with --record and played again with --replay: the same state to the byte, the
// first frame where a replay departs, and recordings the game refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/ChildRun.h"
#include "app/record/Recording.h"
#include "support/TempDir.h"

namespace {

std::string data(const std::string& name) {
    return std::string(PLATEHOUSE_TEST_DATA) + "/" + name;
}

std::vector<std::string> lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

void write(const std::string& path, const std::vector<std::string>& lines) {
    std::ofstream out(path);
    for (const std::string& line : lines) out << line << '\n';
}

/// The last line a run printed: its final state.
std::string lastLine(const std::string& out) {
    const size_t start = out.rfind('\n', out.size() - 2);
    return out.substr(start == std::string::npos ? 0 : start + 1);
}

}  // namespace

TEST(Recording, AnIdleMinuteIsAHandfulOfLinesAndReplaysToTheSameState) {
    TempDir dir;
    const std::string rec = dir.file("idle.jsonl");
    const ChildResult made =
        runPlatehouse({"--headless", "--fresh", "--seconds", "60", "--state-json", "--record", rec});
    ASSERT_EQ(made.status, 0) << made.err;
    // The version, the start, the first frame, a check every 5 s and the end: the frames that
    // repeat the one before them take no line.
    EXPECT_EQ(lines(rec).size(), 3u + 12u + 1u);
    const ChildResult replayed = runPlatehouse({"--headless", "--replay", rec, "--state-json"});
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(replayed.out, made.out);
}

TEST(Recording, RecordedAutopilotAndWelcomeBackRunsReplayTheSameAndLeaveThePlayersSaveAlone) {
    // A save with the gym bought and cash for the cashier: the autopilot walks, serves and taps
    // the upgrade menu's buttons.
    TempDir dir;
    const std::string save = dir.file("save.db"), rec = dir.file("autopilot.jsonl");
    ASSERT_EQ(runPlatehouse({"--headless", "--save", save, "--seconds", "0.1", "--script",
                             data("render_autopilot_shop.jsonl")})
                  .status,
              0);
    const ChildResult made = runPlatehouse(
        {"--headless", "--save", save, "--autopilot", "--seconds", "30", "--state-json", "--record", rec});
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_NE(made.out.find("\"cashier\":true"), std::string::npos) << "the autopilot tapped the menu";

    // Ten minutes later the gym, with its cashier, catches up on the time away; that run is
    // recorded too, with its clock and its frame length.
    const std::string welcome = dir.file("welcome.jsonl");
    const std::string later = std::to_string(std::time(nullptr) + 600);
    const ChildResult back = runPlatehouse({"--headless", "--save", save, "--now", later, "--frame-time",
                                            "0.1", "--seconds", "5", "--state-json", "--record", welcome});
    ASSERT_EQ(back.status, 0) << back.err;
    ASSERT_NE(back.out.find("\"welcomeBack\":{\"awaySeconds\":"), std::string::npos) << back.out;
    ASSERT_EQ(back.out.find("\"simulatedSeconds\":0,"), std::string::npos) << back.out;

    // The save has moved on; each replay starts from the one its run started from.
    const auto after = std::filesystem::last_write_time(save);
    const ChildResult replayed = runPlatehouse({"--headless", "--replay", rec, "--state-json"});
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(replayed.out, made.out);
    const ChildResult welcomed = runPlatehouse({"--headless", "--replay", welcome, "--state-json"});
    ASSERT_EQ(welcomed.status, 0) << welcomed.err;
    EXPECT_EQ(welcomed.out, back.out);
    EXPECT_EQ(std::filesystem::last_write_time(save), after) << "a replay never writes the player's save";

    // Recording the replay records the same frames: the input reached the game the same way.
    const std::string again = dir.file("again.jsonl");
    ASSERT_EQ(runPlatehouse({"--headless", "--replay", rec, "--record", again}).status, 0);
    std::vector<std::string> first = lines(rec), second = lines(again);
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 2; i < first.size(); ++i) EXPECT_EQ(first[i], second[i]) << "line " << i + 1;
}

TEST(Recording, AReplayThatDepartsNamesTheFirstCheckedFrameThatDiffers) {
    TempDir dir;
    const std::string rec = dir.file("round.jsonl");
    const ChildResult made = runPlatehouse({"--headless", "--fresh", "--seconds", "12", "--state-json",
                                            "--script", data("gym_first_round.jsonl"), "--record", rec});
    ASSERT_EQ(made.status, 0) << made.err;

    // The stick pushed elsewhere at frame 400 (6.7 s): the checks of 5 s match, those of 10 s not.
    std::vector<std::string> file = lines(rec);
    auto line = std::find_if(file.begin(), file.end(), [](const std::string& l) {
        return l.rfind("{\"frame\":", 0) == 0 && std::stoul(l.substr(9)) >= 400;
    });
    ASSERT_NE(line, file.end());
    const std::string pushed = R"({"frame":400,"stick":[1,0]})";
    if (std::stoul(line->substr(9)) == 400)
        *line = pushed;
    else
        file.insert(line, pushed);
    const std::string changed = dir.file("changed.jsonl");
    write(changed, file);
    size_t check = 0;
    for (size_t i = 0; i < file.size() && !check; ++i)
        if (file[i].rfind("{\"check\":600,", 0) == 0) check = i + 1;
    ASSERT_GT(check, 0u);

    const ChildResult replayed = runPlatehouse({"--headless", "--replay", changed, "--state-json"});
    EXPECT_EQ(replayed.status, 4);
    EXPECT_NE(replayed.err.find(changed + ":" + std::to_string(check) +
                                ": the replay departs from the recording at frame 600 (10 s of play): "),
              std::string::npos)
        << replayed.err;
    EXPECT_NE(replayed.err.find("player"), std::string::npos);
    EXPECT_NE(replayed.err.find("the state last matched after frame 300"), std::string::npos);
    EXPECT_EQ(replayed.err.find("departs"), replayed.err.rfind("departs")) << "told once: " << replayed.err;
    EXPECT_NE(lastLine(replayed.out), lastLine(made.out));
}

TEST(Recording, ADamagedOrTruncatedRecordingIsRefusedWithItsFileAndLine) {
    const std::string version = R"({"platehouse":"recording","version":1})";
    const std::string start =
        R"({"start":{"seed":1,"scene":null,"sceneChecksum":"0","screen":[1080,1920],"frameTime":0.02,"now":0,"catchUp":0,"madeIn":"headless","save":[],"presets":[],"log":[]}})";
    const std::string frame = R"({"frame":1,"dt":0.02,"stick":[0,0]})";
    const std::string end = R"({"end":3,"state":{"time":"0"}})";
    const struct {
        std::vector<std::string> lines;
        std::string where;
        std::string message;
    } cases[] = {
        {{}, ":1", "empty"},
        {{R"({"seed": 1})"}, ":1", "not a recording"},
        {{R"({"platehouse":"recording","version":7})"}, ":1", "version 7"},
        {{version, start, frame}, ":3", "stops before its end line"},
        {{version, start, frame, R"({"frame":2,"dt":0.0)"}, ":4", "not valid JSON"},
        {{version, start, R"({"frame":2,"dt":0.02})", end}, ":3", "frame 1 first"},
        {{version, start, R"({"frame":1})", end}, ":3", "\"dt\""},
        {{version, start, frame, R"({"frame":1,"stick":[0,1]})", end}, ":4", "out of order"},
        {{version, start, R"({"frame":1,"dt":0.02,"stick":[2,0]})", end}, ":3", "from -1 to 1"},
        {{version, start, R"({"frame":1,"dt":0.02,"fingers":[[0,1]]})", end}, ":3", "[id, x, y]"},
        {{version, start, R"({"frame":1,"dt":0.02,"events":[{"tap":"x"}]})", end}, ":3", "unknown event"},
        {{version, start, frame, R"({"frame":2,"jump":true})", end}, ":4", "unknown key \"jump\""},
        {{version, start, frame, R"({"check":5,"state":{}})", end}, ":4", "\"state\""},
        {{version, start, frame, end, frame}, ":5", "after the end line"},
        {{version, R"({"start":{"seed":1}})", frame, end}, ":2", "missing \"scene\""},
        // Nothing the lines before can mean: checks come every 5 s of play, so an end of 2^64 - 1
        // frames (a replay of a million years) or a frame far past the last line is damage.
        {{version, start, frame, R"({"end":18446744073709551615,"state":{"time":"0"}})"}, ":4", "beyond"},
        {{version, start, frame, R"({"check":18446744073709551615,"state":{"time":"0"}})", end},
         ":4",
         "beyond"},
        {{version, start, frame, R"({"frame":1000000000,"stick":[0,1]})", end}, ":4", "beyond"},
        // A clock of +-2^63 and a catch-up longer than a welcome back plays.
        {{version, std::string(start).replace(start.find("\"now\":0"), 7, "\"now\":9223372036854775807"),
          frame, end},
         ":2",
         "\"now\""},
        {{version, std::string(start).replace(start.find("\"now\":0"), 7, "\"now\":-9223372036854775808"),
          frame, end},
         ":2",
         "\"now\""},
        {{version, std::string(start).replace(start.find("\"catchUp\":0"), 11, "\"catchUp\":99999999999"),
          frame, end},
         ":2",
         "\"catchUp\""},
        {{version, start, frame, end, R"({"newGame":true})"}, ":5", "stops before its end line"},
    };
    for (const auto& c : cases) {
        std::stringstream in;
        for (const std::string& line : c.lines) in << line << '\n';
        try {
            app::Recording::parse(in, "rec.jsonl");
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const app::RecordingError& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind("rec.jsonl" + c.where + ": ", 0), 0u) << what;
            EXPECT_NE(what.find(c.message), std::string::npos) << what;
        }
    }

    // From the command line: one message naming the file and line, status 2, before any frame.
    TempDir dir;
    const std::string cut = dir.file("cut.jsonl");
    write(cut, {version, start, frame});
    const ChildResult r = runPlatehouse({"--headless", "--replay", cut, "--state-json"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("platehouse: " + cut + ":3: ", 0), 0u) << r.err;
    EXPECT_EQ(runPlatehouse({"--headless", "--replay", dir.file("none.jsonl")}).status, 2);
    EXPECT_EQ(
        runPlatehouse({"--headless", "--replay", cut, "--script", data("gym_first_round.jsonl")}).status, 2)
        << "a replay plays its own input";
    EXPECT_EQ(
        runPlatehouse({"--headless", "--fresh", "--record", dir.file("no/such/folder/rec.jsonl")}).status, 2)
        << "a recording that cannot be written is refused before the run";
    // A clock the welcome back would overflow on is refused as bad input, not played to a departure.
    const std::string farClock = dir.file("clock.jsonl");
    write(farClock,
          {version, std::string(start).replace(start.find("\"now\":0"), 7, "\"now\":-9223372036854775808"),
           frame, end});
    const ChildResult clock = runPlatehouse({"--headless", "--replay", farClock});
    EXPECT_EQ(clock.status, 2) << clock.err;
    EXPECT_NE(clock.err.find(farClock + ":2: \"now\""), std::string::npos) << clock.err;
}

TEST(Recording, AReplayPrintsTheLabelledDumpsOfTheRecordedRunAndWritesNoSaveAnywhere) {
    TempDir dir;
    const std::string rec = dir.file("round.jsonl");
    const ChildResult made = runPlatehouse({"--headless", "--fresh", "--seconds", "15", "--state-json",
                                            "--script", data("gym_first_round.jsonl"), "--record", rec});
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_NE(made.out.find("{\"label\":\"loaded\""), std::string::npos) << made.out;
    // The default save folder is where a replay would write if it wrote a save at all.
    const std::filesystem::path dataHome = dir.path() / "data";
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    const ChildResult replayed = runPlatehouse({"--headless", "--replay", rec, "--state-json"});
    unsetenv("XDG_DATA_HOME");
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(replayed.out, made.out) << "the dump and the final state, to the byte";
    EXPECT_FALSE(std::filesystem::exists(dataHome)) << "no save, last-good copy or analytics";
}

TEST(Recording, ARunThatFailsBeforeItsFirstFrameLeavesTheRecordingAndReportAsTheyWere) {
    TempDir dir;
    const std::string rec = dir.file("old.jsonl"), report = dir.file("old-report.json");
    write(rec, {"the recording of another day"});
    write(report, {"the report of another day"});
    const ChildResult r = runPlatehouse({"--headless", "--fresh", "--record", rec, "--report", report,
                                         "--script", dir.file("no-such-script.jsonl")});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(lines(rec), std::vector<std::string>{"the recording of another day"});
    EXPECT_EQ(lines(report), std::vector<std::string>{"the report of another day"});
    // Nothing is left beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}
