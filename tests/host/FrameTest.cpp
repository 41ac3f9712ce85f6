// Real-time frames: several physics steps in one frame, the cap on them, the step fraction and the
// poses a renderer blends between.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Host.h"
#include "host/physics/Physics.h"

namespace {

using host::Collider;
using host::Host;
using host::RigidBody;
using host::SceneNode;
using host::vec3;

/// Counts the physics steps: its hook runs before each Bullet step.
class StepCounter : public host::Component {
public:
    int steps = 0;
    void onPhysicsStep() override { ++steps; }
};

/// Shows a hidden node when a body walks in, as an unlocked zone opens the next area.
class Opener : public host::Component {
public:
    host::Ref<SceneNode> opens;
    void onBodyEnter(SceneNode&) override {
        if (opens) opens->setActive(true);
    }
};

/// Stands for a station in the area that opens: it loads its saved progress at begin and writes
/// down every trigger hook it hears, with the progress it had then.
class Station : public host::Component {
public:
    static constexpr int kSceneDefault = 0;
    static constexpr int kSaved = 7;
    int progress = kSceneDefault;
    std::vector<std::string> heard;

    void onBegin() override { progress = kSaved; }
    void onBodyEnter(SceneNode&) override { write("enter"); }
    void onBodyStay(SceneNode&) override { write("stay"); }
    void onBodyExit(SceneNode&) override { write("exit"); }

private:
    void write(const char* what) { heard.push_back(std::string(what) + "@" + std::to_string(progress)); }
};

class FrameTest : public ::testing::Test {
protected:
    SceneNode& triggerBox(const std::string& name, SceneNode* parent = nullptr) {
        SceneNode& node = scene.createNode(name, parent);
        node.setPosition(vec3(0, 1, 0));
        auto& c = node.addComponent<Collider>();
        c.setSize(vec3(2, 2, 2));
        c.setTrigger(true);
        return node;
    }
    /// A dynamic body that nothing holds up.
    RigidBody& fallingBody(vec3 at) {
        SceneNode& node = scene.createNode("Body");
        node.setPosition(at);
        auto& body = node.addComponent<RigidBody>();
        node.addComponent<Collider>().setShape(Collider::Shape::Sphere);
        return body;
    }
    StepCounter& counter() { return scene.createNode("Clock").addComponent<StepCounter>(); }

    Host host;
    host::Scene& scene = host.scene();
};

class SlowFrameTest : public FrameTest, public ::testing::WithParamInterface<double> {};

TEST_P(SlowFrameTest, AStationShownByATriggerHearsItsFirstHookAfterItsBegin) {
    // The body stands in the door zone and, once the area shows, in the station's zone too.
    SceneNode& area = scene.createNode("Area");
    area.setActive(false);
    Station& station = triggerBox("Station", &area).addComponent<Station>();
    triggerBox("Door").addComponent<Opener>().opens = &area;
    fallingBody(vec3(0, 1, 0)).useGravity = false;

    const double frame = GetParam();
    while (host.time() < 3 * Host::kFixedStep) host.tick(frame);

    // The station's zone joins in the step after the one that showed it; by then it has begun
    // on its saved progress, whatever the frame holds.
    ASSERT_GE(station.heard.size(), 2u);
    EXPECT_EQ(station.heard[0], "enter@7");
    EXPECT_EQ(station.heard[1], "stay@7");
}

// One step a frame at most, then two (the shown node's first step is the frame's second), then five.
INSTANTIATE_TEST_SUITE_P(FrameLengths, SlowFrameTest, ::testing::Values(1.0 / 60, 0.04, 0.1));

TEST_F(FrameTest, ALongFrameRunsAtMostTheCappedStepsAndDropsTheRest) {
    StepCounter& steps = counter();
    host.tick(1.0);
    EXPECT_EQ(steps.steps, Host::kMaxStepsPerTick);
    EXPECT_EQ(host.time(), 1.0);  // host time is the frames' time, dropped physics or not
    ASSERT_FALSE(host.log().lines().empty());
    EXPECT_EQ(host.log().lines().back().level, host::LogLevel::Debug);
    EXPECT_GE(host.stepFraction(), 0);
    EXPECT_LT(host.stepFraction(), 1);
    // The next short frame steps as usual.
    host.tick(Host::kFixedStep);
    EXPECT_EQ(steps.steps, Host::kMaxStepsPerTick + 1);
}

struct Fraction {
    std::vector<double> frames;
    int steps;
    double fraction;
};

class StepFractionTest : public FrameTest, public ::testing::WithParamInterface<Fraction> {};

TEST_P(StepFractionTest, TheFractionIsTheTimeNotYetStepped) {
    StepCounter& steps = counter();
    for (double dt : GetParam().frames) host.tick(dt);
    EXPECT_EQ(steps.steps, GetParam().steps);
    EXPECT_NEAR(host.stepFraction(), GetParam().fraction, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Frames, StepFractionTest,
                         ::testing::Values(Fraction{{}, 0, 0}, Fraction{{0.01}, 0, 0.5},
                                           Fraction{{1.0 / 60}, 0, 5.0 / 6},
                                           Fraction{{1.0 / 60, 1.0 / 60}, 1, 2.0 / 3}, Fraction{{0.02}, 1, 0},
                                           Fraction{{0.05}, 2, 0.5},
                                           // Six frames of 1/60 s are five steps, none left over.
                                           Fraction{std::vector<double>(6, 1.0 / 60), 5, 0}));

TEST_F(FrameTest, ABodyKeepsItsPoseFromBeforeTheLatestStep) {
    RigidBody& body = fallingBody(vec3(0, 10, 0));
    const vec3 start = body.node().position();
    // Before any step the previous pose is the pose now, so a blend stands still.
    EXPECT_EQ(body.previousPose().position, start);

    host.tick(Host::kFixedStep);
    const vec3 afterOne = body.node().position();
    EXPECT_LT(afterOne.y, start.y);
    EXPECT_EQ(body.previousPose().position, start);

    host.tick(Host::kFixedStep / 2);  // no step: the pair stays
    EXPECT_EQ(body.previousPose().position, start);
    EXPECT_EQ(body.node().position(), afterOne);
    EXPECT_NEAR(host.stepFraction(), 0.5, 1e-9);

    host.tick(Host::kFixedStep);
    EXPECT_EQ(body.previousPose().position, afterOne);
    EXPECT_EQ(body.previousPose().rotation, body.node().rotation());
}

}  // namespace
