/*
 * Turns a controller's flags and triggers into a motion with a clock, and that state into one
 * matrix per body part, machine mover or door panel. advance runs once a frame: it asks motionOf
 * for the motion, then restarts or continues the clock. partPose reads the result without changing
 * it, so parts posed from the same state stay in step. BodyShape stands apart and gives only width
 * factors.
 */
#include "host/render/CharacterPose.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace host::render {
namespace {

using pose::about;
using pose::raiseSideways;
using pose::repetition;
using pose::swingForward;

constexpr float kWeightFull = 100;
/// Hip height of a character body: the upper body bends and sinks around it.
constexpr float kHipHeight = 0.9f;
/// Steps per second of a walk (radians of the leg swing), and how far legs and arms swing.
constexpr float kWalkRate = 9;
constexpr float kRunCadence = 1.4f;
constexpr float kLegSwing = glm::radians(32.0f);
constexpr float kArmSwing = glm::radians(28.0f);
constexpr float kWalkBob = 0.05f;
// Radians per second, like the walk rate: one idle sway lasts 2π / 2, about 3.1 seconds.
constexpr float kIdleRate = 2;
constexpr float kIdleBob = 0.012f;
/// Arms held forward around the barbell.
constexpr float kCarryAngle = glm::radians(75.0f);
/// Seconds for a door to open or close fully.
constexpr float kDoorTime = 0.4f;
constexpr float kMoverLift = 0.35f;

bool isArm(Shape::Part p) {
    return p == Shape::Part::ArmLeft || p == Shape::Part::ArmRight;
}
bool isLeg(Shape::Part p) {
    return p == Shape::Part::LegLeft || p == Shape::Part::LegRight;
}
// Gives 1 for the right-hand parts and -1 for everything else, so it means something only for
// arms, legs and doors.
float sideOf(Shape::Part p) {
    return p == Shape::Part::ArmRight || p == Shape::Part::LegRight || p == Shape::Part::DoorRight ? 1.0f
                                                                                                   : -1.0f;
}
// Compares addresses, which works because motionOf returns &Motions::walking itself and never a
// table entry of kind Walk.
bool walking(const AnimationState& s) {
    return s.motion == &Motions::walking;
}

/// The transform of the whole upper body (torso, head, arms) around the hips.
glm::mat4 upperBody(const AnimationState& s) {
    const float t = s.time;
    if (walking(s))
        return glm::translate(glm::mat4(1),
                              vec3(0, kWalkBob * std::abs(std::sin(t * kWalkRate * s.cadence)), 0));
    if (s.motion->upperBody) return s.motion->upperBody(t, vec3(0, kHipHeight, 0));
    return glm::translate(glm::mat4(1), vec3(0, kIdleBob * std::sin(t * kIdleRate), 0));
}

glm::mat4 armPose(Shape::Part part, const AnimationState& s) {
    const float t = s.time, side = sideOf(part);
    // The motion's own arm pose wins, but it may return nothing and fall through. Carrying comes
    // before walking, so loaded arms stay still while the legs swing.
    if (s.motion->arm)
        if (const std::optional<glm::mat4> own = s.motion->arm(t, side)) return *own;
    if (s.carrying) return swingForward(kCarryAngle);
    if (walking(s)) return swingForward(side * kArmSwing * std::sin(t * kWalkRate * s.cadence));
    return raiseSideways(glm::radians(4.0f) + glm::radians(2.0f) * std::sin(t * kIdleRate), side);
}

glm::mat4 legPose(Shape::Part part, const AnimationState& s) {
    const float t = s.time, side = sideOf(part);
    // The sign is opposite to the arms': when the sine is 1, the right arm is at +28 degrees, the
    // right leg at -32 and the left leg at +32.
    if (walking(s)) return swingForward(-side * kLegSwing * std::sin(t * kWalkRate * s.cadence));
    if (s.motion->leg) return s.motion->leg(t, side);
    return glm::mat4(1);
}

/// The motion a table entry starts: walking and standing under any of their names are one each.
const MotionPose* canonical(const MotionPose& pose) {
    switch (pose.kind) {
        case MotionPose::Kind::Walk:
            return &Motions::walking;
        case MotionPose::Kind::Stand:
            return &Motions::standing;
        case MotionPose::Kind::Pose:
            break;
    }
    return &pose;
}

}  // namespace

const MotionPose* motionOf(const Animator& animator) {
    if (animator.getBool("isWalking")) return &Motions::walking;
    const auto& triggers = animator.triggers();
    // Newest first; names without a registered motion are passed over, so an older trigger can
    // still decide.
    for (auto it = triggers.rbegin(); it != triggers.rend(); ++it)
        if (const MotionPose* pose = Motions::all().find(*it)) return canonical(*pose);
    return &Motions::standing;
}

void AnimationState::advance(const Animator& animator, float dt) {
    const MotionPose* now = motionOf(animator);
    const size_t seen = animator.triggers().size();
    // A new motion, or the same trigger fired again, starts from its first pose.
    if (now != motion || (seen != triggersSeen && now->kind == MotionPose::Kind::Pose))
        time = 0;
    else
        time += dt;
    // Stored only after the test above, which needs the previous frame's motion and count.
    motion = now;
    triggersSeen = seen;
    carrying = animator.getBool("hasPlates");
    cadence = animator.getFloat("speed") > 1 ? kRunCadence : 1;
    const float goal = animator.getBool("Open") ? 1.0f : 0.0f;
    const float step = dt / kDoorTime;
    // Moves at a constant rate and stops at the goal: with dt 0.1 the step is 0.25, so a closed
    // door is open after four frames. A door reversed half-way goes back from where it is.
    open = goal > open ? std::min(goal, open + step) : std::max(goal, open - step);
}

BodyShape BodyShape::of(const SkinnedMesh* mesh) {
    // Without a mesh all weights are 0, which makes every width factor 1.
    if (!mesh) return {};
    return {mesh->getBlendShapeWeight(0), mesh->getBlendShapeWeight(1), mesh->getBlendShapeWeight(2)};
}

float BodyShape::widthScale(Shape::Part part) const {
    // Weights become fractions whose effects add up: an arm with muscular 100 and fat 50 gets 1 +
    // 0.8 + 0.2 = 2.
    const float m = muscular / kWeightFull, f = fat / kWeightFull, s = skinny / kWeightFull;
    if (part == Shape::Part::Torso) return 1 + 0.6f * f + 0.2f * m - 0.35f * s;
    if (isArm(part)) return 1 + 0.8f * m + 0.4f * f - 0.4f * s;
    if (isLeg(part)) return 1 + 0.4f * f + 0.3f * m - 0.35f * s;
    if (part == Shape::Part::Head) return 1 + 0.15f * f - 0.1f * s;
    return 1;
}

glm::mat4 partPose(Shape::Part part, const AnimationState& state, vec3 joint) {
    if (part == Shape::Part::None) return glm::mat4(1);
    if (part == Shape::Part::Mover)
        return state.motion->movesMachine
                   ? glm::translate(glm::mat4(1), vec3(0, kMoverLift * repetition(state.time), 0))
                   : glm::mat4(1);
    // The joint gives only the distance and the side gives the direction: a left panel with
    // joint.x -0.5, half open, slides by -0.5.
    if (part == Shape::Part::DoorLeft || part == Shape::Part::DoorRight)
        return glm::translate(glm::mat4(1), vec3(sideOf(part) * state.open * std::abs(joint.x) * 2, 0, 0));
    // Legs return before the upper body's transform is applied, so its bob or bend doesn't lift
    // the feet.
    if (isLeg(part)) return about(joint, legPose(part, state));
    glm::mat4 m = upperBody(state);
    // The right-hand factor acts first: the arm turns about its shoulder, then moves with the
    // torso.
    if (isArm(part)) m = m * about(joint, armPose(part, state));
    return m;
}

}  // namespace host::render
