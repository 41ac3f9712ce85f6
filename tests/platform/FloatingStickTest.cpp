/*
 * Feeds a stick presses, moves and releases, each with a pointer number, and reads back its axes,
 * base and knob. The first press sets the base and the pointer to follow; calls from a second
 * pointer leave both alone.
 */
#include <gtest/gtest.h>

#include "host/platform/FloatingStick.h"

using host::vec2;
using host::platform::FloatingStick;

TEST(FloatingStick, FollowsTheDragWithinItsRadius) {
    const float r = FloatingStick::kRadius;
    struct Case {
        vec2 drag, axes;
    };
    // Axes are the drag divided by the radius: half a radius gives 0.5, three radii are cut to 1,
    // and the tiny drag (2, 1) counts as none.
    const Case cases[] = {
        {{r, 0}, {1, 0}},        {{0, r / 2}, {0, 0.5f}}, {{-3 * r, 0}, {-1, 0}},
        {{0, -10 * r}, {0, -1}}, {{2, 1}, {0, 0}},  // a tap is no step
    };
    for (const Case& c : cases) {
        FloatingStick s;
        s.press(0, vec2(300, 400), 1);
        s.move(0, vec2(300, 400) + c.drag);
        EXPECT_NEAR(s.axes().x, c.axes.x, 1e-4f) << c.drag.x << "," << c.drag.y;
        EXPECT_NEAR(s.axes().y, c.axes.y, 1e-4f) << c.drag.x << "," << c.drag.y;
        EXPECT_LE(glm::length(s.knob() - s.base()), r + 1e-3f);
    }
}

TEST(FloatingStick, OnlyItsOwnPointerMovesItAndReleaseRests) {
    FloatingStick s;
    s.press(1, vec2(100, 100), 1);
    s.press(2, vec2(500, 500), 1);  // a second finger does not move the base
    EXPECT_EQ(s.base(), vec2(100, 100));
    s.move(2, vec2(500, 100));
    EXPECT_EQ(s.axes(), vec2(0, 0));
    s.move(1, vec2(100, 200));
    EXPECT_GT(s.axes().y, 0.5f);
    s.release(2);
    EXPECT_TRUE(s.active());
    s.release(1);
    EXPECT_FALSE(s.active());
    EXPECT_EQ(s.axes(), vec2(0, 0));
}
