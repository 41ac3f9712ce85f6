#pragma once
// The motions a character is drawn in, found by the animation trigger that starts each. Walking
// (the controller's "isWalking") and standing are the engine's own; what a game's characters do
// beyond that (its exercises, a drink) and the names its triggers give walking and standing, the
// game registers here at start, as it registers its component types, and the renderer poses the
// limbs by it. The engine itself names no motion of the game.
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "host/Math.h"

namespace host {

/// How one motion poses a character's body, `t` seconds after it started. A null function leaves
/// that part as it is when standing (arms at rest, or holding a load; legs straight; a slight sway).
struct MotionPose {
    /// What the motion is: a pose of its own, or another trigger name for walking or standing.
    enum class Kind { Pose, Walk, Stand };

    Kind kind = Kind::Pose;
    /// The upper body (torso, head and arms) in its own space; `hips` is where it bends.
    glm::mat4 (*upperBody)(float t, vec3 hips) = nullptr;
    /// An arm about its shoulder; `side` is +1 for the right arm (+X), -1 for the left. No value:
    /// that arm hangs or holds the load as when standing.
    std::optional<glm::mat4> (*arm)(float t, float side) = nullptr;
    /// A leg about its hip, `side` as for the arms.
    glm::mat4 (*leg)(float t, float side) = nullptr;
    /// The machine trained on moves its moving part up and down with the repetitions.
    bool movesMachine = false;
};

/// Every motion the game registered, by the trigger that starts it.
class Motions {
public:
    /// The one table of the program.
    static Motions& all();
    /// What `trigger` starts from now on; a name registered again takes the new pose.
    void add(std::string trigger, MotionPose pose);
    /// The motion `trigger` starts, or null when it starts none.
    const MotionPose* find(std::string_view trigger) const;

    /// Walking and standing, which every Walk and Stand entry stands for.
    static const MotionPose walking;
    static const MotionPose standing;

private:
    /// A deque, so a pose found stays where it is while more are registered.
    std::deque<std::pair<std::string, MotionPose>> motions_;
};

/// The pieces motions are posed from.
namespace pose {
/// One repetition of an exercise: 0 at rest, 1 at the top, `t` seconds in. A body and the machine
/// it trains on keep the same beat.
float repetition(float t);
/// `m` applied about `joint` rather than the origin.
glm::mat4 about(vec3 joint, const glm::mat4& m);
/// A limb swung forward (about X) by `radians`.
glm::mat4 swingForward(float radians);
/// An arm raised sideways by `radians`; `side` as for MotionPose::arm.
glm::mat4 raiseSideways(float radians, float side);
/// A limb turned about the vertical by `radians`.
glm::mat4 turn(float radians);
/// Moved straight up (down for a negative `y`).
glm::mat4 lift(float y);
}  // namespace pose

}  // namespace host
