// The camera focus: when it follows its goal, when the gates refresh, when it returns to the
// player and when the normal framing comes back, alone and overlapping.
#include <gtest/gtest.h>

#include "guidance/CamManager.h"
#include "stations/StationScene.h"

namespace {

using namespace station_test;

constexpr float kFocusDuration = 2;

struct FramingValues {
    float damping, lookaheadTime, lookaheadSmoothing;
    bool unlimitedSoftZone;
};
constexpr FramingValues kFocus{2, 0, 0, true};
constexpr FramingValues kNormal{0, 0.5f, 20, false};

bool framedAs(const host::FramingBody& f, const FramingValues& v) {
    return f.xDamping == v.damping && f.yDamping == v.damping && f.zDamping == v.damping &&
           f.lookaheadTime == v.lookaheadTime && f.lookaheadSmoothing == v.lookaheadSmoothing &&
           f.unlimitedSoftZone == v.unlimitedSoftZone;
}

/// Frames run until `done` holds (at most 10 s); the host time then.
template <class Pred>
double timeWhen(StationWorld& w, Pred done) {
    while (!done() && w.host.time() < 10) w.host.tick(kFrame);
    return w.host.time();
}

TEST(CamManagerTest, FocusFollowsItsGoalRefreshesHalfWayAndReturns) {
    StationWorld w;
    w.host.tick(kFrame);
    CamManager& cam = w.get<CamManager>("Rig");
    host::SceneNode& goal = w.node("UpgradeMachine");
    host::SceneNode& player = w.node("Player");

    cam.FocusOnObject(&goal, kFocusDuration);
    EXPECT_TRUE(framedAs(w.framing(), kFocus)) << "the framing changes at once";
    EXPECT_EQ(w.virtualCamera().follow, &player) << "the goal is followed from the end of the frame";
    // Set after the call, so the storage shows only through the refresh half-way.
    w.registry().barbellStorage = true;

    w.host.tick(kFrame);
    const double followed = w.host.time();
    EXPECT_EQ(w.virtualCamera().follow, &goal);

    const double refreshed = timeWhen(w, [&] { return w.node("Storage").activeSelf(); });
    EXPECT_NEAR(refreshed - followed, 1, 1e-6);
    const double returned = timeWhen(w, [&] { return w.virtualCamera().follow == &player; });
    EXPECT_NEAR(returned - followed, 2, 1e-6);
    EXPECT_TRUE(framedAs(w.framing(), kFocus)) << "the glide back keeps the soft framing";
    const double restored = timeWhen(w, [&] { return framedAs(w.framing(), kNormal); });
    EXPECT_NEAR(restored - followed, 4, 1e-6);
    EXPECT_EQ(w.host.runningSequences(), 0u);
}

TEST(CamManagerTest, OverlappingFocusesEndWithTheLaterOnesFraming) {
    StationWorld w;
    w.host.tick(kFrame);
    CamManager& cam = w.get<CamManager>("Rig");
    host::SceneNode& player = w.node("Player");
    const double start = w.host.time();
    cam.FocusOnObject(&w.node("UpgradeMachine"), kFocusDuration);
    w.run(1);
    cam.FocusOnObject(&w.node("Bench"), kFocusDuration);

    w.run(0.5);
    EXPECT_EQ(w.virtualCamera().follow, &w.node("Bench")) << "the later goal replaces the earlier one";
    w.run(1);  // neither knows of the other: the first turns back to the player on its own clock
    EXPECT_EQ(w.virtualCamera().follow, &player);

    timeWhen(w, [&] { return framedAs(w.framing(), kNormal); });
    EXPECT_NEAR(w.host.time() - start, 4, 2 * kFrame) << "the first restores the framing on its own clock";
    w.framing().xDamping = 7;  // whatever happens in between, the later focus has the last word
    w.run(1.1);
    EXPECT_TRUE(framedAs(w.framing(), kNormal));
    EXPECT_EQ(w.virtualCamera().follow, &player);
}

}  // namespace
