/*
 * Keeps the table from trigger names to poses and builds the matrices that poses are composed of.
 */
#include "host/devices/Motions.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace host {

namespace {

/// Repetitions of an exercise, radians per second.
constexpr float kRepetitionRate = 3.2f;

}  // namespace

const MotionPose Motions::walking{MotionPose::Kind::Walk};
const MotionPose Motions::standing{MotionPose::Kind::Stand};

Motions& Motions::all() {
    static Motions motions;
    return motions;
}

void Motions::add(std::string trigger, MotionPose pose) {
    for (auto& [name, known] : motions_)
        if (name == trigger) {
            // Overwritten in place, so a pointer already returned by find sees the new pose.
            known = pose;
            return;
        }
    motions_.emplace_back(std::move(trigger), pose);
}

const MotionPose* Motions::find(std::string_view trigger) const {
    for (const auto& [name, pose] : motions_)
        if (name == trigger) return &pose;
    return nullptr;
}

namespace pose {

float repetition(float t) {
    // Starts at 0, peaks at pi / 3.2, about 0.98 seconds, and is back at 0 after about 1.96.
    return 0.5f - 0.5f * std::cos(t * kRepetitionRate);
}
glm::mat4 about(vec3 joint, const glm::mat4& m) {
    // Applied right to left: the joint goes to the origin, m acts, then it goes back, so a pure
    // rotation leaves the joint in place.
    return glm::translate(glm::mat4(1), joint) * m * glm::translate(glm::mat4(1), -joint);
}
glm::mat4 swingForward(float radians) {
    // The minus sign sends a limb hanging along -Y toward +Z.
    return glm::rotate(glm::mat4(1), -radians, vec3(1, 0, 0));
}
glm::mat4 raiseSideways(float radians, float side) {
    // Multiplying by side mirrors the turn, so a hanging arm moves outward to +X for +1 and to -X
    // for -1.
    return glm::rotate(glm::mat4(1), radians * side, vec3(0, 0, 1));
}
glm::mat4 turn(float radians) {
    return glm::rotate(glm::mat4(1), radians, vec3(0, 1, 0));
}
glm::mat4 lift(float y) {
    return glm::translate(glm::mat4(1), vec3(0, y, 0));
}

}  // namespace pose

}  // namespace host
