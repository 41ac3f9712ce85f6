// Scripts: what a line means, and what is refused before the run starts, with its line number.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "FakeGame.h"
#include "app/GameTypes.h"
#include "app/autopilot/PathWalker.h"
#include "app/input/Script.h"
#include "host/Host.h"
#include "host/Log.h"
#include "host/files/SceneFile.h"

namespace {

using app::Script;
using app::ScriptError;
using app::ScriptEvent;

Script parse(const std::string& text) {
    // The name given here is the one that refusals start with, so the expected messages below
    // begin with "walk.jsonl:" though no such file is opened.
    std::istringstream in(text);
    return Script::parse(in, "walk.jsonl");
}

/// The message a script is refused with, or "" when it is taken.
template <class F>
std::string refusal(F&& f) {
    // Only ScriptError counts as a refusal. Any other exception passes through and fails the test,
    // so a crash in the JSON library can't be taken for a proper message.
    try {
        f();
    } catch (const ScriptError& e) {
        return e.what();
    }
    return "";
}

TEST(ScriptParse, ReadsEveryEventInTimeOrderAndFileOrderAmongEqualTimes) {
    const Script s = parse(
        "{\"at\": 2, \"walkTo\": \"Equipment#1\"}\n"
        "\n"
        "  \r\n"
        "{\"at\": 0.5, \"stick\": [1, -0.25]}\r\n"
        "{\"at\": 2, \"dump\": \"filled\"}\n"
        "{\"at\": 0, \"set\": {\"cashAmount\": 500}}\n"
        "{\"quit\": true, \"at\": 9}\n");
    const auto& e = s.events();
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].kind, ScriptEvent::Kind::Set);
    EXPECT_EQ(e[0].values, host::Json::parse(R"({"cashAmount": 500})"));
    // Sorting doesn't renumber: an event keeps its line in the file, with blank lines counted, so
    // later messages point to the right place.
    EXPECT_EQ(e[0].line, 6);
    EXPECT_EQ(e[1].kind, ScriptEvent::Kind::Stick);
    EXPECT_EQ(e[1].stick, host::vec2(1, -0.25f));
    EXPECT_EQ(e[1].line, 4);
    EXPECT_EQ(e[2].kind, ScriptEvent::Kind::WalkTo);
    EXPECT_EQ(e[2].text, "Equipment#1");
    EXPECT_EQ(e[3].kind, ScriptEvent::Kind::Dump);
    EXPECT_EQ(e[3].text, "filled");
    EXPECT_EQ(e[4].kind, ScriptEvent::Kind::Quit);
    // This line has "quit" before "at", so the order of keys within a line doesn't matter.
    EXPECT_EQ(e[4].at, 9);
}

TEST(ScriptParse, RefusesMalformedLinesWithTheirLineNumber) {
    // Nested deeply enough that code recursing once per level could run out of stack. It must end
    // in an ordinary refusal. Two cases share it: one looks for the path in the message, the other
    // for the reason, the limit of 64 levels.
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    const struct {
        // A std::string and not a char pointer, because one case holds a NUL byte, which would cut
        // a C string short. Columns count from 1: in that case the NUL follows 20 characters and
        // is reported at column 21. In the case with byte E9, that byte is column 23 and opens a
        // three-byte UTF-8 sequence; the quote at column 24 breaks it, so 24 is reported.
        std::string line;
        // A fragment that must occur somewhere in the message, not the whole text.
        const char* message;
    } cases[] = {
        {R"({"at": 1, "set": {"cashAmount": )" + deep + "}}", "at /set/cashAmount/0/0/0/0/0/0/0/0/0/0"},
        {R"({"at": 1, "set": {"cashAmount": )" + deep + "}}", "nested deeper than 64 levels"},
        {R"({"at": 1e400, "dump": "x"})", "column 8: the number 1e400 is beyond the range of a number"},
        {R"({"at": 1, "set": {"cashAmount": )" + std::string(400, '7') + "}}", "the number 77777"},
        {std::string(R"({"at": 1, "dump": "a)") + '\0' + R"(b"})", "column 21: a NUL byte"},
        {R"({"at": 1, "at": 2, "dump": "x"})", "at /at: the key \"at\" appears twice in one object"},
        {R"({"at": 1, ")" + std::string(3'000'000, 'k') + R"(": 1})", "unknown key \"kkkk"},
        {"{\"at\": 1, \"stick\": [0, 1]", "not valid JSON"},
        // The column is the line's own: a byte that is not UTF-8, after "caf".
        {"{\"at\": 1, \"dump\": \"caf\xe9\"}", "walk.jsonl:3: column 24: not valid JSON"},
        {"[1, 2]", "expected an object"},
        {"{\"stick\": [0, 1]}", "missing \"at\""},
        {"{\"at\": -1, \"stick\": [0, 1]}", "\"at\" must be a time in seconds, 0 or more"},
        {"{\"at\": \"soon\", \"stick\": [0, 1]}", "\"at\" must be a time in seconds"},
        {"{\"at\": 1, \"jump\": true}", "unknown key \"jump\""},
        {"{\"at\": 1}", "nothing to do"},
        {"{\"at\": 1, \"stick\": [0, 1], \"quit\": true}", "on one line"},
        {"{\"at\": 1, \"stick\": [2, 0]}", "each from -1 to 1"},
        {"{\"at\": 1, \"stick\": [1]}", "\"stick\" must be [horizontal, vertical]"},
        {"{\"at\": 1, \"stick\": [\"left\", 0]}", "\"stick\" must be [horizontal, vertical]"},
        {"{\"at\": 1, \"walkTo\": \"\"}", "\"walkTo\" must name a target"},
        {"{\"at\": 1, \"walkTo\": 3}", "\"walkTo\" must name a target"},
        {"{\"at\": 1, \"tap\": \"\"}", "\"tap\" must name a button"},
        {"{\"at\": 1, \"tap\": [1]}", "\"tap\" must name a button"},
        {"{\"at\": 1, \"set\": [\"cashAmount\", 5]}", "\"set\" must be an object"},
        {"{\"at\": 1, \"dump\": 7}", "\"dump\" must be a label"},
        {"{\"at\": 1, \"quit\": false}", "\"quit\" must be true"},
        {"{\"at\": 1, \"quit\": 1}", "\"quit\" must be true"},
    };
    for (const auto& c : cases) {
        // A good line and a blank one first: the number counts every line of the file.
        const std::string message =
            refusal([&] { parse(std::string("{\"at\": 0, \"stick\": [0, 0]}\n\n") + c.line + "\n"); });
        // One case is three million characters long, so failure output shows a shortened line.
        const std::string line = host::excerpt(c.line);
        // Searching backwards from position 0 matches only at the very start, so this tests for a
        // prefix.
        EXPECT_EQ(message.rfind("walk.jsonl:3: ", 0), 0u) << line << " gave: " << message.substr(0, 300);
        EXPECT_NE(message.find(c.message), std::string::npos) << line << " gave: " << message.substr(0, 300);
        // A refusal may quote the input but must cut it short: the huge key and the number of 400
        // digits would otherwise fill the message.
        EXPECT_LT(message.size(), 800u) << line;
    }
}

TEST(ScriptParse, AFileThatCannotBeReadIsRefusedByName) {
    const std::string folder = std::filesystem::temp_directory_path().string();
    const struct {
        std::string path;
        // Compared in full, unlike the fragments above, so the system's own error text is part of
        // what is expected.
        std::string message;
    } cases[] = {
        {"/nonexistent/walk.jsonl", "/nonexistent/walk.jsonl: cannot be read (No such file or directory)"},
        {folder, folder + ": is a directory, not a file"},
        // Opens, then fails at the first read.
        {"/proc/self/mem", "/proc/self/mem: cannot be read (Input/output error)"},
    };
    // load opens the path itself, so these cases cover failures that come before any line is
    // parsed, and their messages carry no line number. Reading /proc/self/mem from offset 0 fails
    // on Linux because nothing is mapped there, which gives an error after a successful open.
    for (const auto& c : cases) EXPECT_EQ(refusal([&] { Script::load(c.path); }), c.message);
}

class ScriptCheck : public ::testing::Test {
protected:
    // Must come before SetUp, which loads a scene that names these types.
    static void SetUpTestSuite() { fake::declareTypes(); }
    void SetUp() override { host::loadScene(host, fake::gymScene(), "gym.json"); }
    // Built anew on each call from the scene as it stands, so a test can destroy nodes between two
    // checks.
    app::ComponentLookup lookup() const { return app::ComponentLookup(host.scene(), types); }
    std::string refusalOf(const std::string& line) {
        return refusal([&] { parse("{\"at\": 0, \"dump\": \"start\"}\n" + line + "\n").check(lookup()); });
    }
    host::SceneNode* target(const std::string& name) {
        std::string problem;
        host::SceneNode* n = app::PathWalker::resolve(lookup(), name, problem);
        // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns one. On failure the caller gets null, and its own comparison fails
        // too.
        EXPECT_TRUE(n) << name << ": " << problem;
        return n;
    }

    // Mutable so that the const lookup() can reach the scene as a non-const one.
    mutable host::Host host;
    const app::GameTypes types = fake::gameTypes();
};

TEST_F(ScriptCheck, RefusesWhatTheSceneCannotPlayWithTheLineNumber) {
    // Each line here parses well; what is wrong shows only against the scene. The list machines
    // has two entries, so #0 and #1 are valid and #2 is the first index past the end.
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {R"({"at": 1, "walkTo": "Nowhere"})", "unknown target \"Nowhere\""},
        {R"({"at": 1, "walkTo": "Gym/Nowhere"})", "unknown target \"Gym/Nowhere\""},
        {R"({"at": 1, "walkTo": "FakeMachine#2"})", "the registry list machines has 2 entries"},
        {R"({"at": 1, "walkTo": "FakeMachine#-1"})", "expected a list index after #"},
        {R"({"at": 1, "walkTo": "FakeMachine#"})", "expected a list index after #"},
        {R"({"at": 1, "walkTo": "FakeVisitor#0"})", "only FakeMachine have lists"},
        {R"({"at": 1, "walkTo": "Camera"})", "the scene has no Camera"},
        {R"({"at": 1, "tap": "row:jump"})",
         "tap \"row:jump\": no FakeRow of that kind in the scene (it has \"speed\", \"cashier\")"},
        {R"({"at": 1, "tap": "Gym/Hud/Nope"})", "tap \"Gym/Hud/Nope\": no node at that path"},
        {R"({"at": 1, "tap": "Gym/Hud"})", "tap \"Gym/Hud\": the node carries no UIButton"},
        {R"({"at": 1, "set": {"gold": 1}})", "FakeRegistry has no field \"gold\""},
        {R"({"at": 1, "set": {"derived": 1}})", "\"derived\" is a run-time value of FakeRegistry"},
        {R"({"at": 0, "set": {"cash": 1, "storageShown": "yes"}})",
         "at /set/storageShown: expected true or false"},
        {R"({"at": 1, "set": {"machines": ["@Gym/Nope"]}})", "no node is at @Gym/Nope"},
    };
    for (const auto& c : cases) {
        const std::string message = refusalOf(c.line);
        EXPECT_NE(message.find("walk.jsonl:2: "), std::string::npos) << c.line << " gave: " << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.line << " gave: " << message;
    }
    // Trying the values leaves the scene's registry as it was.
    EXPECT_EQ(host.scene().findFirst<fake::Registry>()->cash, 5);
}

TEST_F(ScriptCheck, RefusesInputTheSceneHasNoPartsFor) {
    host.scene().destroy(*host.scene().findPath("Gym/Registry"));
    host.scene().destroy(*host.scene().findPath("Gym/Avatar"));
    // Nodes waiting for destruction count as gone already.
    EXPECT_NE(refusalOf(R"({"at": 1, "set": {"cash": 1}})").find("the scene has no FakeRegistry"),
              std::string::npos);
    // The bench itself is still there, so the refusal can only be about the avatar.
    EXPECT_NE(refusalOf(R"({"at": 1, "walkTo": "Gym/Bench"})").find("no avatar tagged \"Player\""),
              std::string::npos);
    // Removed last, so that the missing joystick can't be the cause of the refusals above.
    host.scene().destroy(*host.scene().findPath("Gym/Pad"));
    EXPECT_NE(refusalOf(R"({"at": 1, "stick": [1, 0]})").find("no node tagged \"Joystick\""),
              std::string::npos);
}

TEST_F(ScriptCheck, TargetsNameATypeAListEntryOrANodePath) {
    // Goes through parse and check as a real script does; the target() calls below ask the
    // resolver directly.
    EXPECT_EQ(refusalOf(R"({"at": 1, "walkTo": "FakeMachine#0"})"), "");
    auto& scene = host.scene();
    // The first active one in scan order; the list's own order for Type#i.
    EXPECT_EQ(target("FakeMachine"), scene.findPath("Gym/Bench"));
    // The list runs against the scan order here: the scan meets Bench first, while the list starts
    // with Rack. A mix-up of the two orders would therefore show.
    EXPECT_EQ(target("FakeMachine#0"), scene.findPath("Gym/Rack"));
    EXPECT_EQ(target("FakeMachine#1"), scene.findPath("Gym/Bench"));
    // A path is taken literally, so it finds a node even under the hidden Backroom.
    EXPECT_EQ(target("Gym/Backroom/Ghost"), scene.findPath("Gym/Backroom/Ghost"));
    EXPECT_EQ(target("Gym"), scene.findPath("Gym"));
    // A type seen only behind a hidden node is where it will appear.
    scene.destroy(*scene.findPath("Gym/Ann"));
    // With Ann and Bob gone, the ghost behind the hidden node is the one visitor left. The active
    // ones have priority while there are any.
    scene.destroy(*scene.findPath("Gym/Bob"));
    EXPECT_EQ(target("FakeVisitor"), scene.findPath("Gym/Backroom/Ghost"));
}

}  // namespace

namespace {

// On the game's own gym: a per-station list given by station name fits however many stations the
// scene has.
TEST(ScriptOnTheGym, APerStationListByStationNameIsTheScenesListWithThoseEntries) {
    host::Host host;
    host::loadSceneFile(host, host.options().assetsDir + "/scenes/gym.json");
    // The default types are the game's own, with its real registry and station names, unlike the
    // fake ones used above.
    const app::GameTypes types;
    const app::ComponentLookup lookup(host.scene(), types);
    Script s = parse(R"({"at": 0, "set": {"equipmentSpent": {"PullUpBar": 30, "Deadlift": 120},)"
                     R"( "vendingMachinesCash": {"VendingMachine2": 5}, "cashAmount": 7}})");
    // Checking also rewrites the script: an object keyed by station name becomes a plain array in
    // the order of the registry's list. The values read below are therefore not the ones that were
    // parsed.
    s.check(lookup);
    const host::Json& values = s.events()[0].values;
    const std::vector<host::Component*> machines = lookup.entries({"equipments", "Equipment"});
    // ASSERT, since the loop indexes both lists by the same i.
    ASSERT_EQ(values["equipmentSpent"].size(), machines.size());
    for (size_t i = 0; i < machines.size(); ++i) {
        const std::string& name = machines[i]->node().name();
        // Stations that the script doesn't name get 0, so the list has an entry for each machine:
        // PullUpBar 30, Deadlift 120, the others 0.
        EXPECT_EQ(values["equipmentSpent"][i], name == "PullUpBar"  ? 30
                                               : name == "Deadlift" ? 120
                                                                    : 0)
            << name;
    }
    // VendingMachine2 is the last in its list, so its 5 lands at the end.
    EXPECT_EQ(values["vendingMachinesCash"].back(), 5);
    // A field that isn't a per-station list passes through unchanged.
    EXPECT_EQ(values["cashAmount"], 7);

    const std::string wrong = refusal(
        [&] { parse(R"({"at": 0, "set": {"equipmentUnlocks": {"NoSuchStation": true}}})").check(lookup); });
    EXPECT_NE(wrong.find("walk.jsonl:1: at /set/equipmentUnlocks: expected stations of the registry's "
                         "equipments by name (ShoulderPress, SquatRack, PullUpBar"),
              std::string::npos)
        << wrong;
    // The message gives both the names it would accept and the one it got, so a typing error can
    // be put right from the message alone.
    EXPECT_NE(wrong.find("not \"NoSuchStation\""), std::string::npos) << wrong;
    // Here the station name is right but its value is text where a number belongs, so a known name
    // doesn't exempt the value from its type check.
    EXPECT_NE(refusal([&] {
                  parse(R"({"at": 0, "set": {"equipmentSpent": {"PullUpBar": "x"}}})").check(lookup);
              }).find("/set/equipmentSpent"),
              std::string::npos);
}

}  // namespace
