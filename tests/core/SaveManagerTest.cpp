// Save slots: the autosave cadence, the save on quit, a restart on the same save file, and what a
// saved game that no longer fits the scene (or never could be played) loads as.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "core/GlobalVariables.h"
#include "core/SaveManager.h"
#include "core/SaveSlots.h"
#include "host/Host.h"
#include "host/files/SceneFile.h"
#include "host/save/SaveStore.h"
#include "support/Helpers.h"
#include "support/SaveFiles.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

using test_support::kFrame;

// Takes a small gym scene through loading, playing, saving and restarting. A test may plant rows
// in the host's store, then loadGym builds the scene, and the first tick brings the stored values
// into GlobalVariables; before that tick the registry holds the scene's own defaults. Later ticks
// autosave and quit saves once more, so tests read results from the registry, the store or the
// file itself. Expected lists follow the gym's registry order: three machines, one zone, two
// vending machines.
const char* const kKeys[] = {
    "cashAmount",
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
    "equipmentUnlocks",
    "equipmentSpent",
    "areaUnlockersSpent",
    "vendingMachinesSpent",
    "equipmentCash",
    "vendingMachinesCash",
};

// The save manager is listed last so that beginning first is its execution order's doing.
const char* kGymScene = R"({"nodes": [
  {"name": "Gym", "children": [
    {"name": "Bench", "components": [{"type": "Equipment", "equipmentUnlocked": true, "unlockPrice": 100}]},
    {"name": "Squat", "components": [{"type": "Equipment", "spentAmount": 25, "unlockPrice": 100}]},
    {"name": "Press", "components": [{"type": "Equipment", "spentAmount": 7, "unlockPrice": 100}]},
    {"name": "Expand", "components": [{"type": "AreaUnlocker", "area": 2, "spentAmount": 12, "unlockPrice": 100}]},
    {"name": "DrinksA", "components": [{"type": "VendingMachine", "unlockPrice": 100}]},
    {"name": "DrinksB", "components": [{"type": "VendingMachine", "spentAmount": 40, "unlockPrice": 100}]},
    {"name": "Area1"}, {"name": "Area2"}, {"name": "Area3"}
  ]},
  {"name": "Progress", "components": [{"type": "UnlockManager", "areas": ["@Gym/Area1", "@Gym/Area2", "@Gym/Area3"]}]},
  {"name": "Registry", "components": [{"type": "GlobalVariables",
    "equipments": ["@Gym/Bench", "@Gym/Squat", "@Gym/Press"],
    "areaUnlockers": ["@Gym/Expand"],
    "vendingMachines": ["@Gym/DrinksA", "@Gym/DrinksB"]}]},
  {"name": "Saves", "components": [{"type": "SaveManager"}]}
]})";

TEST(SaveManagerTest, SlotTableHoldsTheKeysInSaveOrder) {
    // Equal sizes are asserted first, since the loop indexes kKeys by the table's length.
    ASSERT_EQ(kSaveSlots.size(), std::size(kKeys));
    for (size_t i = 0; i < kSaveSlots.size(); ++i) {
        EXPECT_STREQ(kSaveSlots[i].key, kKeys[i]) << i;
        // Compares addresses, so the lookup must return the table's own entry; a key listed twice
        // would fail at one of its two positions.
        EXPECT_EQ(findSaveSlot(kKeys[i]), &kSaveSlots[i]) << kKeys[i];
    }
    EXPECT_EQ(findSaveSlot("playerWalkSpeed"), nullptr) << "derived stats are not saved";
}

// Loads without ticking, so stored values have not been applied when it returns. The reference
// points into the host's scene and is good just as long as that host lives.
GlobalVariables& loadGym(host::Host& host) {
    host::loadScene(host, host::Json::parse(kGymScene), "gym");
    return *GlobalVariables::instance;
}

// Looks for the key with its quotes, so a warning about "trainerWalkSpeedLevel" does not count as
// one about "trainer", nor "areaUnlockersSpent" as "area".
bool warnedAbout(const host::Log& log, const std::string& key) {
    for (const host::LogLine& line : log.lines())
        if (line.level == host::LogLevel::Warning && line.text.find('"' + key + '"') != std::string::npos)
            return true;
    return false;
}

/// Every saved field set away from its default (the lists keep the scene's lengths).
void playAWhile(GlobalVariables& g) {
    g.cashAmount = 1234;
    g.playerWalkSpeedLevel = 4;
    g.playerMaxPlatesLevel = 5;
    g.playerPickUpTimeLevel = 6;
    g.trainerWalkSpeedLevel = 7;
    g.trainerMaxPlatesLevel = 8;
    g.area = 3;
    g.cashier = true;
    g.trainer = 2;
    g.barbellStorage = g.upgradeMachine = g.firstVendingServed = g.firstPickUp = true;
    g.firstFill = g.firstUnlock = g.progress1 = true;
    g.equipmentUnlocks = {true, true, false};
    g.equipmentSpent = {0, 30, 11};
    g.areaUnlockersSpent = {50};
    g.vendingMachinesSpent = {9, 40};
    g.equipmentCash = {30, 0, 250};
    g.vendingMachinesCash = {20, 10};
}

// The wait starts over at the frame that saved: frame 601 is the first past ten seconds, and 601
// more frames put the second save at 1202, not 1201.
TEST(SaveManagerTest, FirstAutosaveOnTheFirstFrameAfterTenSecondsThenEveryTenSecondsAndAFrame) {
    host::Host host;
    GlobalVariables& g = loadGym(host);
    host::SaveStore& store = host.saveStore();
    int frame = 0;
    auto step = [&] {
        ++frame;
        g.cashAmount = frame;  // so the store shows which frame it was saved in
        host.tick(kFrame);
    };
    while (frame < 600) {
        step();
        // Asserted in each frame, so a save that comes early stops the test at the frame that made
        // it.
        ASSERT_FALSE(store.has("cashAmount")) << "saved early, in frame " << frame;
    }
    step();
    for (const char* key : kKeys) EXPECT_TRUE(store.has(key)) << key;
    // The fallback of -1 is a value this test never stores, so a missing slot cannot pass for a
    // saved one.
    EXPECT_EQ(store.load("cashAmount", -1), 601);
    EXPECT_EQ(store.load("equipmentSpent", std::vector<int>{}), (std::vector<int>{0, 25, 7}));
    while (frame < 1201) {
        step();
        ASSERT_EQ(store.load("cashAmount", -1), 601) << "saved again early, in frame " << frame;
    }
    step();
    EXPECT_EQ(store.load("cashAmount", -1), 1202);
}

// The autosave falls in frame 601 and the next is not due before frame 1202. The 180 frames after
// it reach just 781, so the values 77 and 26 can get into the store through quit alone.
TEST(SaveManagerTest, QuitThreeSecondsAfterAnAutosaveStoresTheQuitMoment) {
    host::Host host;
    GlobalVariables& g = loadGym(host);
    for (int i = 0; i < 601; ++i) host.tick(kFrame);
    // Reading 0 and not the fallback -1 proves that the autosave took place.
    ASSERT_EQ(host.saveStore().load("cashAmount", -1), 0);
    for (int i = 0; i < 180; ++i) host.tick(kFrame);
    g.cashAmount = 77;
    g.equipmentSpent[1] = 26;
    host.quit();
    EXPECT_EQ(host.saveStore().load("cashAmount", -1), 77);
    EXPECT_EQ(host.saveStore().load("equipmentSpent", std::vector<int>{}), (std::vector<int>{0, 26, 7}));
}

// The freshly loaded registry holds a cash amount of 0. Saving it here would replace the 500 of a
// game that was never read in.
TEST(SaveManagerTest, QuitBeforeTheFirstFrameKeepsTheStoredGame) {
    host::Host host;
    host.saveStore().save("cashAmount", 500);
    loadGym(host);
    host.quit();  // the load has not run yet: this run has nothing of its own to save
    EXPECT_EQ(host.saveStore().load("cashAmount", -1), 500);
}

TEST(SaveManagerTest, AutosaveReachesTheFileInTheBackgroundAndTheQuitSaveBeforeTheQuitReturns) {
    TempDir dir;
    host::HostOptions options;
    options.savePath = dir.file("save.db");
    host::Host host(options);
    GlobalVariables& g = loadGym(host);
    g.cashAmount = 40;
    for (int i = 0; i < 601; ++i) host.tick(kFrame);
    // The file itself, read past the game's store (which holds the file's lock).
    auto stored = [&](const std::string& key) {
        // Reads the stored text as it stands: numbers in decimal, lists as JSON without spaces, so
        // the takings of two machines read "[0,41]".
        return host::sqlOn(options.savePath, "SELECT value FROM slots WHERE key = '" + key + "'");
    };
    // Waits for the background write; without it the query below could run before the autosave
    // reaches the file.
    host.saveStore().flush();
    EXPECT_EQ(stored("cashAmount"), "40");
    g.cashAmount = 77;
    // Entry 1 is DrinksB, which the scene starts at 40; entry 0 is DrinksA at 0.
    g.vendingMachinesSpent[1] = 41;
    host.quit();  // no flush: the quit itself waits for the write
    EXPECT_EQ(stored("cashAmount"), "77");
    EXPECT_EQ(stored("vendingMachinesSpent"), "[0,41]");
}

TEST(SaveManagerTest, RestartOnTheSameSaveFileRestoresEverySlot) {
    TempDir dir;
    host::HostOptions options;
    options.savePath = dir.file("save.db");
    {
        // The inner scope destroys this host before the second one opens the same file, because a
        // store holds the file's lock while it is open.
        host::Host first(options);
        GlobalVariables& g = loadGym(first);
        // Runs the first load on an empty store. It is also needed for the save: a quit before the
        // first frame stores nothing.
        first.tick(kFrame);
        EXPECT_EQ(g.cashAmount, 0) << "a first run keeps the defaults";
        EXPECT_EQ(g.equipmentSpent, (std::vector<int>{0, 25, 7}));
        playAWhile(g);
        first.quit();
    }
    host::Host second(options);
    GlobalVariables& g = loadGym(second);
    second.tick(kFrame);
    // A bare registry outside any scene, filled by the same helper as the first run, so the
    // expected values cannot drift from the ones that were saved.
    GlobalVariables expected;
    playAWhile(expected);
    EXPECT_EQ(g.cashAmount, expected.cashAmount);
    EXPECT_EQ(g.playerWalkSpeedLevel, expected.playerWalkSpeedLevel);
    EXPECT_EQ(g.playerMaxPlatesLevel, expected.playerMaxPlatesLevel);
    EXPECT_EQ(g.playerPickUpTimeLevel, expected.playerPickUpTimeLevel);
    EXPECT_EQ(g.trainerWalkSpeedLevel, expected.trainerWalkSpeedLevel);
    EXPECT_EQ(g.trainerMaxPlatesLevel, expected.trainerMaxPlatesLevel);
    EXPECT_EQ(g.area, expected.area);
    EXPECT_EQ(g.cashier, expected.cashier);
    EXPECT_EQ(g.trainer, expected.trainer);
    EXPECT_EQ(g.barbellStorage, expected.barbellStorage);
    EXPECT_EQ(g.upgradeMachine, expected.upgradeMachine);
    EXPECT_EQ(g.firstVendingServed, expected.firstVendingServed);
    EXPECT_EQ(g.firstPickUp, expected.firstPickUp);
    EXPECT_EQ(g.firstFill, expected.firstFill);
    EXPECT_EQ(g.firstUnlock, expected.firstUnlock);
    EXPECT_EQ(g.progress1, expected.progress1);
    EXPECT_EQ(g.equipmentUnlocks, expected.equipmentUnlocks);
    EXPECT_EQ(g.equipmentSpent, expected.equipmentSpent);
    EXPECT_EQ(g.areaUnlockersSpent, expected.areaUnlockersSpent);
    EXPECT_EQ(g.vendingMachinesSpent, expected.vendingMachinesSpent);
    EXPECT_EQ(g.equipmentCash, expected.equipmentCash);
    EXPECT_EQ(g.vendingMachinesCash, expected.vendingMachinesCash);
    // The load came before the registry's own begin, so the stats follow the loaded levels.
    EXPECT_EQ(g.playerWalkSpeed, 5.0f);
    // The saved levels differ from stat to stat, so a stat derived from the wrong level would
    // show: plates level 5 gives 11, pick-up level 6 gives 0.5, trainer speed level 7 gives 5.5
    // cut to 5, and trainer plates level 8 gives 14.
    EXPECT_EQ(g.playerMaxPlates, 11);
    EXPECT_EQ(g.playerPickUpTime, 0.5f);
    EXPECT_EQ(g.trainerWalkSpeed, 5.0f);
    EXPECT_EQ(g.trainerMaxPlates, 14);
}

TEST(SaveManagerTest, StoredListsShorterThanTheSceneGainTheNewStationsDefaults) {
    host::Host host;
    host::SaveStore& store = host.saveStore();
    store.save("equipmentUnlocks", std::vector<bool>{false});
    store.save("equipmentSpent", std::vector<int>{5});
    // An empty stored list counts as a short one: the zone takes its 12 from the scene.
    store.save("areaUnlockersSpent", std::vector<int>{});
    store.save("vendingMachinesSpent", std::vector<int>{1, 2, 3});  // longer: kept as stored
    GlobalVariables& g = loadGym(host);
    host.tick(kFrame);
    // Entry 0 is the stored false, which wins over the scene's unlocked Bench; entries 1 and 2 are
    // the scene's defaults for Squat and Press. The spent list works the same way, with the stored
    // 5 followed by the scene's 25 and 7.
    EXPECT_EQ(g.equipmentUnlocks, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(g.equipmentSpent, (std::vector<int>{5, 25, 7}));
    EXPECT_EQ(g.areaUnlockersSpent, (std::vector<int>{12}));
    EXPECT_EQ(g.vendingMachinesSpent, (std::vector<int>{1, 2, 3}));
    // Saving writes the surplus third entry back, so a round trip through a scene with fewer
    // stations does not lose it.
    host.quit();
    EXPECT_EQ(store.load("vendingMachinesSpent", std::vector<int>{}), (std::vector<int>{1, 2, 3}));
}

// A scene that lost a station keeps its entries; a list far past every station is cut, not
// rewritten at every save.
TEST(SaveManagerTest, StoredListsFarLongerThanTheSceneAreCutWithAWarning) {
    constexpr size_t kept = 3 + SaveManager::kSpareEntries;  // the scene has three machines
    // Covers one entry more than the scene has machines, the longest list kept whole, the first
    // length that is cut, and one far beyond it.
    for (const size_t length : {size_t{4}, kept, kept + 1, size_t{100'000}}) {
        SCOPED_TRACE(length);
        host::Host host;
        std::vector<int> spent(length, 9);
        // Marks the front, so the check after loading shows that the list is cut at its end and
        // the entries of the scene's stations stay in place.
        spent[0] = 1;
        host.saveStore().save("equipmentSpent", spent);
        host.saveStore().save("equipmentUnlocks", std::vector<bool>(length, true));
        GlobalVariables& g = loadGym(host);
        host.tick(kFrame);
        const size_t loaded = std::min(length, kept);
        EXPECT_EQ(g.equipmentSpent.size(), loaded);
        EXPECT_EQ(g.equipmentSpent.front(), 1);
        EXPECT_EQ(g.equipmentUnlocks, std::vector<bool>(loaded, true));
        // The warning is tied to the cut: a list of exactly the kept length loads silently.
        EXPECT_EQ(warnedAbout(host.log(), "equipmentSpent"), length > kept);
        EXPECT_EQ(warnedAbout(host.log(), "equipmentUnlocks"), length > kept);
        host.quit();
        // The quit saves the list at its loaded length, so an overlong list is shortened in the
        // store too.
        EXPECT_EQ(host.saveStore().load("equipmentSpent", std::vector<int>{}).size(), loaded);
    }
}

// A damaged save is salvaged into what the game can play: rows it never saved go, and the money
// comes from one moment, so collected cash is not paid again nor waiting cash lost.
TEST(SaveManagerTest, SalvageKeepsOnlyTheGamesKeysAndTheMoneyOfOneMoment) {
    using Row = host::SaveStore::Row;
    // The older copy: 260 in hand, 240 waiting at the first machine and 10 at the second vending
    // machine.
    const std::vector<Row> good = {{"cashAmount", "int", "260"},
                                   {"equipmentCash", "list of int", "[240,0,0]"},
                                   {"vendingMachinesCash", "list of int", "[0,10]"},
                                   {"area", "int", "1"}};
    // In the first case the file has 500 in hand but no piles. Joining that 500 to the copy's pile
    // of 240 would pay the pile twice, as 260 + 240 is already 500, so the three money slots come
    // from the copy together. In the second case the file has all three, and its zeros stand
    // although the copy holds more.
    const struct {
        const char* what;
        const char* fileRows;
        int cash;
        std::vector<int> piles;
        std::vector<int> takings;
    } cases[] = {
        {"the file lost the piles: all the money from the copy",
         "('cashAmount', 'int', '500')",
         260,
         {240, 0, 0},
         {0, 10}},
        {"the file kept all the money: none from the copy",
         "('cashAmount', 'int', '500'), ('equipmentCash', 'list of int', '[0,0,0]'),"
         "('vendingMachinesCash', 'list of int', '[0,0]')",
         500,
         {0, 0, 0},
         {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // The rows below go into a table called saved, not the slots table the store writes, so
        // the file has to be salvaged before the game can load it.
        const std::string path = dir.file("save.db");
        // Rows the game never saved: raw bytes for a key, a type it does not know.
        host::sqlOn(path,
                    std::string("CREATE TABLE saved(key TEXT, type TEXT, value TEXT); INSERT INTO saved "
                                "VALUES (char(1, 254, 7), 'int', '7'), ('trainer', 'float', '2.5'), "
                                "('area', 'int', '2'), ") +
                        c.fileRows);
        {
            // Plants the copy beside the save file, under the same name with ".last-good" added.
            // The store is a temporary, closed at the end of its statement, and the log is
            // declared first because the store uses it. Both are gone before the game's host opens
            // the save.
            host::Log log;
            host::SaveStore(log, path + ".last-good").restore(good);
        }
        host::HostOptions options;
        options.savePath = path;
        host::Host host(options);
        GlobalVariables& g = loadGym(host);
        host.tick(kFrame);
        EXPECT_EQ(g.cashAmount, c.cash);
        EXPECT_EQ(g.equipmentCash, c.piles);
        EXPECT_EQ(g.vendingMachinesCash, c.takings);
        EXPECT_EQ(g.area, 2) << "the rest of the file still wins over the older copy";
        // The stored trainer row had the type float, so it is dropped and the default remains.
        EXPECT_EQ(g.trainer, 0);
        // Looks at the store and not just the registry: the row with the raw-byte key must be gone
        // from there as well, or later saves would carry it along.
        for (const Row& row : host.saveStore().rows())
            EXPECT_TRUE(findSaveSlot(row.key) && row.type != "float") << row.key << " " << row.type;
    }
}

struct StoredInt {
    const char* key;
    int stored;
    int loaded;
    // A pointer to member, so one loop can read a different registry field for each row.
    int GlobalVariables::*field;
};

const StoredInt kStoredInts[] = {
    {"playerWalkSpeedLevel", 0, 1, &GlobalVariables::playerWalkSpeedLevel},
    {"playerMaxPlatesLevel", 11, 10, &GlobalVariables::playerMaxPlatesLevel},
    {"playerPickUpTimeLevel", -4, 1, &GlobalVariables::playerPickUpTimeLevel},
    {"trainerWalkSpeedLevel", 2147483647, 10, &GlobalVariables::trainerWalkSpeedLevel},
    {"trainerMaxPlatesLevel", 10, 10, &GlobalVariables::trainerMaxPlatesLevel},
    {"cashAmount", -3, 0, &GlobalVariables::cashAmount},
    {"cashAmount", 90000, 90000, &GlobalVariables::cashAmount},
    {"trainer", -1, 0, &GlobalVariables::trainer},
    {"area", 0, 1, &GlobalVariables::area},
    {"area", 3, 3, &GlobalVariables::area},
    {"area", 4, 3, &GlobalVariables::area},  // the scene has three areas
};

// Each value moves to the closest end of its range: level 11 and level 2147483647 load as 10,
// level -4 as 1, cash -3 as 0. The top of the area range comes from the scene, so 4 loads as 3
// here.
TEST(SaveManagerTest, ValuesTheGameCannotHoldLoadAsTheNearestOneWithAWarning) {
    for (const StoredInt& row : kStoredInts) {
        // The stored value is part of the trace because cashAmount and area appear in several
        // rows.
        SCOPED_TRACE(std::string(row.key) + " " + std::to_string(row.stored));
        host::Host host;
        host.saveStore().save(row.key, row.stored);
        GlobalVariables& g = loadGym(host);
        host.tick(kFrame);
        EXPECT_EQ(g.*row.field, row.loaded);
        // A warning is expected exactly when the value had to change, so a value already in range,
        // such as area 3, must load silently.
        EXPECT_EQ(warnedAbout(host.log(), row.key), row.loaded != row.stored);
    }
}

// Entries are judged one by one: {-5, 10, -1} loads as {0, 10, 0}, keeping the good 10 between two
// bad amounts. The vending machines' spent list has nothing negative and shows that a sound list
// is neither changed nor warned about.
TEST(SaveManagerTest, NegativeAmountsLoadAsNothingWithAWarning) {
    host::Host host;
    host.saveStore().save("equipmentSpent", std::vector<int>{-5, 10, -1});
    host.saveStore().save("vendingMachinesSpent", std::vector<int>{4, 40});
    host.saveStore().save("equipmentCash", std::vector<int>{20, -30, 0});
    host.saveStore().save("vendingMachinesCash", std::vector<int>{-5, 10});
    GlobalVariables& g = loadGym(host);
    host.tick(kFrame);
    EXPECT_EQ(g.equipmentSpent, (std::vector<int>{0, 10, 0}));
    EXPECT_TRUE(warnedAbout(host.log(), "equipmentSpent"));
    EXPECT_EQ(g.vendingMachinesSpent, (std::vector<int>{4, 40}));
    EXPECT_FALSE(warnedAbout(host.log(), "vendingMachinesSpent"));
    EXPECT_EQ(g.equipmentCash, (std::vector<int>{20, 0, 0}));
    EXPECT_TRUE(warnedAbout(host.log(), "equipmentCash"));
    EXPECT_EQ(g.vendingMachinesCash, (std::vector<int>{0, 10}));
    EXPECT_TRUE(warnedAbout(host.log(), "vendingMachinesCash"));
}

// A save made before the piles and the takings were kept holds every other slot: nothing waits.
TEST(SaveManagerTest, ASaveWithoutTheWaitingCashLoadsWithNothingWaiting) {
    host::Host host;
    host.saveStore().save("cashAmount", 300);
    // As long as the gym's list of machines, so nothing has to be filled in from the scene.
    host.saveStore().save("equipmentUnlocks", std::vector<bool>{true, true, false});
    GlobalVariables& g = loadGym(host);
    host.tick(kFrame);
    EXPECT_EQ(g.cashAmount, 300);
    EXPECT_EQ(g.equipmentCash, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(g.vendingMachinesCash, (std::vector<int>{0, 0}));
    // A slot absent from the store is normal and keeps its default without a warning. The load is
    // silent as well, since the gym's registry lists each of its stations.
    EXPECT_TRUE(host.log().lines().empty());
}

}  // namespace
