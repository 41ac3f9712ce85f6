/*
 * Holds the working code behind animation parameters, HUD widgets, cameras, touch input and the
 * sound record. Values are limited or defaulted here, so an unset parameter or an unwritten weight
 * reads as false or zero. The virtual camera turns its target's motion into a damped move of the
 * driven camera's node, and the world-to-screen projection reads that node's pose. Touch input
 * collects presses and lifts until a dispatch hands them to the subscribers.
 */
#include "host/Devices.h"

#include <algorithm>
#include <cmath>

#include "host/Host.h"
#include "host/Scene.h"

namespace host {

// A name never set reads as false, and the lookup adds no entry for it.
bool Animator::getBool(std::string_view name) const {
    auto it = bools_.find(name);
    return it != bools_.end() && it->second;
}

float Animator::getFloat(std::string_view name) const {
    auto it = floats_.find(name);
    return it == floats_.end() ? 0.0f : it->second;
}

float SkinnedMesh::getBlendShapeWeight(int index) const {
    return index >= 0 && static_cast<size_t>(index) < blendShapeWeights.size() ? blendShapeWeights[index] : 0.0f;
}

void SkinnedMesh::setBlendShapeWeight(int index, float weight) {
    if (index < 0) return;
    // Writing index 4 in a list of two gives it five entries, with 2 and 3 at zero.
    if (static_cast<size_t>(index) >= blendShapeWeights.size()) blendShapeWeights.resize(index + 1, 0.0f);
    blendShapeWeights[index] = weight;
}

void UIRect::declare(TypeBuilder<UIRect>& t) {
    // A 2D size is written as [width, height].
    t.field("size", &UIRect::size);
}

void UIImage::setFillAmount(float f) { fillAmount_ = std::clamp(f, 0.0f, 1.0f); }

// The bounds are ordered first because std::clamp needs low <= high. With minValue 10 and maxValue
// 0, setting 12 gives 10.
void UISlider::setValue(float v) { value_ = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue)); }

void UISlider::declare(TypeBuilder<UISlider>& t) {
    t.field("minValue", &UISlider::minValue).field("maxValue", &UISlider::maxValue).field("value", &UISlider::value_);
}

int UIButton::addListener(Listener listener) {
    listeners_.emplace_back(nextId_, std::move(listener));
    return nextId_++;
}

void UIButton::removeListener(int id) {
    std::erase_if(listeners_, [id](auto& l) { return l.first == id; });
}

void UIButton::click() {
    if (!interactable || !isActiveAndEnabled()) return;
    // Because of the copy, a listener removed during a click still runs in that click, and one
    // added waits for the next.
    auto listeners = listeners_;  // a listener may remove listeners
    for (auto& l : listeners) l.second();
}

Camera* Camera::main(Scene& scene) { return scene.findFirst<Camera>(); }

// With a 90 degree field of view on a 1920x1080 screen, a point 5 up and 10 ahead has ny 0.5 and
// lands at (960, 810) with depth 10. Behind the camera the depth is negative and x and y come out
// mirrored, so check the depth before using them.
vec3 Camera::worldToScreen(vec3 world) const {
    const vec2 screen = host().options().screenSize;
    const vec3 local = glm::inverse(node().rotation()) * (world - node().position());
    const float depth = local.z;
    const float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
    const float aspect = screen.x / screen.y;
    // Keeps the divisions finite for a point in the camera's own plane; the returned depth stays
    // unaltered.
    const float z = std::abs(depth) < 1e-6f ? 1e-6f : depth;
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
    t.field("follow", &VirtualCamera::follow).field("camera", &VirtualCamera::camera).field("offset", &VirtualCamera::offset);
}

void VirtualCamera::onBegin() {
    if (follow) lastTarget_ = follow->position();
}

void VirtualCamera::step(float dt) {
    if (!follow || !camera || dt <= 0) return;
    const FramingBody* body = getComponent<FramingBody>();
    const vec3 target = follow->position();
    // The first step that gets this far starts from the target's current position, so its velocity
    // is zero and no jump is projected ahead.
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
    // The exponential makes the blend depend on elapsed time rather than frame count: smoothing 10
    // at dt 1/60 takes about 5% of the new look-ahead.
    const float s = smoothing > 0 ? 1 - std::exp(-dt * 30.0f / smoothing) : 1;
    lookahead_ = glm::mix(lookahead_, wantedAhead, s);
    const vec3 goal = target + lookahead_ + offset;

    // Damping d: the camera closes about 99% of the gap per axis in d seconds; 0 snaps.
    auto follow1 = [dt](float from, float to, float damping) {
        if (damping <= 0) return to;
        // exp(-4.6) is about 0.01, hence the 99%. With damping 1 and dt 1/60 a frame closes about
        // 7.4% of the gap.
        return from + (to - from) * (1 - std::exp(-dt * 4.6f / damping));
    };
    vec3 p = camera->node().position();
    p.x = follow1(p.x, goal.x, body ? body->xDamping : 0);
    p.y = follow1(p.y, goal.y, body ? body->yDamping : 0);
    p.z = follow1(p.z, goal.z, body ? body->zDamping : 0);
    camera->node().setPosition(p);
}

void Joystick::setAxes(float h, float v) {
    horizontal_ = std::clamp(h, -1.0f, 1.0f);
    vertical_ = std::clamp(v, -1.0f, 1.0f);
}

void Input::press(int id, vec2 position) {
    // An id already down only moves its finger, so down_ holds one entry per id.
    for (Finger& f : down_)
        if (f.id == id) {
            f.screenPosition = position;
            return;
        }
    down_.push_back({id, position});
}

void Input::lift(int id) {
    auto it = std::find_if(down_.begin(), down_.end(), [id](const Finger& f) { return f.id == id; });
    if (it == down_.end()) return;
    // The entry keeps the last pressed position for the lift event.
    lifted_.push_back(*it);
    down_.erase(it);
}

void Input::unsubscribe(const Component& owner) {
    std::erase_if(set_, [&](auto& s) { return s.owner.get() == &owner; });
    std::erase_if(up_, [&](auto& s) { return s.owner.get() == &owner; });
}

void Input::send(std::vector<Subscription>& subs, const Finger& f) {
    auto copy = subs;  // a handler may unsubscribe
    for (auto& s : copy)
        if (s.owner) s.handler(f);
}

void Input::dispatch() {
    std::erase_if(set_, [](auto& s) { return !s.owner; });
    std::erase_if(up_, [](auto& s) { return !s.owner; });
    for (const Finger& f : down_) send(set_, f);
    // Taking the list out first leaves lifts made by these handlers for the next dispatch. A
    // finger pressed and lifted between two dispatches sends only its lift.
    auto lifted = std::move(lifted_);
    lifted_.clear();
    for (const Finger& f : lifted) send(up_, f);
}

int SoundManager::count(std::string_view clip) const {
    return static_cast<int>(std::count_if(played_.begin(), played_.end(), [&](auto& p) { return p.clip == clip; }));
}

}  // namespace host
