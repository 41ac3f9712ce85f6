// Steering the avatar: the stick's direction along the world axes at the full walk speed, the
// facing, the walking parameters, and what stops it.
#include <gtest/gtest.h>

#include "PlayerScene.h"

namespace player_test {
namespace {

class PlayerMovementTest : public PlayerSceneTest {
protected:
    /// Holds the stick and runs long enough for the frame step and a later physics step to see it.
    void hold(float h, float v) {
        stick().setAxes(h, v);
        run(3 * kFrame);
    }
    host::vec3 facing() { return at("Player").forward(); }
    host::vec2 horizontal(host::vec3 v) { return host::vec2(v.x, v.z); }
};

TEST_F(PlayerMovementTest, AnyDeflectionWalksAtFullSpeedAlongTheWorldAxes) {
    struct Case {
        float h, v;
        host::vec2 heading;
    };
    const float d = glm::sqrt(0.5f);
    const Case cases[] = {
        {0.01f, 0, {1, 0}},  // barely touched: still full speed
        {0, 1, {0, 1}},      // straight up on screen: world +Z
        {-0.3f, 0.3f, {-d, d}},
        {0, -0.5f, {0, -1}},
    };
    const float speed = registry().playerWalkSpeed;
    ASSERT_GT(speed, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stick " << c.h << ", " << c.v);
        hold(c.h, c.v);
        EXPECT_TRUE(player().isMoving);
        EXPECT_TRUE(animator().getBool("isWalking"));
        EXPECT_NEAR(glm::distance(horizontal(body().velocity()), c.heading * speed), 0, 1e-4);
        EXPECT_TRUE(Near(facing(), host::vec3(c.heading.x, 0, c.heading.y)));
        EXPECT_TRUE(Near(at("Player").rotation() * host::vec3(0, 1, 0), host::vec3(0, 1, 0)))
            << "a pure turn about the vertical axis";
    }
}

TEST_F(PlayerMovementTest, FacesWorldMinusZUntilFirstSteered) {
    EXPECT_TRUE(Near(facing(), host::vec3(0, 0, -1))) << "whatever the scene's own rotation";
    run(1);
    EXPECT_TRUE(Near(facing(), host::vec3(0, 0, -1)));
    EXPECT_FALSE(player().isMoving);
}

TEST_F(PlayerMovementTest, ReleasingTheStickStopsAtOnceAndKeepsTheFacing) {
    hold(1, 0);
    stick().setAxes(0, 0);
    host.tick(kFrame);
    EXPECT_FALSE(player().isMoving) << "in the very frame of the release";
    EXPECT_FALSE(animator().getBool("isWalking"));
    run(2 * kFrame);  // at least one physics step
    EXPECT_EQ(horizontal(body().velocity()), host::vec2(0, 0));
    run(1);
    EXPECT_TRUE(Near(facing(), host::vec3(1, 0, 0)));
}

TEST_F(PlayerMovementTest, VerticalVelocityIsLeftToPhysics) {
    body().setVelocity(host::vec3(0, -4, 0));
    hold(1, 0);
    EXPECT_FLOAT_EQ(body().velocity().y, -4) << "walking";
    stick().setAxes(0, 0);
    run(3 * kFrame);
    EXPECT_FLOAT_EQ(body().velocity().y, -4) << "standing";
}

TEST_F(PlayerMovementTest, SpeedParameterRunsOnlyAboveWalkSpeedThree) {
    struct Case {
        float walkSpeed, parameter;
    };
    for (const Case c : {Case{3, 0}, Case{3.5f, 2}, Case{4, 2}, Case{3, 0}}) {
        SCOPED_TRACE(c.walkSpeed);
        registry().playerWalkSpeed = c.walkSpeed;
        hold(0, 1);
        EXPECT_EQ(animator().getFloat("speed"), c.parameter);
        EXPECT_FLOAT_EQ(body().velocity().z, c.walkSpeed);
    }
    registry().playerWalkSpeed = 5;
    hold(0, 0);
    EXPECT_EQ(animator().getFloat("speed"), 0) << "written only while steered";
}

TEST_F(PlayerMovementTest, WithCanMoveOffTheStickIsIgnored) {
    body().isKinematic = true;
    player().canMove = false;
    hold(1, 0);
    for (int frame = 0; frame < 5; ++frame) {
        host.tick(kFrame);
        EXPECT_FALSE(player().isMoving);
        EXPECT_FALSE(animator().getBool("isWalking"));
    }
    EXPECT_EQ(horizontal(body().velocity()), host::vec2(0, 0));
    EXPECT_TRUE(body().isKinematic) << "the body is left as it is";
    EXPECT_TRUE(Near(facing(), host::vec3(0, 0, -1)));

    player().canMove = true;
    host.tick(kFrame);
    EXPECT_FALSE(body().isKinematic);
    EXPECT_TRUE(player().isMoving);
}

TEST_F(PlayerMovementTest, TheStickDecidesOverAHeldFinger) {
    host.input().press(1, {500, 300});
    run(3 * kFrame);
    EXPECT_FALSE(player().isMoving) << "touches are dispatched before the frame step reads the centred stick";

    // A disabled avatar runs no frame step that would overwrite a finger's word, so this shows that
    // it no longer hears the fingers at all.
    player().setEnabled(false);
    host.tick(kFrame);
    EXPECT_FALSE(player().isMoving);
    host.input().lift(1);
    player().isMoving = true;
    host.tick(kFrame);
    EXPECT_TRUE(player().isMoving) << "the lift went unheard";
}

}  // namespace
}  // namespace player_test
