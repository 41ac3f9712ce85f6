// The unlock manager: the areas the registry's area number opens, and the nodes the guidance
// flags show or hide.
#include <gtest/gtest.h>

#include <string_view>

#include "stations/StationScene.h"
#include "stations/UnlockManager.h"

namespace {

using namespace station_test;

bool shown(StationWorld& w, std::string_view path) {
    return w.node(path).activeSelf();
}

TEST(UnlockManagerTest, AreaNumberOpensTheAreasBelowIt) {
    struct Case {
        int area;
        bool area2Open;
        bool zoneShown;
    };
    // The two rows are mirror images: area 1 leaves Area2 hidden behind its obstacle with the Zone
    // on show, and area 2 flips all three.
    for (const Case& c : {Case{1, false, true}, Case{2, true, false}}) {
        SCOPED_TRACE(c.area);
        StationWorld w;
        w.registry().area = c.area;  // a new game, or a restart after opening area 2
        w.host.tick(kFrame);
        EXPECT_EQ(shown(w, "Area2"), c.area2Open);
        EXPECT_EQ(shown(w, "Obstacle2"), !c.area2Open);
        EXPECT_EQ(shown(w, "Zone"), c.zoneShown);
        // The starting area keeps its scene state: here, oddly, with its obstacle standing.
        EXPECT_TRUE(shown(w, "Area1"));
        EXPECT_TRUE(shown(w, "Obstacle1"));
    }
}

TEST(UnlockManagerTest, EachGuidanceFlagShowsExactlyItsOwnGate) {
    struct Case {
        // A pointer to member lets a table row name the registry flag to set. It has to be tested
        // for null before it is applied to the registry, because the new-game row carries none.
        bool GlobalVariables::*flag;  // null: a new game
        const char* reveals;
    };
    // The empty string in the first row equals none of the gate names, so the comparison below
    // expects all four gates hidden on a new game.
    const Case cases[] = {{nullptr, ""},
                          {&GlobalVariables::barbellStorage, "Storage"},
                          {&GlobalVariables::upgradeMachine, "UpgradeMachine"},
                          {&GlobalVariables::progress1, "Stage2"},
                          {&GlobalVariables::firstUnlock, "UnlockGoal"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reveals);
        StationWorld w;
        if (c.flag) w.registry().*c.flag = true;
        w.host.tick(kFrame);
        // Checking the four gates against every row catches a flag that opens too much as well as
        // one that opens nothing: for progress1, Stage2 must be shown and the other three must
        // stay hidden.
        for (std::string_view gate : {"Storage", "UpgradeMachine", "Stage2", "UnlockGoal"})
            EXPECT_EQ(shown(w, gate), gate == c.reveals) << gate;
    }
}

TEST(UnlockManagerTest, RefreshAppliesFlagsSetDuringPlay) {
    StationWorld w;
    w.host.tick(kFrame);
    // The flag is set after the first tick, so begin has already run without it. There is no tick
    // before the checks either, which leaves the explicit refresh as what shows Storage.
    w.registry().barbellStorage = true;
    w.get<UnlockManager>("Progress").RefreshProgressMachines();
    EXPECT_TRUE(shown(w, "Storage"));
    EXPECT_FALSE(shown(w, "UnlockGoal"));
    EXPECT_FALSE(shown(w, "Stage2"));
}

TEST(UnlockManagerTest, SecondStageZoneForAnOpenAreaStaysHidden) {
    host::Json scene = stationScene();
    scene["nodes"].push_back(host::Json::parse(R"({ "name": "OldZone", "components": [
        { "type": "Collider", "isTrigger": true }, { "type": "AreaUnlocker", "area": 1, "unlockPrice": 5 } ] })"));
    scene["nodes"].push_back(host::Json::parse(R"({ "name": "NewZone", "components": [
        { "type": "Collider", "isTrigger": true }, { "type": "AreaUnlocker", "area": 3, "unlockPrice": 5 } ] })"));
    // One flag now governs Stage2 and both zones. On a new game the area number is 1, so OldZone's
    // area 1 is already open while NewZone's area 3 is not.
    componentEntry(scene, "Progress", "UnlockManager")["progress1"] = {"@Stage2", "@OldZone", "@NewZone"};
    StationWorld w(scene);
    w.host.tick(kFrame);
    EXPECT_FALSE(shown(w, "OldZone"));

    // The first machine bought: the focus half-way through shows the second stage.
    w.registry().progress1 = true;
    w.get<UnlockManager>("Progress").RefreshProgressMachines();
    EXPECT_TRUE(shown(w, "Stage2"));
    // Checked before another tick, so the refresh itself has to leave out the zone of an open
    // area. Showing it and relying on the zone to hide itself later would fail here.
    EXPECT_FALSE(shown(w, "OldZone")) << "not even until its own begin";
    EXPECT_TRUE(shown(w, "NewZone"));
}

}  // namespace
