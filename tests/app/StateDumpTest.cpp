// The state dump: every section written through the components' type declarations.
#include <gtest/gtest.h>

#include "FakeGame.h"
#include "app/run/StateDump.h"
#include "host/files/SceneFile.h"
#include "support/Helpers.h"

namespace {

using Json = app::StateDump::Json;

// googletest builds a new fixture for each test, so each starts from its own host with the scene
// freshly loaded, and nodes destroyed or log lines written in one test do not reach the next.
class StateDumpTest : public ::testing::Test {
protected:
    // Runs once, before the first SetUp, so the component types are declared by the time a scene
    // is loaded and dumped.
    static void SetUpTestSuite() { fake::declareTypes(); }
    void SetUp() override { host::loadScene(host, fake::gymScene(), "gym.json"); }
    Json dump() { return app::StateDump::capture(host, types); }
    // Dereferences the lookup unchecked: the path must name a node that is still in the scene.
    host::SceneNode& node(const char* path) { return *host.scene().findPath(path); }

    host::Host host;
    const app::GameTypes types = fake::gameTypes();
};

TEST_F(StateDumpTest, WritesEverySectionInOrderThroughTheDeclarations) {
    // Thirty frames of a sixtieth of a second make the 0.5 and the 30 expected below.
    for (int i = 0; i < 30; ++i) host.tick(test_support::kFrame);
    host.log().info("capacity Full");
    host.log().warning("low on plates");
    host.log().error("no storage");
    // Set after the last tick, so no frame can change these values before the dump reads them.
    node("Gym/Bench").getComponent<fake::Machine>()->paid = 7;
    node("Gym/Avatar").getComponent<fake::Player>()->speed = 3.3f;

    const Json d = dump();
    // Comparing the keys as a vector checks their order as well as their names, so a Json type
    // that sorted its keys would fail here.
    std::vector<std::string> keys;
    for (const auto& [key, value] : d.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"time", "frames", "registry", "player", "machines", "visitors",
                                              "rows", "menuOpen", "log", "logDropped"}));
    EXPECT_EQ(d["time"], 0.5);
    EXPECT_EQ(d["frames"], 30);
    // The registry's fields as declared, the derived state value included, the list as references.
    EXPECT_EQ(d["registry"], Json::parse(R"({"cash": 100, "storageShown": false, "derived": 0,
                                             "machines": ["@Gym/Rack", "@Gym/Bench"]})"));
    // A float shows as its shortest decimal: 3.3, not 3.299999952316284.
    EXPECT_EQ(d["player"], Json::parse(R"({"position": [0.0, 0.0, -5.0], "speed": 3.3, "carrying": 0})"));
    // One entry per list slot, in list order, with the state values.
    EXPECT_EQ(d["machines"], Json::parse(R"([{"node": "Rack", "price": 50, "paid": 0},
                                             {"node": "Bench", "price": 30, "paid": 7}])"));
    // Scan order, active nodes only.
    EXPECT_EQ(d["visitors"], Json::parse(R"([{"node": "Ann", "position": [1.0, 0.0, 2.0], "mood": "tired"},
                                             {"node": "Bob", "position": [-1.0, 0.0, 2.0], "mood": "happy"}])"));
    // Rows are listed while their menu is hidden, too.
    EXPECT_EQ(d["rows"][1], Json::parse(R"({"node": "Cashier", "position": [0.0, 0.0, 0.0], "kind": "cashier",
                                            "button": "@Gym/Hud/Menu/Cashier/Buy", "bought": 0})"));
    // False means the HUD is there with its menu hidden; without a HUD the value is null, as the
    // last test shows.
    EXPECT_EQ(d["menuOpen"], false);
    // Info lines stand bare, while warnings and errors carry their level in front.
    EXPECT_EQ(d["log"], Json::parse(R"(["capacity Full", "warning: low on plates", "error: no storage"])"));
}

TEST_F(StateDumpTest, ShowsTheKeptLogLinesAndNeverFailsOnBytesThatAreNotText) {
    // Empties the log of whatever loading the scene wrote, so the counts below depend only on the
    // lines added here.
    host.log().clear();
    host.log().warning("save store: cannot open \"/home/\xff\xfe/save.db\"");
    // With the warning above, this makes one line more than the log keeps. The oldest, the one
    // with the bad bytes, falls out, which gives the dropped count of 1.
    for (size_t i = 0; i < host::Log::kKeptLines; ++i) host.log().info("machine missing from the list");
    const Json d = dump();
    EXPECT_EQ(d["log"].size(), host::Log::kKeptLines);
    EXPECT_EQ(d["logDropped"], 1);
    // A lone 0xC3 opens a two-byte UTF-8 sequence that never ends. As the newest line it stays in
    // the log and pushes out another, so the dropped count goes from 1 to 2.
    host.log().error("bad byte \xc3");
    const std::string text = app::StateDump::text(dump());
    EXPECT_NE(text.find("bad byte \xef\xbf\xbd"), std::string::npos) << "replaced by U+FFFD";
    // Parsing the text back proves that it is still valid JSON after the replacement.
    EXPECT_EQ(Json::parse(text)["logDropped"], 2);
}

TEST_F(StateDumpTest, ADestroyedStationKeepsItsSlotAsNull) {
    host.scene().destroy(node("Gym/Rack"));
    host.tick(test_support::kFrame);
    // The registry lists Rack, then Bench. Null holds index 0, so Bench stays at index 1 and a
    // reader can still match stations by slot.
    EXPECT_EQ(dump()["machines"], Json::parse(R"([null, {"node": "Bench", "price": 30, "paid": 0}])"));
}

TEST_F(StateDumpTest, WithoutARegistryStationsAreListedInScanOrderAndMissingTypesAreEmpty) {
    host.scene().destroy(node("Gym/Registry"));
    host.scene().destroy(node("Gym/Avatar"));
    host.tick(test_support::kFrame);
    // The fixture's types are const, so the extra scan goes into a copy; its type name is one that
    // nobody declared, and its section comes out as an empty array.
    app::GameTypes unknown = types;
    unknown.scans.push_back({"trainers", "FakeTrainerNobodyDeclared"});
    const Json d = app::StateDump::capture(host, unknown);
    EXPECT_EQ(d["registry"], Json::object());
    EXPECT_EQ(d["player"], Json::object());
    // Bench comes before Rack here, the reverse of the registry's list, which shows that the order
    // now comes from the scan.
    EXPECT_EQ(d["machines"][0]["node"], "Bench");
    EXPECT_EQ(d["machines"][1]["node"], "Rack");
    EXPECT_EQ(d["trainers"], Json::array());
    host.scene().destroy(node("Gym/Hud"));
    host.tick(1.0 / 60);
    EXPECT_EQ(app::StateDump::capture(host, unknown)["menuOpen"], nullptr) << "no HUD, no value";
}

}  // namespace
