// The plate storage: one plate per pick-up interval up to the capacity, the loading circle and
// the count label, leaving and coming back, and the guidance steps at the storage.
#include <gtest/gtest.h>

#include <vector>

#include "stations/BarbellStorage.h"
#include "stations/StationScene.h"

namespace {

using namespace station_test;

constexpr const char* kCapacityFull = "capacity Full";

/// A world past its first frame in the Load stage of the guidance: the storage is revealed.
struct LoadStage {
    StationWorld w;
    LoadStage() {
        w.registry().barbellStorage = true;
        w.host.tick(kFrame);
    }
};

/// Runs frames until the player holds `plates`, or `limit` seconds have passed; the time taken.
double timeUntilPlates(StationWorld& w, int plates, double limit) {
    const double start = w.host.time();
    while (w.player().pickedPlatesAmount() < plates && w.host.time() - start < limit) w.host.tick(kFrame);
    return w.host.time() - start;
}

TEST(BarbellStorageTest, HandsOnePlatePerIntervalUntilTheCapacity) {
    LoadStage s;
    StationWorld& w = s.w;
    const host::UIImage& circle = w.get<host::UIImage>("HUD/Circle");
    const host::UIText& count = w.get<host::UIText>("HUD/Count");
    EXPECT_FALSE(circle.node().activeSelf()) << "hidden until the player enters";
    EXPECT_FALSE(count.node().activeSelf());

    w.stepInto("Storage");
    w.host.tick(kFrame);
    EXPECT_EQ(count.text, "0/4");
    EXPECT_TRUE(circle.node().activeSelf());
    EXPECT_EQ(w.get<host::ParticleEffect>("Storage/Holo").playCount(), 1);
    const double entered = w.host.time() - kFrame;

    w.run(0.5);
    EXPECT_NEAR(circle.fillAmount(), 0.5f, 0.05f);

    std::vector<double> arrivals;
    for (int plates = 1; plates <= 4; ++plates) {
        timeUntilPlates(w, plates, 2);
        arrivals.push_back(w.host.time() - entered);
        EXPECT_EQ(w.logged(kCapacityFull), plates == 4 ? 1 : 0);
    }
    // About 1, 2, 3 and 4 s: each interval is the pick-up time of frames plus the frame of the
    // pick-up itself, which adds no time.
    double previous = 0;
    for (int i = 0; i < 4; ++i) {
        const double interval = arrivals[i] - previous;
        EXPECT_GE(interval, 1.0) << "plate " << i + 1;
        EXPECT_LE(interval, 1.0 + 2 * kFrame + 1e-9) << "plate " << i + 1;
        previous = arrivals[i];
    }
    EXPECT_EQ(count.text, "4/4");
    EXPECT_EQ(circle.fillAmount(), 1);
    EXPECT_FALSE(w.storage().currentlyLoading);

    // The new plate appears at the storage's child 0 and flies onto the bar.
    const host::SceneNode& first = *w.player().plateStack().plates()[0];
    EXPECT_EQ(first.parent(), &w.node("Player/BarbellRoot/Plates"));

    w.run(3);
    EXPECT_EQ(w.player().pickedPlatesAmount(), 4);
    EXPECT_EQ(w.logged(kCapacityFull), 1);
    // Said at every full load, so a line for looking closely rather than the default log.
    for (const host::LogLine& line : w.host.log().lines()) {
        if (line.text == kCapacityFull) {
            EXPECT_EQ(line.level, host::LogLevel::Debug);
        }
    }
}

TEST(BarbellStorageTest, PlayerEnteringFullGetsAFullCircleAndNoPlate) {
    LoadStage s;
    StationWorld& w = s.w;
    w.loadPlates(4);
    w.stepInto("Storage");
    w.host.tick(kFrame);
    EXPECT_EQ(w.get<host::UIText>("HUD/Count").text, "4/4");
    EXPECT_EQ(w.get<host::UIImage>("HUD/Circle").fillAmount(), 1);
    EXPECT_EQ(w.logged(kCapacityFull), 1);
    w.run(3);
    EXPECT_EQ(w.player().pickedPlatesAmount(), 4);
    EXPECT_EQ(w.logged(kCapacityFull), 1);
}

TEST(BarbellStorageTest, LeavingHalfWayAndComingBackRestartsTheInterval) {
    LoadStage s;
    StationWorld& w = s.w;
    const host::UIImage& circle = w.get<host::UIImage>("HUD/Circle");
    w.stepInto("Storage");
    w.run(0.6);
    w.stepOut();
    w.host.tick(kFrame);
    EXPECT_FALSE(circle.node().activeSelf());
    EXPECT_FALSE(w.get<host::UIText>("HUD/Count").node().activeSelf());
    EXPECT_EQ(circle.fillAmount(), 0);
    EXPECT_FALSE(w.storage().currentlyLoading);

    w.run(1);
    w.stepInto("Storage");
    w.host.tick(kFrame);
    EXPECT_LT(circle.fillAmount(), 0.05f);
    const double wait = timeUntilPlates(w, 1, 2);
    EXPECT_GE(wait, 1.0) << "a whole interval again, not the rest of the old one";
    EXPECT_LE(wait, 1.0 + 2 * kFrame + 1e-9);
}

TEST(BarbellStorageTest, SecondPlateOfTheLoadStagePointsAtTheFirstMachineOnce) {
    LoadStage s;
    StationWorld& w = s.w;
    ArrowIndicator& arrow = w.get<ArrowIndicator>("Indicator");
    const host::SceneNode& pointer = w.node("Indicator/Pointer");
    arrow.Indicate(&w.node("Storage"));
    w.host.tick(kFrame);
    ASSERT_TRUE(pointer.activeSelf());

    w.stepInto("Storage");
    w.host.tick(kFrame);
    EXPECT_FALSE(pointer.activeSelf()) << "the player has reached the storage the arrow showed";

    timeUntilPlates(w, 1, 2);
    EXPECT_FALSE(w.registry().firstFill) << "one plate does not move the guidance on";
    timeUntilPlates(w, 2, 2);
    EXPECT_TRUE(w.registry().firstFill);
    EXPECT_EQ(w.virtualCamera().follow, &w.node("Bench"))
        << "the focus follows its goal from the end of that frame";
    w.host.tick(kFrame);
    EXPECT_TRUE(pointer.activeSelf());
    EXPECT_EQ(w.node("Indicator").position(), w.node("Bench").position());

    arrow.StopIndicating();
    timeUntilPlates(w, 3, 2);
    w.run(0.1);
    EXPECT_FALSE(pointer.activeSelf()) << "later plates do not point again";
}

TEST(BarbellStorageTest, OutsideTheLoadStageTheArrowIsLeftAlone) {
    StationWorld w;
    w.host.tick(kFrame);
    w.node("Storage").setActive(true);  // the gate keeps it hidden; shown here to use it anyway
    w.get<ArrowIndicator>("Indicator").Indicate(&w.node("UpgradeMachine"));
    w.host.tick(kFrame);

    w.stepInto("Storage");
    timeUntilPlates(w, 2, 3);
    w.run(0.1);
    EXPECT_EQ(w.player().pickedPlatesAmount(), 2);
    EXPECT_FALSE(w.registry().firstFill);
    EXPECT_TRUE(w.node("Indicator/Pointer").activeSelf());
    EXPECT_EQ(w.node("Indicator").position(), w.node("UpgradeMachine").position());
    EXPECT_EQ(w.virtualCamera().follow, &w.node("Player"));
}

}  // namespace
