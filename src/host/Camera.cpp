#include "host/Camera.h"

#include <cmath>

#include "host/FieldCodec.h"
#include "host/Host.h"
#include "host/Scene.h"

namespace host {

namespace {
/// How fast the look-ahead settles: at a smoothing of s its time constant is s / 30 seconds.
constexpr float kLookaheadResponse = 30.0f;
/// ln(100): over a damping of d seconds the camera closes 99% of its gap on an axis.
constexpr float kDampingSettle = 4.6f;
/// Points closer to the camera plane than this project as if this far, so nothing divides by 0.
constexpr float kMinDepth = 1e-6f;
}  // namespace

Camera* Camera::main(Scene& scene) {
    return scene.findFirst<Camera>();
}

vec3 Camera::worldToScreen(vec3 world) const {
    const vec2 screen = host().options().screenSize;
    const vec3 local = glm::inverse(node().rotation()) * (world - node().position());
    const float depth = local.z;
    const float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
    const float aspect = screen.x / screen.y;
    const float z = std::abs(depth) < kMinDepth ? kMinDepth : depth;
    const float nx = local.x / (z * tanHalf * aspect);
    const float ny = local.y / (z * tanHalf);
    // +X of the camera's frame is screen right in a camera looking along +Z with +Y up.
    return vec3((nx + 1) * 0.5f * screen.x, (ny + 1) * 0.5f * screen.y, depth);
}

void Camera::declare(TypeBuilder<Camera>& t) {
    t.field("fieldOfView", &Camera::fieldOfView);
}

void FramingBody::declare(TypeBuilder<FramingBody>& t) {
    t.field("xDamping", &FramingBody::xDamping)
        .field("yDamping", &FramingBody::yDamping)
        .field("zDamping", &FramingBody::zDamping)
        .field("lookaheadTime", &FramingBody::lookaheadTime)
        .field("lookaheadSmoothing", &FramingBody::lookaheadSmoothing)
        .field("unlimitedSoftZone", &FramingBody::unlimitedSoftZone);
}

void VirtualCamera::declare(TypeBuilder<VirtualCamera>& t) {
    t.field("follow", &VirtualCamera::follow)
        .field("camera", &VirtualCamera::camera)
        .field("offset", &VirtualCamera::offset);
}

void VirtualCamera::onBegin() {
    if (follow) lastTarget_ = follow->position();
}

void VirtualCamera::step(float dt) {
    if (!follow || !camera || dt <= 0) return;
    const FramingBody* body = getComponent<FramingBody>();
    const vec3 target = follow->position();
    if (!primed_) {
        lastTarget_ = target;
        primed_ = true;
    }
    // Look ahead along the target's motion, smoothed so a jittery target does not shake the view.
    const vec3 velocity = (target - lastTarget_) / dt;
    lastTarget_ = target;
    const float aheadTime = body ? body->lookaheadTime : 0;
    const float smoothing = body ? body->lookaheadSmoothing : 0;
    const vec3 wantedAhead = velocity * aheadTime;
    const float s = smoothing > 0 ? 1 - std::exp(-dt * kLookaheadResponse / smoothing) : 1;
    lookahead_ = glm::mix(lookahead_, wantedAhead, s);
    const vec3 goal = target + lookahead_ + offset;

    // Damping d: the camera closes about 99% of the gap per axis in d seconds; 0 snaps.
    auto follow1 = [dt](float from, float to, float damping) {
        if (damping <= 0) return to;
        return from + (to - from) * (1 - std::exp(-dt * kDampingSettle / damping));
    };
    vec3 p = camera->node().position();
    p.x = follow1(p.x, goal.x, body ? body->xDamping : 0);
    p.y = follow1(p.y, goal.y, body ? body->yDamping : 0);
    p.z = follow1(p.z, goal.z, body ? body->zDamping : 0);
    camera->node().setPosition(p);
}

}  // namespace host
