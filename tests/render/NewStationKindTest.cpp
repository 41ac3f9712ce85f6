// A kind of machine the game does not have, added the way the README's recipe says, under names of
// its own: one AddMachineKind call for its kind and exercise, its gadget named after it, the rest
// scene data. No engine or character code learns of it, and a customer trains on it like on any
// other.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "characters/VisitScene.h"
#include "host/devices/Material.h"
#include "host/devices/Motions.h"
#include "host/render/CharacterPose.h"
#include "stations/Exercises.h"

namespace {

using namespace visit_test;

/// The cable pull: both arms pull the handles from straight ahead to the chest.
std::optional<glm::mat4> cablePullArm(float t, float) {
    return host::pose::swingForward(glm::radians(90.0f) - glm::radians(60.0f) * host::pose::repetition(t));
}

/// The pose `part` takes `seconds` into the motion `animator` shows now.
glm::mat4 poseAfter(const host::Animator& animator, host::Shape::Part part, float seconds) {
    host::render::AnimationState state;
    state.advance(animator, 0);
    state.advance(animator, seconds);
    return host::render::partPose(part, state, host::vec3(0.3f, 1.4f, 0));
}

TEST(NewStationKind, ACableTowerIsOneCallItsGadgetAndSceneData) {
    AddMachineKind({"CableTower", "CablePull", {.arm = cablePullArm, .movesMachine = true}});
    host::Json scene = visitScene();
    host::Json& machine = componentEntry(scene, "Bench", "Equipment");
    machine["equipmentType"] = "CableTower";
    machine["equipmentAnimation"] = "CablePull";
    VisitWorld w(scene);
    ASSERT_TRUE(w.runUntil([&] { return !w.customers().empty(); }, Equipment::kMaxCustomerDelay + kFrame));
    Customer& c = *w.customers().front();
    // The customer templates would carry the gadget; this one is given it before it arrives.
    host::SceneNode& gadget = w.host.scene().createNode("CableTower", &c.node());
    for (const char* handle : {"Left", "Right"})
        w.host.scene().createNode(handle, &gadget).addComponent<host::Renderer>();
    gadget.setActive(false);
    c.gadgets.emplace_back(&gadget);

    ASSERT_TRUE(w.runUntil([&] { return c.currentState == Customer::State::Training; }, 10));
    Equipment& tower = w.bench();
    EXPECT_TRUE(gadget.activeSelf()) << "the gadget named after the machine's kind is held";
    for (size_t i = 0; i < tower.acquiredPlates.size(); ++i)
        EXPECT_EQ(gadget.child(i)->getComponent<host::Renderer>()->color,
                  tower.acquiredPlates[i]->getComponent<host::Renderer>()->color);
    // The customer pulls: its arms take the stroke's pose, and the machine's moving part goes with it.
    const host::MotionPose* pull = host::Motions::all().find("CablePull");
    EXPECT_EQ(host::render::motionOf(*c.anim), pull);
    EXPECT_EQ(host::render::motionOf(*tower.anim), pull);
    const float mid = 0.5f;
    // Standing, the upper body only bobs (a move, no turn): the arm turns as the stroke says.
    const glm::mat3 arm(poseAfter(*c.anim, host::Shape::Part::ArmRight, mid));
    const glm::mat3 stroke(*cablePullArm(mid, 1));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(test_support::Near(arm[i], stroke[i]));
    EXPECT_GT(poseAfter(*tower.anim, host::Shape::Part::Mover, mid)[3].y, 0) << "the handles move";

    ASSERT_TRUE(w.runUntil([&] { return c.currentState != Customer::State::Training; }, c.trainingDuration));
    EXPECT_FALSE(gadget.activeSelf());
    EXPECT_EQ(host::render::motionOf(*tower.anim), &host::Motions::standing) << "the machine reverts";
    EXPECT_EQ(poseAfter(*tower.anim, host::Shape::Part::Mover, mid), glm::mat4(1));
}

}  // namespace
