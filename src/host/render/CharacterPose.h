#pragma once
// Procedural low-poly animation: what a character's limbs, a machine's moving part and a door's
// panels do, read from their animation controller and blend shapes. Walking, standing and
// carrying are posed here; every other motion comes from the game's table (host/devices/Motions.h).
#include <array>
#include <string>

#include "host/Math.h"
#include "host/devices/Animation.h"
#include "host/devices/Motions.h"
#include "host/devices/Shape.h"

namespace host::render {

/// The motion an animation controller asks for now: walking while "isWalking" is set, else the
/// latest trigger that starts a registered motion (one for walking or standing stands for
/// Motions::walking or Motions::standing), else standing.
const MotionPose* motionOf(const Animator& animator);

/// One controller's animation clock and door opening, kept by the renderer between frames.
struct AnimationState {
    const MotionPose* motion = &Motions::standing;
    /// Seconds spent in `motion`.
    float time = 0;
    /// Triggers seen so far, so a repeated trigger restarts its motion.
    size_t triggersSeen = 0;
    /// How far a door stands open, 0 to 1.
    float open = 0;
    /// Whether the controller carries plates ("hasPlates").
    bool carrying = false;
    /// Walk cadence factor from "speed" (a running avatar steps faster).
    float cadence = 1;

    /// Follows the controller through a frame of `dt` seconds.
    void advance(const Animator& animator, float dt);
};

/// Blend-shape weights of a body (0 to 100): muscular, fat, skinny.
struct BodyShape {
    float muscular = 0, fat = 0, skinny = 0;
    static BodyShape of(const SkinnedMesh* mesh);
    /// How much wider (X and Z) a part of this body is drawn than its template says.
    float widthScale(Shape::Part part) const;
};

/// The transform a limb's pose adds in its parent's space; the limb node's origin is its joint
/// (shoulder, hip), and a character's body is built with its feet at 0.
glm::mat4 partPose(Shape::Part part, const AnimationState& state, vec3 joint);

}  // namespace host::render
