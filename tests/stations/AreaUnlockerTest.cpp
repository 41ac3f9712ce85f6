// Expansion zones: paying a zone off opens its area; a moving or penniless player pays nothing;
// zones without a slot, with a paid-off save, or paid out of order.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "stations/AreaUnlocker.h"
#include "stations/StationScene.h"

namespace {

using namespace station_test;

constexpr const char* kNotFound = "AreaUnlocker not found in list";

bool shown(StationWorld& w, std::string_view path) {
    // Looks at the node's own flag, not at whether its parents are active.
    return w.node(path).activeSelf();
}

TEST(AreaUnlockerTest, PayingTheZoneToItsPriceOpensItsArea) {
    StationWorld w;
    GlobalVariables& registry = w.registry();
    registry.cashAmount = 8;
    // The first tick lets the zone begin and write its label, which is read next.
    w.host.tick(kFrame);
    const host::UIText& label = w.get<host::UIText>("Zone/Label");
    EXPECT_EQ(label.text, "EXPAND\n5$");

    w.stepInto("Zone");
    // Each step pays one: after step 1 the label shows 4$ and the area is still 1; after step 5 it
    // shows 0$ and the area becomes 2. Of the 8 in cash, 3 remain.
    for (int step = 1; step <= 5; ++step) {
        w.host.tick(kStep);
        SCOPED_TRACE(step);
        EXPECT_EQ(label.text, "EXPAND\n" + std::to_string(5 - step) + "$");
        EXPECT_EQ(registry.areaUnlockersSpent[0], step);
        EXPECT_EQ(registry.area, step == 5 ? 2 : 1);
    }
    EXPECT_TRUE(shown(w, "Area2"));
    EXPECT_FALSE(shown(w, "Obstacle2"));
    EXPECT_FALSE(shown(w, "Zone"));
    EXPECT_EQ(w.sounds("expand"), 1);
    EXPECT_TRUE(w.host.haptics().pulses().empty());

    w.run(0.5, kStep);
    EXPECT_EQ(registry.cashAmount, 3) << "the hidden zone takes nothing more";
}

// The moving player has 10, enough for the price of 5, so only the movement can hold the payment
// back; the other stands still with nothing.
TEST(AreaUnlockerTest, MovingOrPennilessPlayerPaysNothing) {
    for (bool moving : {true, false}) {
        SCOPED_TRACE(moving);
        StationWorld w;
        w.registry().cashAmount = moving ? 10 : 0;
        w.host.tick(kFrame);
        if (moving) {
            w.joystick().setAxes(1, 0);
            // A tick with the stick pushed makes the player already moving when the zone is
            // entered.
            w.host.tick(kFrame);
        }
        w.stepInto("Zone");
        w.run(0.2, kStep);
        EXPECT_EQ(w.zone().spentAmount, 0);
        EXPECT_EQ(w.registry().cashAmount, moving ? 10 : 0);
        EXPECT_EQ(w.get<host::UIText>("Zone/Label").text, "EXPAND\n5$");
    }
}

TEST(AreaUnlockerTest, UnlistedZoneStillOpensItsAreaButStoresNothing) {
    host::Json scene = stationScene();
    // The scene is edited before the world is built from it: the registry lists no zones, so this
    // one has no slot to load from or store to.
    componentEntry(scene, "Registry", "GlobalVariables")["areaUnlockers"] = host::Json::array();
    componentEntry(scene, "Zone", "AreaUnlocker")["spentAmount"] = 3;
    StationWorld w(scene);
    w.registry().cashAmount = 10;
    w.host.tick(kFrame);
    EXPECT_EQ(w.logged(kNotFound), 1);
    EXPECT_EQ(w.zone().spentAmount, 3) << "the scene value stays";

    w.stepInto("Zone");
    // With 3 of 5 already paid, two steps finish the zone and take the cash from 10 to 8. The
    // message is logged once at the start and once for each payment, three in all.
    w.run(2 * kStep, kStep);
    EXPECT_EQ(w.registry().area, 2);
    EXPECT_EQ(w.registry().cashAmount, 8);
    EXPECT_TRUE(w.registry().areaUnlockersSpent.empty());
    EXPECT_EQ(w.logged(kNotFound), 3);
}

TEST(AreaUnlockerTest, PaidAmountAtOrAboveALoweredPriceOpensTheAreaAtBegin) {
    StationWorld w;
    // Set before the first tick, because the stored amount is read when the zone begins; 7 is over
    // the price of 5, so the area opens with no player in the zone.
    w.registry().areaUnlockersSpent[0] = 7;  // saved while the price was higher
    w.host.tick(kFrame);
    EXPECT_EQ(w.registry().area, 2);
    EXPECT_TRUE(shown(w, "Area2"));
    EXPECT_FALSE(shown(w, "Obstacle2"));
    EXPECT_FALSE(shown(w, "Zone"));
}

TEST(AreaUnlockerTest, ZonePaidOutOfOrderNeverClosesOpenAreas) {
    StationWorld w;
    w.host.tick(kFrame);
    w.registry().area = 3;
    // This zone opens area 2, which must not pull the registry back from 3.
    w.zone().UnlockArea();
    EXPECT_EQ(w.registry().area, 3);
}

}  // namespace
