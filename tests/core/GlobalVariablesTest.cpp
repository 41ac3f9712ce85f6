// The state registry: the stats it derives from the upgrade levels, the per-station value lists
// it lines up with the scene's stations, and its singleton rule.
#include <gtest/gtest.h>

#include <vector>

#include "core/GlobalVariables.h"
#include "host/Host.h"
#include "host/files/SceneFile.h"
#include "stations/AreaUnlocker.h"
#include "stations/Equipment.h"
#include "stations/VendingMachine.h"
#include "support/Helpers.h"

namespace {

using test_support::kFrame;

// Exercises GlobalVariables from two sides. The fixture tests set upgrade levels on a lone
// registry, call RefreshVariables or let the first tick do it, and compare the derived stats with
// a table. The slot tests load a small gym scene whose registry lists stations in its own order,
// then check that the value lists, the lookups and the field dump follow that order. Levels and
// stats are separate state: changing a level has no effect on a stat until the next refresh.
struct StatRow {
    int level;
    // The rows follow 3 + 0.5 × level with the fraction cut off, so odd levels often gain nothing:
    // level 2 gives 4.0, level 3 gives 4.5 and stays at 4.
    float playerWalkSpeed;
    // Expected for the player and the trainers alike, as setLevels gives both the same level. The
    // rows climb by two a level from 4 at level 1 to 10 at level 4, then by one a level to 16 at
    // level 10.
    int maxPlates;
    float playerPickUpTime;
    // Same half step as the player's but from a base of 2: level 5 gives 4.5, cut to 4.
    float trainerWalkSpeed;
};

// Pick-up times are the exact single-precision results the game runs on, written to nine digits
// so each names one float: level 2 is 0.900000036 (0.90000004 at shortest), not 0.9.
const StatRow kStatTable[] = {
    {0, 3, 4, 1.10000002f, 2},   {1, 3, 4, 1.0f, 2},           {2, 4, 6, 0.900000036f, 3},
    {3, 4, 8, 0.800000012f, 3},  {4, 5, 10, 0.700000048f, 4},  {5, 5, 11, 0.600000024f, 4},
    {6, 6, 12, 0.5f, 5},         {7, 6, 13, 0.400000036f, 5},  {8, 7, 14, 0.300000012f, 6},
    {9, 7, 15, 0.199999988f, 6}, {10, 8, 16, 0.100000024f, 7},
};

// Writes the five levels and nothing else; the caller has to run RefreshVariables before reading a
// stat.
void setLevels(GlobalVariables& g, int level) {
    g.playerWalkSpeedLevel = g.playerMaxPlatesLevel = g.playerPickUpTimeLevel = level;
    g.trainerWalkSpeedLevel = g.trainerMaxPlatesLevel = level;
}

class GlobalVariablesTest : public ::testing::Test {
protected:
    host::Host host;
    // Declared after host because its initialiser uses it. No frame has run yet, so a test starts
    // with a registry that has not begun.
    GlobalVariables& registry = host.scene().createNode("Registry").addComponent<GlobalVariables>();
};

TEST_F(GlobalVariablesTest, BeginDerivesTheLevelOneStats) {
    EXPECT_EQ(registry.playerWalkSpeed, 0) << "the stats hold 0 until the first RefreshVariables";
    // The first tick runs the registry's begin, which does the first refresh.
    host.tick(kFrame);
    EXPECT_EQ(registry.playerWalkSpeed, 3.0f) << "3.5 truncates to 3";
    EXPECT_EQ(registry.playerMaxPlates, 4);
    EXPECT_EQ(registry.playerPickUpTime, 1.0f);
    EXPECT_EQ(registry.trainerWalkSpeed, 2.0f);
    EXPECT_EQ(registry.trainerMaxPlates, 4);
}

TEST_F(GlobalVariablesTest, StatTableByLevel) {
    for (const StatRow& row : kStatTable) {
        SCOPED_TRACE(row.level);
        setLevels(registry, row.level);
        // Runs with no tick before it and on the same registry for each row, so the stats must be
        // worked out afresh from the level and not added to the previous row's result.
        registry.RefreshVariables();
        EXPECT_EQ(registry.playerWalkSpeed, row.playerWalkSpeed);
        EXPECT_EQ(registry.playerMaxPlates, row.maxPlates);
        EXPECT_EQ(registry.playerPickUpTime, row.playerPickUpTime);
        EXPECT_EQ(registry.trainerWalkSpeed, row.trainerWalkSpeed);
        EXPECT_EQ(registry.trainerMaxPlates, row.maxPlates);
    }
}

TEST_F(GlobalVariablesTest, LevelsBelowOneCarryFourPlates) {
    // Carrying the slope of levels 1 to 4 downwards would give 0 plates at level -1 and a negative
    // number at -50, so the count has to stop at 4.
    for (int level : {0, -1, -50}) {
        setLevels(registry, level);
        registry.RefreshVariables();
        EXPECT_EQ(registry.playerMaxPlates, 4) << level;
        EXPECT_EQ(registry.trainerMaxPlates, 4) << level;
    }
}

TEST_F(GlobalVariablesTest, WalkSpeedFollowsTheSceneBaseAndStep) {
    registry.playerStartSpeed = 2;
    registry.speedAddedOnEverylevel = 0.75f;
    registry.playerWalkSpeedLevel = 3;
    // The speed is base plus level times step: 2 + 3 × 0.75 = 4.25. The trainers' level was left
    // alone, so their speed stays at its level 1 value.
    registry.RefreshVariables();
    EXPECT_EQ(registry.playerWalkSpeed, 4.0f);  // 4.25 truncated
    EXPECT_EQ(registry.trainerWalkSpeed, 2.0f) << "the trainers' base and step are not the scene's";
}

TEST_F(GlobalVariablesTest, StatsStayStaleUntilRefreshVariables) {
    // Lets begin do its refresh at level 1 first; with the levels raised earlier, begin would
    // derive the level 5 stats and nothing would be stale.
    host.tick(kFrame);
    setLevels(registry, 5);
    for (int i = 0; i < 10; ++i) host.tick(kFrame);
    EXPECT_EQ(registry.playerWalkSpeed, 3.0f);
    EXPECT_EQ(registry.playerMaxPlates, 4);
    EXPECT_EQ(registry.playerPickUpTime, 1.0f);
    EXPECT_EQ(registry.trainerWalkSpeed, 2.0f);
    EXPECT_EQ(registry.trainerMaxPlates, 4);
    registry.RefreshVariables();
    EXPECT_EQ(registry.playerWalkSpeed, 5.0f);
    EXPECT_EQ(registry.playerMaxPlates, 11);
    // 0.6f is the same float as the table's 0.600000024f for level 5, so exact comparison holds.
    EXPECT_EQ(registry.playerPickUpTime, 0.6f);
    EXPECT_EQ(registry.trainerWalkSpeed, 4.0f);
    EXPECT_EQ(registry.trainerMaxPlates, 11);
}

// Three machines, one zone and two vending machines, listed in an order other than the scene's.
const char* kStationsScene = R"({"nodes": [
  {"name": "Gym", "children": [
    {"name": "Bench", "components": [{"type": "Equipment", "equipmentUnlocked": true, "unlockPrice": 100}]},
    {"name": "Squat", "components": [{"type": "Equipment", "spentAmount": 25, "unlockPrice": 100}]},
    {"name": "Press", "components": [{"type": "Equipment", "spentAmount": 7, "unlockPrice": 100}]},
    {"name": "Loose", "components": [{"type": "Equipment", "unlockPrice": 100},
                                     {"type": "AreaUnlocker", "area": 3, "unlockPrice": 100},
                                     {"type": "VendingMachine", "unlockPrice": 100}]},
    {"name": "Expand", "components": [{"type": "AreaUnlocker", "area": 2, "spentAmount": 12, "unlockPrice": 100}]},
    {"name": "DrinksA", "components": [{"type": "VendingMachine", "spentAmount": 3, "unlockPrice": 100}]},
    {"name": "DrinksB", "components": [{"type": "VendingMachine", "spentAmount": 40, "unlockPrice": 100}]}
  ]},
  {"name": "Registry", "components": [{"type": "GlobalVariables",
    "equipments": ["@Gym/Press", "@Gym/Bench", "@Gym/Squat"],
    "areaUnlockers": ["@Gym/Expand"],
    "vendingMachines": ["@Gym/DrinksB", "@Gym/DrinksA"]}]}
]})";

// Dereferences both lookups unchecked: the path must exist and its node must carry a T.
template <class T>
T& at(host::Host& host, const char* path) {
    return *host.scene().findPath(path)->getComponent<T>();
}

// No tick runs here, so the lists must be filled by the load itself. The registry lists Press,
// Bench, Squat while the scene has Bench, Squat, Press: Press's 7 lands in entry 0, the unlocked
// Bench in entry 1 and Squat's 25 in entry 2.
TEST(GlobalVariablesSlots, FillListsLinesUpEntryIWithStationI) {
    host::Host host;
    host::loadScene(host, host::Json::parse(kStationsScene), "stations");
    const GlobalVariables& g = *GlobalVariables::instance;
    EXPECT_EQ(g.equipmentUnlocks, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(g.equipmentSpent, (std::vector<int>{7, 0, 25}));
    EXPECT_EQ(g.areaUnlockersSpent, (std::vector<int>{12}));
    EXPECT_EQ(g.vendingMachinesSpent, (std::vector<int>{40, 3}));
    EXPECT_EQ(g.equipmentCash, (std::vector<int>{0, 0, 0})) << "nothing waits on a new game";
    EXPECT_EQ(g.vendingMachinesCash, (std::vector<int>{0, 0}));
}

TEST(GlobalVariablesSlots, EmptyStationListsGiveEmptyValueLists) {
    host::Host host;
    const auto& g = host.scene().createNode("Registry").addComponent<GlobalVariables>();
    EXPECT_TRUE(g.equipmentUnlocks.empty());
    EXPECT_TRUE(g.equipmentSpent.empty());
    EXPECT_TRUE(g.areaUnlockersSpent.empty());
    EXPECT_TRUE(g.vendingMachinesSpent.empty());
}

TEST(GlobalVariablesSlots, LookupFindsTheListPositionOrLogsAndGivesMinusOne) {
    host::Host host;
    host::loadScene(host, host::Json::parse(kStationsScene), "stations");
    const GlobalVariables& g = *GlobalVariables::instance;
    // The load already warned about the stations left out of the lists.
    const char* unlisted[] = {"equipments", "areaUnlockers", "vendingMachines"};
    // Gym/Loose carries one station of each kind and is in none of the lists, hence three
    // warnings, in the same order as the names above. The size is asserted first because the loop
    // indexes the lines.
    ASSERT_EQ(host.log().lines().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(host.log().lines()[i].level, host::LogLevel::Warning);
        EXPECT_EQ(host.log().lines()[i].text, std::string("Gym/Loose is missing from the registry's ") +
                                                  unlisted[i] + ": it keeps no save slot and takes no cash");
    }
    // Drops the load's warnings, so what is logged from here on comes from the lookups.
    host.log().clear();
    EXPECT_EQ(g.equipmentSlot(at<Equipment>(host, "Gym/Squat")), 2);
    EXPECT_EQ(g.areaUnlockerSlot(at<AreaUnlocker>(host, "Gym/Expand")), 0);
    EXPECT_EQ(g.vendingMachineSlot(at<VendingMachine>(host, "Gym/DrinksA")), 1);
    EXPECT_TRUE(host.log().lines().empty());

    // A miss returns -1, which is no valid index, so callers must test the result before using it
    // on a value list. Each miss logs its message once.
    EXPECT_EQ(g.equipmentSlot(at<Equipment>(host, "Gym/Loose")), -1);
    EXPECT_EQ(g.areaUnlockerSlot(at<AreaUnlocker>(host, "Gym/Loose")), -1);
    EXPECT_EQ(g.vendingMachineSlot(at<VendingMachine>(host, "Gym/Loose")), -1);
    EXPECT_EQ(host.log().count("Equipment not found in list"), 1);
    EXPECT_EQ(host.log().count("AreaUnlocker not found in list"), 1);
    EXPECT_EQ(host.log().count("VendingMachine not found in list"), 1);
}

TEST(GlobalVariablesSlots, DumpNamesEveryRegistryField) {
    host::Host host;
    host::loadScene(host, host::Json::parse(kStationsScene), "stations");
    // The walk speed checked below is 0 until begin has run.
    host.tick(kFrame);
    const GlobalVariables& g = *GlobalVariables::instance;
    const host::Json dump = g.typeInfo()->writeFields(g);
    for (const char* name : {"playerStartSpeed",
                             "speedAddedOnEverylevel",
                             "plateColors",
                             "cashValue",
                             "playerUpgradeTime",
                             "cashAmount",
                             "playerWalkSpeed",
                             "playerMaxPlates",
                             "playerPickUpTime",
                             "trainerWalkSpeed",
                             "trainerMaxPlates",
                             "playerWalkSpeedLevel",
                             "playerMaxPlatesLevel",
                             "playerPickUpTimeLevel",
                             "trainerWalkSpeedLevel",
                             "trainerMaxPlatesLevel",
                             "area",
                             "cashier",
                             "trainer",
                             "barbellStorage",
                             "upgradeMachine",
                             "firstVendingServed",
                             "firstPickUp",
                             "firstFill",
                             "firstUnlock",
                             "progress1",
                             "equipments",
                             "equipmentUnlocks",
                             "equipmentSpent",
                             "areaUnlockers",
                             "areaUnlockersSpent",
                             "vendingMachines",
                             "vendingMachinesSpent",
                             "equipmentCash",
                             "vendingMachinesCash"})
        EXPECT_TRUE(dump.contains(name)) << name;
    // Station references are written as the "@" paths the scene file uses, in the registry's
    // order.
    EXPECT_EQ(dump["equipments"], host::Json::parse(R"(["@Gym/Press", "@Gym/Bench", "@Gym/Squat"])"));
    EXPECT_EQ(dump["equipmentUnlocks"], host::Json::parse("[false, true, false]"));
    EXPECT_EQ(dump["playerWalkSpeed"], 3.0);
    // The derived stats are shown, not set: a scene cannot hand them a value.
    EXPECT_FALSE(g.typeInfo()->field("playerWalkSpeed")->isSceneField());
    EXPECT_TRUE(g.typeInfo()->field("cashAmount")->isSceneField());
}

}  // namespace
