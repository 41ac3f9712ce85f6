/*
 * Turns animation state into transforms for body limbs, machine parts and door panels. Each frame,
 * AnimationState::advance reads the controller through motionOf and updates the clock, door
 * opening and flags; partPose then reads that state and builds one part's matrix from the upper
 * body, arm and leg helpers. The poses are plain functions of the state, so advance must run
 * before partPose for a frame to show the new time. BodyShape stands apart and only scales widths.
 */
#include "host/render/CharacterPose.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <string_view>
#include <utility>

namespace host::render {
namespace {

// Weights are divided by this, so a weight of 50 counts as 0.5.
constexpr float kWeightFull = 100;
/// Hip height of a character body: the upper body bends and sinks around it.
constexpr float kHipHeight = 0.9f;
/// Steps per second of a walk (radians of the leg swing), and how far legs and arms swing.
constexpr float kWalkRate = 9;
// Multiplies the walk rate: 9 * 1.4 gives 12.6 radians per second.
constexpr float kRunCadence = 1.4f;
constexpr float kLegSwing = glm::radians(32.0f);
constexpr float kArmSwing = glm::radians(28.0f);
// The bob follows the absolute sine, so the body rises twice in each full leg swing, once per
// step.
constexpr float kWalkBob = 0.05f;
/// Repetitions of an exercise, radians per second.
constexpr float kExerciseRate = 3.2f;
// Shared by the body's idle bob and the arms' idle sway, which keeps them in step.
constexpr float kIdleRate = 2;
constexpr float kIdleBob = 0.012f;
/// Arms held forward around the barbell.
constexpr float kCarryAngle = glm::radians(75.0f);
/// Seconds for a door to open or close fully.
constexpr float kDoorTime = 0.4f;
constexpr float kMoverLift = 0.35f;

// motionOf passes over names that are not listed here, so such a trigger leaves the last listed
// one in force.
const std::pair<std::string_view, Motion> kTriggers[] = {
    {"Walk", Motion::Walk},         {"WalkMuscular", Motion::Walk}, {"Idle", Motion::Idle},
    {"Revert", Motion::Idle},       {"Drink", Motion::Drink},       {"ShoulderPress", Motion::ShoulderPress},
    {"Squat", Motion::Squat},       {"PullUp", Motion::PullUp},     {"Pec", Motion::Pec},
    {"Deadlift", Motion::Deadlift}, {"Train", Motion::Train},
};

// Read right to left: the joint moves to the origin, m is applied, and the joint moves back, so
// the joint itself stays where it was.
glm::mat4 about(vec3 joint, const glm::mat4& m) {
    return glm::translate(glm::mat4(1), joint) * m * glm::translate(glm::mat4(1), -joint);
}
// Angles count from a limb hanging down: 0 leaves it there, 90 degrees points it along +Z, which
// is forward here.
glm::mat4 swingForward(float a) {
    return glm::rotate(glm::mat4(1), -a, vec3(1, 0, 0));
}
/// Raises an arm sideways; `side` is +1 for the right arm (+X), -1 for the left.
glm::mat4 raiseSideways(float a, float side) {
    return glm::rotate(glm::mat4(1), a * side, vec3(0, 0, 1));
}
/// 0 at rest, 1 at the top of a repetition.
float rep(float t) {
    // Starts at 0 when the clock is 0 and takes about 1.96 seconds (2 pi / 3.2) for a full
    // repetition.
    return 0.5f - 0.5f * std::cos(t * kExerciseRate);
}

bool isArm(Shape::Part p) {
    return p == Shape::Part::ArmLeft || p == Shape::Part::ArmRight;
}
bool isLeg(Shape::Part p) {
    return p == Shape::Part::LegLeft || p == Shape::Part::LegRight;
}
// Parts without a side also get -1, so ask only for arms, legs and doors.
float sideOf(Shape::Part p) {
    return p == Shape::Part::ArmRight || p == Shape::Part::LegRight || p == Shape::Part::DoorRight ? 1.0f
                                                                                                   : -1.0f;
}

/// The transform of the whole upper body (torso, head, arms) around the hips.
glm::mat4 upperBody(const AnimationState& s) {
    const float t = s.time;
    const vec3 hips(0, kHipHeight, 0);
    switch (s.motion) {
        case Motion::Walk:
            return glm::translate(glm::mat4(1),
                                  vec3(0, kWalkBob * std::abs(std::sin(t * kWalkRate * s.cadence)), 0));
        case Motion::Squat:
            return glm::translate(glm::mat4(1), vec3(0, -0.35f * rep(t), 0));
        case Motion::PullUp:
            return glm::translate(glm::mat4(1), vec3(0, 0.3f * rep(t), 0));
        case Motion::Deadlift:
            // At rest the body is bent 55 degrees towards +Z, and it stands upright at the top of
            // the repetition.
            return about(hips, glm::rotate(glm::mat4(1), glm::radians(55.0f) * (1 - rep(t)), vec3(1, 0, 0)));
        default:
            return glm::translate(glm::mat4(1), vec3(0, kIdleBob * std::sin(t * kIdleRate), 0));
    }
}

// Exercises return from the switch and so win over carrying, which in turn wins over walking and
// idling.
glm::mat4 armPose(Shape::Part part, const AnimationState& s) {
    const float t = s.time, side = sideOf(part);
    switch (s.motion) {
        case Motion::ShoulderPress:
            return raiseSideways(glm::radians(130.0f) + glm::radians(40.0f) * rep(t), side);
        case Motion::PullUp:
            return raiseSideways(glm::radians(165.0f), side);
        case Motion::Pec:
            // The arm is first raised forward, then turned about the vertical axis: 60 degrees out
            // to its own side at rest, straight ahead at the top.
            return glm::rotate(glm::mat4(1), side * glm::radians(60.0f) * (1 - rep(t)), vec3(0, 1, 0)) *
                   swingForward(glm::radians(90.0f));
        case Motion::Squat:
            return swingForward(glm::radians(80.0f));
        case Motion::Deadlift:
            return swingForward(glm::radians(10.0f));
        case Motion::Train:
            return swingForward(glm::radians(40.0f) + glm::radians(60.0f) * rep(t));
        case Motion::Drink:
            if (part == Shape::Part::ArmRight)
                return swingForward(glm::radians(135.0f) + glm::radians(10.0f) * std::sin(t * 4));
            // Only the right arm drinks; the left goes on to the carrying or idle pose below.
            break;
        default:
            break;
    }
    if (s.carrying) return swingForward(kCarryAngle);
    if (s.motion == Motion::Walk) return swingForward(side * kArmSwing * std::sin(t * kWalkRate * s.cadence));
    return raiseSideways(glm::radians(4.0f) + glm::radians(2.0f) * std::sin(t * kIdleRate), side);
}

glm::mat4 legPose(Shape::Part part, const AnimationState& s) {
    const float t = s.time, side = sideOf(part);
    switch (s.motion) {
        case Motion::Walk:
            // The sign is opposite to that in armPose, so the right leg goes forward with the left
            // arm.
            return swingForward(-side * kLegSwing * std::sin(t * kWalkRate * s.cadence));
        case Motion::Squat:
            return swingForward(glm::radians(50.0f) * rep(t));
        case Motion::PullUp:
            return swingForward(-glm::radians(15.0f));
        default:
            return glm::mat4(1);
    }
}

// Tests by exclusion, so a motion added to the enum counts as an exercise and lifts Mover parts
// unless it is listed here.
bool exercising(Motion m) {
    return m != Motion::Idle && m != Motion::Walk && m != Motion::Drink;
}

}  // namespace

Motion motionOf(const Animator& animator) {
    if (animator.getBool("isWalking")) return Motion::Walk;
    const auto& triggers = animator.triggers();
    // Searches from the newest trigger back, so the first match is the latest known one.
    for (auto it = triggers.rbegin(); it != triggers.rend(); ++it)
        for (const auto& [name, motion] : kTriggers)
            if (*it == name) return motion;
    return Motion::Idle;
}

// The old motion and trigger count must be compared before they are overwritten below. Walk and
// Idle ignore new triggers, so their cycles run on without a jump.
void AnimationState::advance(const Animator& animator, float dt) {
    const Motion now = motionOf(animator);
    const size_t seen = animator.triggers().size();
    // A new motion, or the same trigger fired again, starts from its first pose.
    if (now != motion || (seen != triggersSeen && now != Motion::Walk && now != Motion::Idle))
        time = 0;
    else
        time += dt;
    motion = now;
    triggersSeen = seen;
    carrying = animator.getBool("hasPlates");
    cadence = animator.getFloat("speed") > 1 ? kRunCadence : 1;
    const float goal = animator.getBool("Open") ? 1.0f : 0.0f;
    const float step = dt / kDoorTime;
    // Moves at a steady rate and stops at the goal: a 0.1 second frame changes the opening by
    // 0.25. A door already at its goal stays there.
    open = goal > open ? std::min(goal, open + step) : std::max(goal, open - step);
}

// Without a mesh the weights are zero and widthScale gives 1 for every part.
BodyShape BodyShape::of(const SkinnedMesh* mesh) {
    if (!mesh) return {};
    return {mesh->getBlendShapeWeight(0), mesh->getBlendShapeWeight(1), mesh->getBlendShapeWeight(2)};
}

// The effects add up: a torso with fat 100 and muscular 50 gets 1 + 0.6 + 0.1 = 1.7. Weights are
// not clamped here.
float BodyShape::widthScale(Shape::Part part) const {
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
        return exercising(state.motion)
                   ? glm::translate(glm::mat4(1), vec3(0, kMoverLift * rep(state.time), 0))
                   : glm::mat4(1);
    // The panels slide apart along X by twice the joint's distance from the centre: with joint.x
    // at 0.5, a fully open panel has moved 1 unit.
    if (part == Shape::Part::DoorLeft || part == Shape::Part::DoorRight)
        return glm::translate(glm::mat4(1), vec3(sideOf(part) * state.open * std::abs(joint.x) * 2, 0, 0));
    // Legs turn on their own joints and take nothing from upperBody, so the walking bob does not
    // lift the feet.
    if (isLeg(part)) return about(joint, legPose(part, state));
    glm::mat4 m = upperBody(state);
    // The arm turns at its shoulder first and then follows the upper body, so it stays attached
    // when the torso bends.
    if (isArm(part)) m = m * about(joint, armPose(part, state));
    return m;
}

}  // namespace host::render
