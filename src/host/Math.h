#pragma once
// The math types the game uses: glm vectors and quaternions, plus the game's colour.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

namespace host {

using glm::quat;
using glm::vec2;
using glm::vec3;

/// A colour as four floats r, g, b, a in 0 to 1.
struct Color {
    float r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Color&) const = default;
};

/// The identity rotation.
inline quat identityRotation() {
    return quat(1, 0, 0, 0);
}

/// The rotation whose forward axis (+Z) points along `forward` and whose up axis is as close to `up`
/// as the forward axis allows. A zero forward gives the identity.
quat lookRotation(vec3 forward, vec3 up = vec3(0, 1, 0));

/// Rotation from Euler angles in degrees, applied Z, then X, then Y (the scene files' convention).
quat eulerDegrees(vec3 degrees);

}  // namespace host
