// The pointer arrow: hidden until a pointing completes its wait, placed once at the goal plus the
// offset, and a stop that does not cancel a pointing still waiting.
#include <gtest/gtest.h>

#include "guidance/ArrowIndicator.h"
#include "stations/StationScene.h"

namespace {

using namespace station_test;

// Drives the indicator in a StationWorld and reads two results: whether its Pointer child is
// active and where the indicator node itself stands. Indicate only starts a pointing; the arrow
// appears in a later tick, so each test has to run frames between the call and the check.
TEST(ArrowIndicatorTest, ArrowIsHiddenFromCreation) {
    StationWorld w;
    EXPECT_EQ(w.get<ArrowIndicator>("Indicator").arrow, &w.node("Indicator/Pointer"));
    EXPECT_FALSE(w.node("Indicator/Pointer").activeSelf());
}

TEST(ArrowIndicatorTest, StopInTheFrameOfTheIndicateLeavesTheArrowShowingFromTheNextFrame) {
    StationWorld w;
    w.host.tick(kFrame);
    ArrowIndicator& arrow = w.get<ArrowIndicator>("Indicator");
    arrow.Indicate(&w.node("Bench"));
    arrow.StopIndicating();
    EXPECT_FALSE(w.node("Indicator/Pointer").activeSelf()) << "never within the calling frame";
    w.host.tick(kFrame);
    EXPECT_TRUE(w.node("Indicator/Pointer").activeSelf());
    EXPECT_EQ(w.node("Indicator").position(), w.node("Bench").position());
}

TEST(ArrowIndicatorTest, DelayedIndicateWaitsThenPointsAtTheOffsetOnce) {
    StationWorld w;
    w.host.tick(kFrame);
    host::SceneNode& indicator = w.node("Indicator");
    host::SceneNode& goal = w.node("UpgradeMachine");
    const host::vec3 before = indicator.position();
    w.get<ArrowIndicator>("Indicator")
        .Indicate(&goal, ArrowIndicator::kRevealDelay, ArrowIndicator::kRevealOffset);

    // Stops one frame short of the one-second delay, so the single tick after it is the one that
    // completes the wait.
    w.run(1 - kFrame);
    EXPECT_FALSE(w.node("Indicator/Pointer").activeSelf());
    EXPECT_EQ(indicator.position(), before);
    w.host.tick(kFrame);
    EXPECT_TRUE(w.node("Indicator/Pointer").activeSelf());
    EXPECT_EQ(indicator.position(), goal.position() + host::vec3(0, 0, -1.5f));

    goal.setPosition(goal.position() + host::vec3(5, 0, 0));
    w.run(0.5);
    // The goal has moved 5 along x, so an arrow that stayed put is now at -5 from it, still with
    // the -1.5 offset in z.
    EXPECT_EQ(indicator.position(), goal.position() + host::vec3(-5, 0, -1.5f))
        << "the arrow does not follow";
}

}  // namespace
