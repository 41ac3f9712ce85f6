#include "host/devices/Camera.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "host/Host.h"
#include "host/physics/Physics.h"
#include "host/scene/FieldCodec.h"
#include "host/scene/Scene.h"

namespace host {

namespace {
/// How fast the look-ahead settles: at a smoothing of s its time constant is s / 30 seconds.
constexpr float kLookaheadResponse = 30.0f;
/// ln(100): over a damping of d seconds the camera closes 99% of its gap on an axis.
constexpr float kDampingSettle = 4.6f;
/// Points closer to the camera plane than this project as if this far, so nothing divides by 0.
constexpr float kMinDepth = 1e-6f;
/// Rounds of the confiner's push: a push that brings one edge over a floor can take another past
/// the corner of an L-shaped gym, which the next round mends.
constexpr int kConfineRounds = 4;
/// Halvings in the search for how far toward the floors the view may go: 1/256 of the way.
constexpr int kViewSearchSteps = 8;
/// Points of the frame, in units of its half extents, whose ground is kept over the floors:
/// its corners and the middles of its edges.
constexpr vec2 kFramePoints[] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};

using FloorRect = CameraConfiner::FloorRect;

/// The box a floor bounds the view by, in its own frame: its box collider, or its unit box.
std::pair<vec3, vec3> boxOf(const Collider* c) {
    if (c && c->shape() == Collider::Shape::Box) return {c->center(), c->size()};
    return {vec3(0), vec3(1)};
}

/// The floor's box seen from above, `center` and `size` in its own frame.
FloorRect rectOf(const SceneNode& floor, vec3 center, vec3 size) {
    const glm::mat4 world = floor.worldMatrix();
    vec2 lo(INFINITY), hi(-INFINITY);
    for (int corner = 0; corner < 8; ++corner) {
        const vec3 local = center + size * (vec3(corner & 1, (corner >> 1) & 1, (corner >> 2) & 1) - 0.5f);
        const vec3 p(world * glm::vec4(local, 1));
        lo = glm::min(lo, vec2(p.x, p.z));
        hi = glm::max(hi, vec2(p.x, p.z));
    }
    return {lo, hi};
}

/// The way from `p` to the nearest point of any floor (zero on a floor).
vec2 toFloors(vec2 p, const std::vector<FloorRect>& rects) {
    vec2 best(0);
    float bestLength = INFINITY;
    for (const FloorRect& r : rects) {
        const vec2 way = glm::clamp(p, r.min, r.max) - p;
        if (const float l = glm::dot(way, way); l < bestLength) {
            bestLength = l;
            best = way;
        }
    }
    return best;
}
}  // namespace

Camera* Camera::main(Scene& scene) {
    return scene.findFirst<Camera>();
}

float Camera::designAspect() const {
    const vec2 screen = host().options().screenSize;
    return screen.y > 0 ? screen.x / screen.y : 1;
}

float Camera::viewAspect() const {
    return viewAspect_ > 0 ? viewAspect_ : designAspect();
}

float Camera::fieldOfViewAt(float aspect) const {
    const float design = designAspect();
    if (aspect <= 0 || aspect >= design) return fieldOfView;
    const float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f) * design / aspect;
    return glm::degrees(2 * std::atan(tanHalf));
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

vec3 CameraConfiner::confine(vec3 position, quat rotation, float fieldOfView, float aspect,
                             vec3 target) const {
    // The floors' extents are worked out again only when a floor moved, changed its box, came or
    // went; a camera that stands still over them gets the answer it got.
    const bool floorsStill = floorsAsSeen();
    if (!floorsStill) {
        seen_.clear();
        rects_.clear();
        for (const Ref<SceneNode>& floor : floors)
            if (const SceneNode* f = floor.get()) {
                const Collider* c = f->getComponent<Collider>();
                const auto [center, size] = boxOf(c);
                seen_.push_back({f, f->worldVersion(), c, center, size});
                rects_.push_back(rectOf(*f, center, size));
            }
    }
    const Asked asked{position, rotation, fieldOfView, aspect, target, margin, farMargin, keepInView};
    if (floorsStill && answered_ && asked == asked_) return answer_;
    answer_ = confineOver(rects_, position, rotation, fieldOfView, aspect, target);
    asked_ = asked;
    answered_ = true;
    return answer_;
}

bool CameraConfiner::floorsAsSeen() const {
    size_t live = 0;
    for (const Ref<SceneNode>& floor : floors) {
        const SceneNode* f = floor.get();
        if (!f) continue;
        if (live == seen_.size()) return false;
        const FloorSeen& seen = seen_[live++];
        if (seen.node != f || seen.version != f->worldVersion()) return false;
        const Collider* c = seen.collider.get();
        if (!c) c = f->getComponent<Collider>();
        const auto [center, size] = boxOf(c);
        if (c != seen.collider.get() || center != seen.center || size != seen.size) return false;
    }
    return live == seen_.size();
}

vec3 CameraConfiner::confineOver(const std::vector<FloorRect>& rects, vec3 position, quat rotation,
                                 float fieldOfView, float aspect, vec3 target) const {
    if (rects.empty()) return position;
    const float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
    const vec3 wanted = position;
    // Frame points move in from the edges by their margins (NDC runs -1 to 1: twice the share).
    const float inset = 1 - 2 * std::clamp(margin, 0.0f, 0.5f);
    const float farInset = 1 - 2 * std::clamp(farMargin, 0.0f, 0.5f);
    for (int round = 0; round < kConfineRounds; ++round) {
        // The pushes each edge point needs; opposite pushes on one axis (a frame wider than the
        // floor) meet half-way.
        vec2 up(0), down(0);
        for (const vec2 point : kFramePoints) {
            const vec2 n = point * vec2(inset, point.y > 0 ? farInset : inset);
            const vec3 ray = rotation * vec3(n.x * tanHalf * aspect, n.y * tanHalf, 1);
            // A ray at or above the horizon sees no ground to keep.
            if (ray.y >= -kMinDepth || position.y <= 0) continue;
            const vec3 ground = position + ray * (-position.y / ray.y);
            const vec2 way = toFloors(vec2(ground.x, ground.z), rects);
            up = glm::max(up, way);
            down = glm::min(down, way);
        }
        const vec2 push = up + down;
        if (glm::dot(push, push) < kMinDepth) break;
        position += vec3(push.x, 0, push.y);
    }
    // Where keeping to the floors would push the target out of view (a wall beside it, a floor
    // narrower than the frame), the camera goes only as far toward the floors as the view allows.
    const quat toCamera = glm::inverse(rotation);
    const float reach = std::clamp(keepInView, 0.0f, 1.0f);
    auto inView = [&](vec3 at) {
        const vec3 local = toCamera * (target - at);
        if (local.z <= kMinDepth) return false;
        return std::abs(local.x / (local.z * tanHalf * aspect)) <= reach &&
               std::abs(local.y / (local.z * tanHalf)) <= reach;
    };
    if (inView(position) || !inView(wanted)) return position;
    float lo = 0, hi = 1;
    for (int i = 0; i < kViewSearchSteps; ++i) {
        const float mid = (lo + hi) * 0.5f;
        (inView(glm::mix(wanted, position, mid)) ? lo : hi) = mid;
    }
    return glm::mix(wanted, position, lo);
}

void CameraConfiner::declare(TypeBuilder<CameraConfiner>& t) {
    t.field("floors", &CameraConfiner::floors)
        .field("margin", &CameraConfiner::margin)
        .field("farMargin", &CameraConfiner::farMargin)
        .field("keepInView", &CameraConfiner::keepInView);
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
    if (!body_) body_ = getComponent<FramingBody>();
    const FramingBody* body = body_.get();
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
    if (!confiner_) confiner_ = getComponent<CameraConfiner>();
    if (const CameraConfiner* confiner = confiner_.get()) {
        const float aspect = camera->viewAspect();
        p = confiner->confine(p, camera->node().rotation(), camera->fieldOfViewAt(aspect), aspect, target);
    }
    camera->node().setPosition(p);
}

}  // namespace host
