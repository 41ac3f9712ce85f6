// `platehouse` from its command line: what it refuses, and a whole run from flags to exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/App.h"
#include "app/run/StateDump.h"
#include "host/save/SaveStore.h"
#include "support/SmallDisk.h"

namespace {

using Json = app::StateDump::Json;

// What a run of the game inside the test process leaves to check: its exit status and the full
// text of both output streams. The tests build a list of flags, run it through `runApp` and
// compare the three. Status 2 means refused before the first frame, 3 means the run went ahead but
// something could not be written. Tests that need their own files put them in a temporary folder
// named with the process id, so test processes running side by side keep apart, and remove it
// themselves; an ASSERT that fails before that leaves the folder behind.
struct Result {
    int status;
    std::string out;
    std::string err;
};

// Callers list only the flags; the program name goes in front as argv[0]. `main` gets string
// streams in place of the real ones, so both outputs can be compared afterwards.
Result runApp(std::vector<std::string> args) {
    args.insert(args.begin(), "platehouse");
    std::vector<const char*> argv;
    // The pointers point into the strings of `args`, so `args` must not grow or change between
    // here and the end of `main`.
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    const int status = app::App::main(static_cast<int>(argv.size()), argv.data(), out, err);
    return {status, out.str(), err.str()};
}

// The slash is added here, so `name` is given without one in front.
std::string data(const std::string& name) {
    return std::string(PLATEHOUSE_TEST_DATA) + "/" + name;
}

// Each flag is searched for anywhere in the text, so the help may be reworded or laid out anew
// without touching this test. A new flag is checked only once it is added to the list.
TEST(App, HelpListsEveryFlag) {
    const Result r = runApp({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* flag :
         {"--scene", "--assets", "--headless", "--seconds", "--seed", "--state-json", "--save", "--fresh",
          "--script", "--frame-time", "--autopilot", "--report", "--record", "--replay"})
        EXPECT_NE(r.out.find(flag), std::string::npos) << flag;
}

// `message` is a piece that must occur somewhere in the error text, mostly the flag at fault, so
// the user can tell which of several arguments was refused. The report path in a folder that does
// not exist belongs here and not with status 3: it is found out before the run, while a full disk
// shows only on writing.
TEST(App, RefusesABadCommandLineWithStatus2) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"stray"}, "stray"},
        {{"--seconds", "soon"}, "--seconds"},
        {{"--seconds", "-1"}, "--seconds"},
        {{"--seconds", "nan"}, "--seconds"},
        {{"--seconds", "1e300"}, "--seconds"},
        {{"--frame-time", "0"}, "--frame-time"},
        {{"--frame-time", "-0.04"}, "--frame-time"},
        {{"--frame-time", "inf"}, "--frame-time"},
        {{"--frame-time", "2"}, "--frame-time"},
        // Longer than the ten physics steps the engine plays in a frame.
        {{"--frame-time", "0.21"}, "--frame-time"},
        {{"--frame-time", "1"}, "--frame-time"},
        {{"--frame-time", "1/60"}, "--frame-time"},
        {{"--seed", "-3"}, "--seed"},
        {{"--seed", "99999999999999999999999"}, "--seed"},
        {{"--fresh", "--save", "/tmp/save.db"}, "--save excludes --fresh"},
        {{"--assets", "/nonexistent/assets"}, "/nonexistent/assets"},
        {{"--autopilot", "--script", "/tmp/input.jsonl"}, "--script excludes --autopilot"},
        {{"--report", "/nonexistent/folder/report.json", "--fresh", "--headless"},
         "/nonexistent/folder/report.json"},
        // An empty value is refused, not taken for "not given".
        {{"--save", ""}, "--save"},
        {{"--scene", "", "--fresh"}, "--scene"},
        {{"--script", "", "--fresh"}, "--script"},
        {{"--report", "", "--fresh"}, "--report"},
        {{"--assets", ""}, "--assets"},
        {{"--screenshot", ""}, "--screenshot"},
    };
    // Several cases share their first argument, so a failed message check prints the error text
    // too, which tells them apart.
    for (const auto& c : cases) {
        const Result r = runApp(c.args);
        EXPECT_EQ(r.status, 2) << c.args[0];
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args[0] << " gave: " << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// A scene whose reference leads nowhere and a script that sets an unknown field are both found on
// loading. With `--state-json` a run that started would have printed its state, so an empty output
// shows that none did. `rfind(text, 0) == 0` looks at position 0 only and so means "starts with".
TEST(App, RefusesABadSceneOrScriptBeforeTheFirstFrame) {
    const Result scene =
        runApp({"--headless", "--fresh", "--state-json", "--scene", data("app_dangling.json")});
    EXPECT_EQ(scene.status, 2);
    // The loader's one message, naming the file, the JSON path and what was expected there.
    EXPECT_EQ(
        scene.err.rfind(
            "platehouse: " + data("app_dangling.json") + ": at /nodes/0/children/1/components/0/follow: ", 0),
        0u)
        << scene.err;
    // The newline is part of the searched text, so the message must end right after the path of
    // the missing node.
    EXPECT_NE(scene.err.find("no node is at @Gym/Avatar\n"), std::string::npos) << scene.err;
    // One newline in all: a single message, with no second error following from the first.
    EXPECT_EQ(std::count(scene.err.begin(), scene.err.end(), '\n'), 1);
    EXPECT_EQ(scene.out, "");

    // The scene is a good one here, so the refusal can only come from the script. The 3 after the
    // file name is the script's line: the lines before it are not acted on either.
    const Result script = runApp({"--headless", "--fresh", "--state-json", "--scene",
                                  data("app_saved_gym.json"), "--script", data("app_bad_set.jsonl")});
    EXPECT_EQ(script.status, 2);
    EXPECT_NE(
        script.err.find(data("app_bad_set.jsonl") + ":3: at /set/noSuchField: GlobalVariables has no field"),
        std::string::npos)
        << script.err;
    // Nothing ran: not even the time-0 dump.
    EXPECT_EQ(script.out, "");
}

// Every case must give status 2, one line of error that starts with the file and the place in it,
// and no output. The expected text is a prefix, so a message may stop short where the rest depends
// on the scene.
TEST(App, RefusesHostileFilesWithStatus2AndTheFileAndPlace) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("platehouse-app-hostile-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "a-folder");
    const std::string dirPath = (folder / "a-folder").string();
    // Writes `text` and returns the full path. The stream is a temporary that closes at the end of
    // its statement, so the file is complete before a run opens it.
    auto file = [&](const std::string& name, const std::string& text) {
        std::ofstream(folder / name) << text;
        return (folder / name).string();
    };
    // These three nodes are the least a scene needs here; each of the `no-…` scenes below leaves
    // out one of them and expects the message that names it.
    const std::string registry = R"({"name": "State", "components": [{"type": "GlobalVariables"}]})";
    const std::string saver = R"({"name": "Saver", "components": [{"type": "SaveManager"}]})";
    const std::string player =
        R"({"name": "Player", "tag": "Player", "components": [{"type": "PlayerController"}]})";
    // Joins the nodes with commas into one `nodes` array. Their order counts, because the error
    // messages give a node by its index: the third one is `/nodes/2`.
    auto scene = [&](const std::string& name, const std::vector<std::string>& nodes) {
        std::string text;
        for (const std::string& n : nodes) text += (text.empty() ? "" : ", ") + n;
        return file(name, R"({"nodes": [)" + text + "]}");
    };
    const std::string noRegistry = scene("no-registry.json", {saver, player});
    const std::string noPlayer = scene("no-player.json", {registry, saver});
    const std::string noSaver = scene("no-saver.json", {registry, player});
    // 1e400 is valid JSON but above the largest double, about 1.8e308. Columns count from 1 and
    // point at the number's first character: 39 in this text, 8 in the script below. Changing the
    // text before the number moves the expected column.
    const std::string huge = file("huge.json", R"({"nodes": [{"name": "A", "position": [1e400, 0, 0]}]})");
    const std::string script = file("huge.jsonl", R"({"at": 1e400, "quit": true})");
    // 2147483647 still fits a 32-bit int, so it is the field's own range, 1 to 10, that has to
    // refuse it.
    const std::string level =
        file("level.jsonl", R"({"at": 0, "set": {"playerWalkSpeedLevel": 2147483647}})");
    // A complete scene but for its `cashValue`. The registry node comes third, hence
    // `/nodes/2/components/0/cashValue` in the messages. The value is part of the file name, so
    // the scenes do not overwrite each other.
    auto worth = [&](const std::string& value) {
        return scene("worth" + value + ".json",
                     {saver, player,
                      R"({"name": "State", "components": [{"type": "GlobalVariables", "cashValue": )" +
                          value + "}]}"});
    };
    // One value far below the range of 1 to 1000000, one just under its lower end and one far
    // above it.
    const std::string negative = worth("-1000"), zero = worth("0"), top = worth("2147483647");
    const std::string area = file("area.jsonl", R"({"at": 0, "set": {"area": 99}})");
    // Meant for time 3, yet it must be refused before the run starts, like the entries at time 0:
    // the script is checked whole, not entry by entry as each falls due.
    const std::string trainer = file("trainer.jsonl", R"({"at": 3, "set": {"trainer": 99}})");
    const std::string unlocks = file("unlocks.jsonl", R"({"at": 0, "set": {"equipmentUnlocks": [true]}})");
    // 11 is one above the highest level, 10. The scene file is held to the same range as a
    // script's `set`.
    const std::string levelled = scene(
        "levelled.json",
        {saver, player,
         R"({"name": "State", "components": [{"type": "GlobalVariables", "playerMaxPlatesLevel": 11}]})"});
    const struct {
        std::vector<std::string> args;
        // An owned string, not a `const char*` as in the table above: most of these messages are
        // joined from paths, and a pointer into such a temporary would dangle once the table is
        // built.
        std::string message;
    } cases[] = {
        {{"--scene", noRegistry}, noRegistry + ": the scene has no GlobalVariables (the state registry)"},
        {{"--scene", noPlayer}, noPlayer + ": the scene has no PlayerController (the player)"},
        {{"--scene", noSaver}, noSaver + ": the scene has no SaveManager (the save manager)"},
        {{"--scene", dirPath}, dirPath + ": is a directory, not a file"},
        {{"--script", dirPath}, dirPath + ": is a directory, not a file"},
        {{"--scene", huge}, huge + ": line 1, column 39: the number 1e400 is beyond the range of a number"},
        {{"--script", script}, script + ":1: column 8: the number 1e400 is beyond the range of a number"},
        {{"--script", level},
         level + ":1: at /set/playerWalkSpeedLevel: expected an integer from 1 to 10, found 2147483647"},
        {{"--scene", negative},
         negative +
             ": at /nodes/2/components/0/cashValue: expected an integer from 1 to 1000000, found -1000"},
        {{"--scene", zero},
         zero + ": at /nodes/2/components/0/cashValue: expected an integer from 1 to 1000000, found 0"},
        {{"--scene", top},
         top +
             ": at /nodes/2/components/0/cashValue: expected an integer from 1 to 1000000, found 2147483647"},
        // The default gym's own bounds: its areas, its trainers' spawn points, its machines.
        {{"--script", area}, area + ":1: at /set/area: expected an integer from 1 to "},
        {{"--script", trainer}, trainer + ":1: at /set/trainer: expected an integer from 0 to "},
        {{"--script", unlocks}, unlocks + ":1: at /set/equipmentUnlocks: expected a list of "},
        {{"--scene", levelled},
         levelled +
             ": at /nodes/2/components/0/playerMaxPlatesLevel: expected an integer from 1 to 10, found 11"},
    };
    for (const auto& c : cases) {
        // The case's own flags come after these. `--state-json` makes a run that wrongly starts
        // show itself in `r.out`.
        std::vector<std::string> args = {"--headless", "--fresh", "--state-json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = runApp(args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.err.rfind("platehouse: " + c.message, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "");
    }
    std::filesystem::remove_all(folder);
}

// Here the run itself goes through and only its output fails. The game must be saved all the same,
// and the status must tell the caller that the output is missing.
TEST(App, AnOutputThatCannotBeWrittenSaysSoAndExits3AfterTheSave) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("platehouse-app-output-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string save = (folder / "save.db").string();
    std::ostringstream good;
    // A stream that takes no byte, as standard output does once closed or full.
    struct Refusing : std::streambuf {
        // No buffer is set, so the first byte already comes here; answering end-of-file puts the
        // stream into its failed state, which is what the app has to notice.
        int_type overflow(int_type) override { return traits_type::eof(); }
    } refusing;
    std::ostream closed(&refusing);
    const struct {
        const char* what;
        std::vector<std::string> args;
        // A reference, since streams cannot be copied: one case writes to the refusing stream, the
        // other to one that works, so that only its report fails.
        std::ostream& out;
        std::string message;
    } cases[] = {
        {"the state",
         {"--state-json"},
         closed,
         "platehouse: cannot write to standard output (closed or full)"},
        {"a report to a full disk",
         {"--report", "/dev/full"},
         good,
         "platehouse: cannot write the report to /dev/full"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without a save, so the 321 read back below was written by that case's
        // own run and not left by the one before.
        std::filesystem::remove(save);
        std::vector<std::string> args = {"platehouse", "--headless",
                                         "--seconds",  "1",
                                         "--save",     save,
                                         "--script",   data("app_started.jsonl"),
                                         "--scene",    data("app_saved_gym.json")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // `runApp` brings its own output stream, so the arguments are put together by hand here to
        // pass `c.out`.
        std::vector<const char*> argv;
        for (const auto& a : args) argv.push_back(a.c_str());
        std::ostringstream err;
        EXPECT_EQ(app::App::main(static_cast<int>(argv.size()), argv.data(), c.out, err), 3);
        EXPECT_EQ(err.str().rfind(c.message, 0), 0u) << err.str();
        host::Log log;
        // The default is 0, so a save that was never written reads as 0 and not as 321.
        EXPECT_EQ(host::SaveStore(log, save).load("cashAmount", 0), 321) << "the game was saved first";
    }
    std::filesystem::remove_all(folder);
}

TEST(App, AQuitWhoseSaveTheDiskHasNoRoomForSaysSoOnceAndExits3) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("platehouse-app-full-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string save = (folder / "save.db").string();
    {
        // The store is a local of this block and is gone at its end, so the run below finds a save
        // that exists and that nobody holds.
        host::Log log;
        host::SaveStore(log, save).save("cashAmount", 42);
    }
    Result r;
    {
        // `full` lives only for the run; it is destroyed at the end of the block, before the save
        // is opened again to be read.
        const SmallDisk full(folder, 0);
        r = runApp({"--headless", "--seconds", "1", "--save", save, "--scene", data("app_saved_gym.json")});
    }
    EXPECT_EQ(r.status, 3);
    // The whole text is compared, not a piece of it, so a message repeated by a second attempt to
    // save would fail here.
    EXPECT_EQ(r.err, "platehouse: the game could not be saved to " + save +
                         " (database or disk is full); it holds the game as it was at the last save that "
                         "went in\n");
    host::Log log;
    // The failed save must leave the earlier one readable: still the 42 from the start, neither 0
    // nor a new amount.
    EXPECT_EQ(host::SaveStore(log, save).load("cashAmount", 0), 42);
    std::filesystem::remove_all(folder);
}

// An output must not replace a file the run depends on: the save with its companion files, the
// script, the scene or the recording being replayed. Each clash is refused with status 2, and at
// the end the files are compared byte by byte.
TEST(App, AnOutputThatNamesAFileTheRunReadsIsRefusedBeforeTheRunAndTheFileKept) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("platehouse-app-clash-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto in = [&](const char* name) { return (folder / name).string(); };
    const std::string save = in("save.db"), script = in("script.jsonl"), scene = in("scene.json"),
                      rec = in("rec.jsonl");
    // Makes a real save and a real recording for the cases below. It is an ASSERT because they
    // mean nothing without both files.
    ASSERT_EQ(runApp({"--headless", "--seconds", "0.5", "--save", save, "--record", rec}).status, 0);
    // Script and scene are copies, so that a clash which is not caught overwrites these and not
    // the test data.
    std::filesystem::copy_file(data("app_started.jsonl"), script);
    std::filesystem::copy_file(data("app_saved_gym.json"), scene);
    // Two more names for the save. A symbolic link can be resolved to the save's path, but a hard
    // link has a path of its own, so comparing paths is not enough to find it.
    std::filesystem::create_symlink(save, in("link.db"));
    std::filesystem::create_hard_link(save, in("hard.db"));
    // Has to exist for `sub/..` to lead back to the folder; that gives the save another spelling
    // with no link involved.
    std::filesystem::create_directories(folder / "sub");
    auto bytes = [](const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    };
    // Taken once the first run is over and before any case, as the state the save must still have
    // at the end.
    const std::string saveBytes = bytes(save);
    // The `-wal` and `.last-good` files count as the save too, and the message then names in
    // brackets the file that was hit. Where a path is spelled through `sub/..`, only the end of
    // the message is checked.
    const struct {
        std::vector<std::string> args;
        std::string clash;
    } cases[] = {
        {{"--record", save}, "--record " + save + " is the save"},
        {{"--record", in("link.db")}, "--record " + in("link.db") + " is the save"},
        {{"--report", in("hard.db")}, "--report " + in("hard.db") + " is the save"},
        {{"--report", (folder / "sub/../save.db").string()}, "is the save"},
        {{"--record", save + "-wal"}, "is the save (" + save + "-wal)"},
        {{"--report", save + ".last-good"}, "is the save (" + save + ".last-good)"},
        {{"--script", script, "--record", script}, "--record " + script + " is the script"},
        {{"--scene", scene, "--report", scene}, "--report " + scene + " is the scene"},
        // Two outputs in one file: the later would take the place of the earlier.
        {{"--record", rec, "--report", rec},
         "--report " + rec + " is also the file of --record (" + rec + ")"},
        {{"--record", in("out.json"), "--report", (folder / "sub/../out.json").string()},
         "is also the file of --record"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clash);
        std::vector<std::string> args = {"--headless", "--seconds", "1", "--save", save};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = runApp(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.rfind("platehouse: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.clash), std::string::npos) << r.err;
    }
    // The two spellings of `out.json` are refused before either output is opened, so not even an
    // empty file is left.
    EXPECT_FALSE(std::filesystem::exists(in("out.json")));
    // A device takes both: nothing of a file's is lost there.
    EXPECT_EQ(runApp({"--headless", "--seconds", "0.1", "--save", save, "--record", "/dev/null", "--report",
                      "/dev/null"})
                  .status,
              0);
    // A replay reads its recording, so recording into the same file would destroy the input while
    // it is being read.
    const std::string recBytes = bytes(rec);
    const Result replay = runApp({"--headless", "--replay", rec, "--record", rec});
    EXPECT_EQ(replay.status, 2);
    EXPECT_NE(replay.err.find("--record " + rec + " is the recording it replays"), std::string::npos)
        << replay.err;
    EXPECT_EQ(bytes(save), saveBytes);
    EXPECT_EQ(bytes(rec), recBytes);
    // The copies are compared with the files they were made from.
    EXPECT_EQ(bytes(script), bytes(data("app_started.jsonl")));
    EXPECT_EQ(bytes(scene), bytes(data("app_saved_gym.json")));
    std::filesystem::remove_all(folder);
}

TEST(App, RefusesToStartWithoutTheAssetRegistry) {
    // An assets folder with the gym but no templates: the game could not create a single plate.
    const auto assets =
        std::filesystem::temp_directory_path() / ("platehouse-noassets-" + std::to_string(::getpid()));
    std::filesystem::create_directories(assets / "scenes");
    // The scene is there, so the refusal must come from the missing templates and not from a
    // missing gym.
    std::filesystem::copy_file(std::string(PLATEHOUSE_ASSETS_DIR) + "/scenes/gym.json",
                               assets / "scenes/gym.json");
    const Result r = runApp({"--headless", "--fresh", "--state-json", "--assets", assets.string()});
    std::filesystem::remove_all(assets);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("GameAssets"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

// The save is held by a store in this process while the app tries to open it, in turn by its own
// path, a symbolic link and a hard link. The lock must therefore belong to the file, not to the
// name it was opened by, and must hold between two stores of one process.
TEST(App, RefusesASaveThatAnotherRunningGameHoldsByAnyOfItsNames) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("platehouse-app-lock-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string save = (folder / "save.db").string();
    const std::string symlink = (folder / "symlink.db").string();
    const std::string hardLink = (folder / "hardlink.db").string();
    for (const std::string& name : {save, symlink, hardLink}) {
        SCOPED_TRACE(name);
        Result refused;
        {
            host::Log log;
            host::SaveStore running(log, save);  // as the other game holds it
            running.save("cashAmount", 6780);
            running.flush();
            // The links are made in the first pass, once the save has been written, because a hard
            // link needs an existing file; the later passes find them in place.
            if (!std::filesystem::exists(symlink)) std::filesystem::create_symlink(save, symlink);
            if (!std::filesystem::exists(hardLink)) std::filesystem::create_hard_link(save, hardLink);
            // Must run inside this block: `running` gives up the save at its end, and the run
            // would then be allowed.
            refused = runApp(
                {"--headless", "--seconds", "1", "--save", name, "--scene", data("app_saved_gym.json")});
        }
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(refused.err, "platehouse: " + name +
                                   ": this save is in use by another running game; quit that one first\n");
        host::Log log;
        EXPECT_EQ(host::SaveStore(log, save).load("cashAmount", 0), 6780) << "the refused game wrote nothing";
    }
    // With the holder gone, the same link starts normally: neither the lock nor the refusals
    // before may leave anything that keeps the save shut.
    const Result after =
        runApp({"--headless", "--seconds", "1", "--save", symlink, "--scene", data("app_saved_gym.json")});
    std::filesystem::remove_all(folder);
    EXPECT_EQ(after.status, 0) << after.err;
}

TEST(App, RefusesASavePathThatIsNoRegularFile) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("platehouse-app-notfile-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "folder.db");
    const std::string fifo = (folder / "fifo.db").string();
    // Opening a named pipe normally waits for someone at its other end, so the app has to look at
    // what the path is before opening it; otherwise this test would hang instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& name : {(folder / "folder.db").string(), fifo}) {
        SCOPED_TRACE(name);
        const Result r =
            runApp({"--headless", "--seconds", "1", "--save", name, "--scene", data("app_saved_gym.json")});
        EXPECT_EQ(r.status, 2);
        // The text after "is" differs between a folder and a pipe, so the check stops there.
        EXPECT_EQ(r.err.rfind("platehouse: " + name + ": is ", 0), 0u) << r.err;
    }
    std::filesystem::remove_all(folder);
}

// One second is cut into frames of the given length: 1 / 0.04 = 25, 1 / 0.1 = 10, 1 / 0.2 = 5. The
// last value is a sixtieth rounded up in its last digit, and must give 60 frames, not 59 or 61.
TEST(App, AFrameTimeSetsTheLengthOfEveryHeadlessFrame) {
    const struct {
        const char* frameTime;
        int frames;
    } cases[] = {{"0.04", 25}, {"0.1", 10}, {"0.2", 5}, {"0.0166666666666667", 60}};
    for (const auto& c : cases) {
        const Result r =
            runApp({"--headless", "--fresh", "--seconds", "1", "--frame-time", c.frameTime, "--state-json"});
        ASSERT_EQ(r.status, 0) << r.err;
        const Json state = Json::parse(r.out);
        EXPECT_EQ(state["frames"], c.frames) << c.frameTime;
        // Not an exact comparison: 0.04 or 0.1 has no exact binary form, so the sum of the frames
        // may miss 1 by a rounding error.
        EXPECT_NEAR(state["time"].get<double>(), 1, 1e-9) << c.frameTime;
    }
}

TEST(App, ASecondRunOnTheSameSaveStartsFromWhatTheFirstSavedAtItsEnd) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("platehouse-app-" + std::to_string(::getpid()));
    // The folder is not created here, unlike in the tests above; that is left to the run.
    const std::string save = (folder / "save.db").string();
    // The cash arrives after the autosave at 10 s, so only the save on quit can hold it.
    const Result first =
        runApp({"--headless", "--seconds", "12", "--save", save, "--scene", data("app_saved_gym.json"),
                "--script", data("app_cash_at_11s.jsonl"), "--state-json"});
    // No script this time, so the cash can only come from the save. One second is also short
    // enough for the registry to be expected unchanged.
    const Result second = runApp({"--headless", "--seconds", "1", "--save", save, "--scene",
                                  data("app_saved_gym.json"), "--state-json"});
    // Removed before the checks, because an ASSERT that fails leaves the test at once.
    std::filesystem::remove_all(folder);
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;
    const Json saved = Json::parse(first.out)["registry"];
    // Makes sure the script took effect in the first run; without this, two untouched games would
    // also pass the comparison below.
    EXPECT_EQ(saved["cashAmount"], 777);
    EXPECT_EQ(saved["barbellStorage"], true);
    EXPECT_EQ(Json::parse(second.out)["registry"], saved);
}

TEST(App, AGameAfterAnotherInTheSameProcessStartsAsFreshAsTheFirst) {
    // As after New game in a window: the process goes on, and the next game must start as the
    // first did (its first customers train the short time, its bodies alternate from the start).
    const std::vector<std::string> fresh{"--headless", "--fresh", "--seconds",  "12",          "--seed",
                                         "7",          "--now",   "1800000000", "--state-json"};
    // Seed and clock are fixed in `fresh`, so this run and the last have the same input, and a
    // difference can only come from something the game in between left in the process.
    const Result first = runApp(fresh);
    // A game in between that calls several customers.
    const Result played = runApp({"--headless", "--fresh", "--autopilot", "--seconds", "90", "--state-json"});
    const Result again = runApp(fresh);
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(played.status, 0) << played.err;
    ASSERT_EQ(again.status, 0) << again.err;
    const Json a = Json::parse(first.out), b = Json::parse(again.out);
    ASSERT_FALSE(a["customers"].empty()) << "a customer came, so there is something to compare";
    // Compared before the whole state, so that a failure here prints the customers that differ.
    EXPECT_EQ(b["customers"], a["customers"]);
    // EXPECT_TRUE instead of EXPECT_EQ keeps a failure from printing both complete states.
    EXPECT_TRUE(b == a) << "the two games' states differ elsewhere too";
}

}  // namespace
