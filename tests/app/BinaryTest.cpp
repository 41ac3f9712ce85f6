// The built binary as a shell runs it: its output streams and exit status.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "ChildRun.h"
#include "app/run/StateDump.h"

namespace {

using Json = app::StateDump::Json;

std::string data(const std::string& name) {
    return std::string(PLATEHOUSE_TEST_DATA) + "/" + name;
}

// Each line goes to the parser as its own document, so text on stdout that is not JSON reaches it
// too. The newline that ends the text adds no entry, and empty text gives an empty list.
std::vector<Json> jsonLines(const std::string& text) {
    std::vector<Json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
    return lines;
}

TEST(Binary, AFiveSecondRunOfTheDefaultScenePrintsItsStateAndExits0) {
    const ChildResult r = runPlatehouse({"--headless", "--seconds", "5", "--state-json", "--fresh"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = jsonLines(r.out);
    // With no script to print labelled dumps, the state at the end is the only line.
    ASSERT_EQ(lines.size(), 1u) << r.out;
    EXPECT_EQ(lines[0]["time"], 5.0);
    // 300 frames over 5 s is 60 frames to each second of game time.
    EXPECT_EQ(lines[0]["frames"], 300);
    for (const char* section : {"registry", "player", "equipments", "vendingMachines", "areaUnlockers",
                                "customers", "trainers", "log"})
        EXPECT_TRUE(lines[0].contains(section)) << section;
}

TEST(Binary, TheSameSeedAndScriptGiveTheSameStateTwice) {
    const std::vector<std::string> args{"--headless",
                                        "--fresh",
                                        "--seed",
                                        "5",
                                        "--seconds",
                                        "25",
                                        "--state-json",
                                        "--script",
                                        data("gym_first_customer.jsonl")};
    const ChildResult first = runPlatehouse(args);
    const ChildResult second = runPlatehouse(args);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(second.status, 0) << second.err;
    // The raw text is compared, not chosen fields, so a dump may hold nothing that varies between
    // processes, such as a clock reading or an address.
    EXPECT_EQ(first.out, second.out);
}

TEST(Binary, ABadScenePrintsOneErrorLineAndExits2) {
    const ChildResult r = runPlatehouse({"--headless", "--fresh", "--scene", data("app_dangling.json")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // Counting newlines checks both that the message is a single line and that it is terminated.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("no node is at @Gym/Avatar"), std::string::npos) << r.err;
}

TEST(Binary, StoppingSignalsEndTheRunThroughTheQuitPathWithStatus128PlusTheSignal) {
    // The process id keeps test processes running side by side out of each other's folders.
    const auto folder =
        std::filesystem::temp_directory_path() / ("platehouse-binary-" + std::to_string(::getpid()));
    const std::string save = (folder / "save.db").string();
    for (int signal : {SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signal));
        // Each signal starts without a save. Otherwise the one left by the SIGTERM round would
        // still hold 321 and satisfy the last check even if SIGHUP saved nothing.
        std::filesystem::remove_all(folder);
        // Long enough that only the signal ends it, and far from the first autosave.
        const ChildResult r =
            runPlatehouse({"--headless", "--save", save, "--seconds", "1000000", "--state-json", "--script",
                           data("app_started.jsonl"), "--scene", data("app_saved_gym.json")},
                          signal);
        // A second run on the same save and scene, without the script, reads back what the first
        // one stored; 0.1 s is enough for it to load and print one dump.
        const ChildResult next = runPlatehouse({"--headless", "--save", save, "--seconds", "0.1",
                                                "--state-json", "--scene", data("app_saved_gym.json")});
        // runProgram gives -1 for a child killed by a signal, so this status means the child
        // exited by itself: SIGTERM is 15 and gives 143, SIGHUP is 1 and gives 129.
        EXPECT_EQ(r.status, 128 + signal) << r.err;
        const auto lines = jsonLines(r.out);
        // The first line is the script's labelled dump, whose newline makes runProgram send the
        // signal; the second is the unlabelled dump at the end of the run. The count is asserted
        // because both are indexed below.
        ASSERT_EQ(lines.size(), 2u) << r.out;
        EXPECT_EQ(lines[0]["label"], "started");
        EXPECT_FALSE(lines[1].contains("label"));
        // Equal counts are allowed, since the signal may arrive before another frame is played.
        EXPECT_GE(lines[1]["frames"], lines[0]["frames"]);
        // The quit path saved the game as it stood when the signal came.
        ASSERT_EQ(next.status, 0) << next.err;
        EXPECT_EQ(jsonLines(next.out).at(0)["registry"]["cashAmount"], 321);
    }
    std::filesystem::remove_all(folder);
}

TEST(Binary, AReaderOfStandardOutputThatGoesAwayLeavesTheGameSavedWithStatus3) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("platehouse-binary-pipe-" + std::to_string(::getpid()));
    const std::string save = (folder / "save.db").string();
    std::filesystem::remove_all(folder);
    // As `platehouse ... | head -n 0`: the first dump already meets a closed pipe, and the game plays
    // on to its end and its save.
    const ChildResult r =
        runPlatehouse({"--headless", "--save", save, "--seconds", "30", "--state-json", "--script",
                       data("app_started.jsonl"), "--scene", data("app_saved_gym.json")},
                      0, true);
    // Only the first child had its stdout closed; this one prints normally, so its dump can show
    // what was saved.
    const ChildResult next = runPlatehouse({"--headless", "--save", save, "--seconds", "0.1", "--state-json",
                                            "--scene", data("app_saved_gym.json")});
    // Removed before the checks, so that a failing assertion leaves no folder behind.
    std::filesystem::remove_all(folder);
    EXPECT_EQ(r.status, 3) << r.err;
    // Only stdout was closed, so the message can still arrive on stderr.
    EXPECT_NE(r.err.find("platehouse: cannot write to standard output"), std::string::npos) << r.err;
    ASSERT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(jsonLines(next.out).at(0)["registry"]["cashAmount"], 321);
}

}  // namespace

TEST(Binary, VersionAndHelpExit0AndTheHelpNamesTheKeysTheStatusesAndTheFiles) {
    const ChildResult version = runPlatehouse({"--version"});
    EXPECT_EQ(version.status, 0);
    // The version macro is a string literal, joined to its neighbours at compile time, so the
    // whole output must match exactly.
    EXPECT_EQ(version.out, "platehouse " PLATEHOUSE_VERSION "\n");
    const ChildResult help = runPlatehouse({"--help"});
    EXPECT_EQ(help.status, 0);
    // Only these substrings are looked for, so the help can be reworded as long as each of them
    // stays.
    for (const char* named :
         {"WASD", "Esc", "F11", "gamepad", "Exit status", "128 + the signal", "save.db", "settings.json",
          "platehouse.log", "window.json", "analytics.jsonl", "PLATEHOUSE_ASSETS"})
        EXPECT_NE(help.out.find(named), std::string::npos) << named;
}

// The same 3 s game runs at both levels. Finding the line in the debug run shows that a customer
// does arrive in that time, so its absence from the quiet run is down to the log level.
TEST(Binary, ACustomersArrivalIsADebugLineShownOnlyWhenAskedFor) {
    const std::vector<std::string> run{"--headless", "--fresh", "--seconds", "3"};
    const ChildResult quiet = runPlatehouse(run);
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err.find("spawned"), std::string::npos) << quiet.err;
    auto debug = run;
    debug.insert(debug.end(), {"--log-level", "debug"});
    const ChildResult told = runPlatehouse(debug);
    ASSERT_EQ(told.status, 0) << told.err;
    EXPECT_NE(told.err.find("[debug] spawned"), std::string::npos) << told.err;
    // Copied from the plain arguments, not from the debug ones, so the unknown level is the only
    // one given.
    auto bad = run;
    bad.insert(bad.end(), {"--log-level", "loud"});
    EXPECT_EQ(runPlatehouse(bad).status, 2);
}

TEST(Binary, ASaveInAFolderNotThereYetSaysItMakesIt) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("platehouse-newfolder-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    // Both the folder and slots inside it are missing, so two levels have to be made.
    const std::string save = (folder / "slots/save.db").string();
    const ChildResult r = runPlatehouse({"--headless", "--save", save, "--seconds", "0.1"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The message names the folder that holds the save, not the save file itself.
    EXPECT_NE(r.err.find((folder / "slots").string() + " does not exist yet; making it for the save"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(std::filesystem::exists(save));
    std::filesystem::remove_all(folder);
}
