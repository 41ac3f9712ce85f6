#include "stations/Exercises.h"

#include <optional>

#include "host/Math.h"
#include "stations/Equipment.h"

namespace {

using host::MotionPose;
using host::vec3;
using host::pose::about;
using host::pose::lift;
using host::pose::raiseSideways;
using host::pose::repetition;
using host::pose::swingForward;
using host::pose::turn;

/// Arms straight up, pressing a bar overhead.
std::optional<glm::mat4> shoulderPressArm(float t, float side) {
    return raiseSideways(glm::radians(130.0f) + glm::radians(40.0f) * repetition(t), side);
}

/// Sinking into the squat, arms forward to the bar, thighs coming up.
glm::mat4 squatBody(float t, vec3) {
    return lift(-0.35f * repetition(t));
}
std::optional<glm::mat4> squatArm(float, float) {
    return swingForward(glm::radians(80.0f));
}
glm::mat4 squatLeg(float t, float) {
    return swingForward(glm::radians(50.0f) * repetition(t));
}

/// Hanging from the bar, pulling the body up, knees a little forward.
glm::mat4 pullUpBody(float t, vec3) {
    return lift(0.3f * repetition(t));
}
std::optional<glm::mat4> pullUpArm(float, float side) {
    return raiseSideways(glm::radians(165.0f), side);
}
glm::mat4 pullUpLeg(float, float) {
    return swingForward(-glm::radians(15.0f));
}

/// Arms held forward, brought together in front of the chest.
std::optional<glm::mat4> pecArm(float t, float side) {
    return turn(side * glm::radians(60.0f) * (1 - repetition(t))) * swingForward(glm::radians(90.0f));
}

/// Bent at the hips, straightening up with the bar hanging from the arms.
glm::mat4 deadliftBody(float t, vec3 hips) {
    return about(hips, swingForward(-glm::radians(55.0f) * (1 - repetition(t))));
}
std::optional<glm::mat4> deadliftArm(float, float) {
    return swingForward(glm::radians(10.0f));
}

/// A machine's default exercise: arms working forward and up.
std::optional<glm::mat4> trainArm(float t, float) {
    return swingForward(glm::radians(40.0f) + glm::radians(60.0f) * repetition(t));
}

}  // namespace

void AddMachineKind(const MachineKind& kind) {
    Equipment::AddKind(kind.type);
    host::Motions::all().add(kind.animation, kind.exercise);
}

void registerExercises() {
    AddMachineKind({"ShoulderBarbell", "ShoulderPress", {.arm = shoulderPressArm, .movesMachine = true}});
    AddMachineKind(
        {"Squat", "Squat", {.upperBody = squatBody, .arm = squatArm, .leg = squatLeg, .movesMachine = true}});
    AddMachineKind({"PullUp",
                    "PullUp",
                    {.upperBody = pullUpBody, .arm = pullUpArm, .leg = pullUpLeg, .movesMachine = true}});
    AddMachineKind({"Pec", "Pec", {.arm = pecArm, .movesMachine = true}});
    AddMachineKind(
        {"Deadlift", "Deadlift", {.upperBody = deadliftBody, .arm = deadliftArm, .movesMachine = true}});
    host::Motions& motions = host::Motions::all();
    motions.add("Train", {.arm = trainArm, .movesMachine = true});
    motions.add("Revert", {.kind = MotionPose::Kind::Stand});
}
