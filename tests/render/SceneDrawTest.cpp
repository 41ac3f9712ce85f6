/*
 * Builds small scenes in code and checks the list of shapes that would be drawn, without a window
 * or OpenGL. `SceneDraw::collect` is called once per pretended frame with the time since the last
 * one, and refills the same list. The `SceneDraw` object remembers earlier frames, so appearing,
 * sinking and bursting depend on how often it was called before a change and with what times. The
 * pose tests at the end need no draw list and call the pose functions directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "host/physics/Physics.h"
#include "host/render/SceneDraw.h"

using host::vec3;
using host::render::DrawList;
using host::render::SceneDraw;

namespace {

constexpr host::vec2 kWindow{720, 1280};
// A shape added with its default settings lands in this list, which is where the tests look for
// their nodes and for particles too.
const size_t kBox = static_cast<size_t>(host::Shape::Kind::Box);

// The view runs towards positive z: a shape at the origin is seen, one at z -30 is behind the
// camera.
host::SceneNode& camera(host::Host& h) {
    host::SceneNode& c = h.scene().createNode("Camera");
    c.setPosition({0, 2, -10});
    c.addComponent<host::Camera>();
    return c;
}

}  // namespace

TEST(SceneDraw, ABodyIsDrawnBetweenItsLastTwoPhysicsPoses) {
    host::Host h;
    camera(h);
    host::SceneNode& ball = h.scene().createNode("Ball");
    auto& body = ball.addComponent<host::RigidBody>();
    body.useGravity = false;
    ball.addComponent<host::Collider>().setShape(host::Collider::Shape::Sphere);
    ball.addComponent<host::Shape>();
    h.tick(0);
    body.setVelocity({5, 0, 0});
    // 60 Hz frames over 50 Hz steps: after this frame part of a step is left over.
    h.tick(1.0 / 60);
    // Two frames make 0.0333 s. One step of 0.02 s fits and about 0.0133 s, two thirds of a step,
    // stays over, so the ball should be drawn about two thirds of the way between its poses.
    h.tick(1.0 / 60);
    // With nothing left over the blend would show the earlier pose alone, and the check below
    // would prove little.
    ASSERT_GT(h.stepFraction(), 0.05);
    SceneDraw draw;
    DrawList list;
    draw.collect(h, kWindow, 0, list);
    ASSERT_EQ(list.solids[kBox].size(), 1u);
    // Column 3 of a glm matrix holds the translation, so this is the x at which the ball is drawn.
    const float drawnX = list.solids[kBox][0].model[3].x;
    const float before = body.previousPose().position.x;
    const float expected = before + (ball.position().x - before) * static_cast<float>(h.stepFraction());
    EXPECT_NEAR(drawnX, expected, 1e-4f);
    EXPECT_LT(drawnX, ball.position().x);
}

TEST(SceneDraw, ANodeShownInPlayPopsUpToItsSizeWhileOneThereFromTheStartDoesNot) {
    host::Host h;
    camera(h);
    host::SceneNode& old = h.scene().createNode("Old");
    old.addComponent<host::Shape>();
    host::SceneNode& bought = h.scene().createNode("Bought");
    bought.setPosition({2, 0, 0});
    bought.addComponent<host::Shape>();
    // The child stands at (2, 1, 0), right above its parent, so `width` needs its limit on y to
    // find the parent and not the child.
    host::SceneNode& part = h.scene().createNode("Part", &bought);
    part.setLocalPosition({0, 1, 0});
    part.addComponent<host::Shape>();
    bought.setActive(false);
    SceneDraw draw;
    DrawList list;
    // The length of the matrix's first column is the drawn scale along x. The result is -1 when no
    // box is drawn at that x.
    auto width = [&](float x) {
        for (const auto& i : list.solids[kBox])
            if (std::abs(i.model[3].x - x) < 1e-3f && i.model[3].y < 0.5f)
                return glm::length(vec3(i.model[0]));
        return -1.0f;
    };
    // These frames pass while `bought` is hidden, so showing it afterwards counts as a change
    // during play.
    for (int i = 0; i < 3; ++i) draw.collect(h, kWindow, 1.0f / 60, list);
    EXPECT_FLOAT_EQ(width(0), 1);
    bought.setActive(true);
    draw.collect(h, kWindow, 1.0f / 60, list);
    EXPECT_LT(width(2), 0.3f) << "it starts small";
    EXPECT_EQ(list.solids[kBox].size(), 3u) << "its child is drawn with it, scaled by it";
    float widest = 0;
    // The largest width is kept because the overshoot happens somewhere inside the animation and
    // is over by its end.
    for (float t = 0; t < SceneDraw::kAppearTime; t += 1.0f / 60) {
        draw.collect(h, kWindow, 1.0f / 60, list);
        widest = std::max(widest, width(2));
    }
    EXPECT_GT(widest, 1.0f) << "it springs past its size";
    // One more frame takes the time safely past `kAppearTime`, after which the scale must be
    // exactly 1 again.
    draw.collect(h, kWindow, 1.0f / 60, list);
    EXPECT_FLOAT_EQ(width(2), 1);
    EXPECT_FLOAT_EQ(width(0), 1);
}

TEST(SceneDraw, ADividerHiddenInPlaySinksIntoTheFloorInsteadOfVanishing) {
    host::Host h;
    camera(h);
    host::SceneNode& divider = h.scene().createNode("Divider");
    divider.setPosition({0, 0.5f, 0});
    divider.addComponent<host::Shape>();
    divider.addComponent<host::Renderer>().sinksWhenHidden = true;
    SceneDraw draw;
    DrawList list;
    // The divider has to be seen for a few frames first; hidden sooner, it would vanish at once,
    // as the last part of this test shows.
    for (int i = 0; i < 4; ++i) draw.collect(h, kWindow, 1.0f / 60, list);
    ASSERT_EQ(list.solids[kBox].size(), 1u);
    divider.setActive(false);
    float last = 0.5f;
    int frames = 0;
    // The limit of 60 frames, one second, ends the loop if the divider never goes. On the break,
    // `frames` is the number of frames in which it was still drawn, which the sink time is
    // compared with.
    for (; frames < 60; ++frames) {
        draw.collect(h, kWindow, 1.0f / 60, list);
        if (list.solids[kBox].empty()) break;
        const float y = list.solids[kBox].front().model[3].y;
        EXPECT_LT(y, last) << "lower every frame";
        last = y;
    }
    EXPECT_NEAR(frames / 60.0f, SceneDraw::kSinkTime, 2.0f / 60) << "gone once sunk";
    EXPECT_LT(last, 0);
    // Shown again and hidden before the gym has settled (as it loads): no sinking.
    SceneDraw fresh;
    divider.setActive(true);
    fresh.collect(h, kWindow, 1.0f / 60, list);
    divider.setActive(false);
    fresh.collect(h, kWindow, 1.0f / 60, list);
    EXPECT_TRUE(list.solids[kBox].empty());
}

TEST(SceneDraw, AParticleEffectBurstsWhenPlayedAndFades) {
    host::Host h;
    camera(h);
    auto& stars = h.scene().createNode("Stars").addComponent<host::ParticleEffect>();
    SceneDraw draw;
    DrawList list;
    draw.collect(h, kWindow, 0, list);
    EXPECT_TRUE(list.solids[kBox].empty());
    stars.play();
    draw.collect(h, kWindow, 0.1f, list);
    EXPECT_GT(list.solids[kBox].size(), 5u);
    // A step as long as the whole burst, on top of the 0.1 s already passed, must clear every
    // particle.
    draw.collect(h, kWindow, SceneDraw::kBurstTime, list);
    EXPECT_TRUE(list.solids[kBox].empty());
    // Measured 0.1 s after `play`, the same age at which the last burst of this test is counted,
    // so the two sizes can be compared exactly.
    const size_t oneBurst = [&] {
        stars.play();
        draw.collect(h, kWindow, 0.1f, list);
        return list.solids[kBox].size();
    }();
    draw.collect(h, kWindow, SceneDraw::kBurstTime, list);

    // Played over and over while hidden, it bursts at most once when it shows again.
    stars.node().setActive(false);
    // Five plays that piled up would give several times `oneBurst` when the node shows again.
    for (int frame = 0; frame < 5; ++frame) {
        stars.play();
        draw.collect(h, kWindow, 0.1f, list);
    }
    stars.node().setActive(true);
    draw.collect(h, kWindow, 0.1f, list);
    EXPECT_EQ(list.solids[kBox].size(), oneBurst);
}

TEST(SceneDraw, ShapesOutsideTheViewAreNotDrawn) {
    host::Host h;
    camera(h);
    h.scene().createNode("InFront").addComponent<host::Shape>();
    host::SceneNode& behind = h.scene().createNode("Behind");
    behind.setPosition({0, 2, -30});
    behind.addComponent<host::Shape>();
    SceneDraw draw;
    DrawList list;
    draw.collect(h, kWindow, 0, list);
    EXPECT_EQ(list.instanceCount(), 1u);
}

TEST(CharacterPose, TheControllerPicksTheMotion) {
    // The game's table: its exercises, the drink, and its names for walking and standing.
    const host::Motions& motions = host::Motions::all();
    const host::MotionPose* walking = &host::Motions::walking;
    const host::MotionPose* standing = &host::Motions::standing;
    struct Case {
        std::vector<const char*> triggers;
        bool walking;
        const host::MotionPose* motion;
    };
    // The triggers are set in order and the walking flag last. The flag wins over an exercise
    // ("PullUp" while walking gives walking), and "Revert" leads from an exercise back to
    // standing.
    const Case cases[] = {
        {{}, false, standing},
        {{}, true, walking},
        {{"Walk"}, false, walking},
        {{"WalkMuscular", "Idle"}, false, standing},
        {{"Squat"}, false, motions.find("Squat")},
        {{"Deadlift", "Revert"}, false, standing},
        {{"Drink", "SomethingElse"}, false, motions.find("Drink")},  // an unknown trigger changes nothing
        {{"PullUp"}, true, walking},
    };
    for (const Case& c : cases) {
        host::Host h;
        auto& a = h.scene().createNode("Body").addComponent<host::Animator>();
        for (const char* t : c.triggers) a.setTrigger(t);
        a.setBool("isWalking", c.walking);
        // A motion missing from the table would be null here and must not be compared as if it
        // were an answer.
        ASSERT_NE(c.motion, nullptr);
        EXPECT_EQ(host::render::motionOf(a), c.motion) << c.triggers.size() << " triggers";
    }
}

TEST(CharacterPose, WalkingSwingsTheLegsAndTrainingChangesTheBody) {
    host::render::AnimationState walk;
    walk.motion = &host::Motions::walking;
    // The pose is taken partway into the stride, where the legs are apart.
    walk.time = 0.2f;
    const glm::mat4 left = host::render::partPose(host::Shape::Part::LegLeft, walk, vec3(-0.14f, 0.9f, 0));
    const glm::mat4 right = host::render::partPose(host::Shape::Part::LegRight, walk, vec3(0.14f, 0.9f, 0));
    // The feet swing to opposite sides of the hips.
    const glm::vec4 foot(0, 0, 0, 1);
    // The product is negative only if one foot is in front of z 0 and the other behind it; a leg
    // that does not swing gives zero and fails.
    EXPECT_LT((left * foot).z * (right * foot).z, 0);

    const auto fat = host::render::BodyShape{0, 100, 0}, skinny = host::render::BodyShape{0, 0, 100};
    const auto muscular = host::render::BodyShape{100, 0, 0};
    EXPECT_GT(fat.widthScale(host::Shape::Part::Torso), skinny.widthScale(host::Shape::Part::Torso) * 1.5f);
    EXPECT_GT(muscular.widthScale(host::Shape::Part::ArmLeft), fat.widthScale(host::Shape::Part::ArmLeft));
}
