/*
 * Turns a facing direction or Euler angles into rotations, with +Z as forward and +Y as up.
 */
#include "host/Math.h"

namespace host {

quat lookRotation(vec3 forward, vec3 up) {
    if (glm::length(forward) < 1e-6f) return identityRotation();
    vec3 f = glm::normalize(forward);
    vec3 r = glm::cross(up, f);
    if (glm::length(r) < 1e-6f) r = glm::cross(vec3(0, 0, 1), f);  // forward parallel to up
    // Both cross products vanish when up and forward lie along Z; +X is still perpendicular.
    if (glm::length(r) < 1e-6f) r = vec3(1, 0, 0);
    r = glm::normalize(r);
    vec3 u = glm::cross(f, r);
    glm::mat3 basis(r, u, f);  // columns: right (+X), up (+Y), forward (+Z)
    return glm::normalize(glm::quat_cast(basis));
}

quat eulerDegrees(vec3 d) {
    vec3 r = glm::radians(d);
    quat qx = glm::angleAxis(r.x, vec3(1, 0, 0));
    quat qy = glm::angleAxis(r.y, vec3(0, 1, 0));
    quat qz = glm::angleAxis(r.z, vec3(0, 0, 1));
    // The rightmost factor acts first: (90, 90, 0) tips +Z to -Y, which the Y turn then keeps.
    return qy * qx * qz;
}

}  // namespace host
