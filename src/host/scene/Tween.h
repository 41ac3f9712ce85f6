#pragma once
// Tweens: a node's position, rotation or scale (local or world), or a float through a getter and a
// setter, moved to a value over a duration on host time.
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "host/Math.h"
#include "host/scene/Object.h"

namespace host {

class SceneNode;

enum class Ease {
    OutQuad,  ///< the default: fast start, slow end
    InQuart,  ///< t^4: slow start, accelerating into the end
    Linear,
};

/// Eased progress for normalised time t in [0, 1].
inline float applyEase(Ease ease, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    switch (ease) {
        case Ease::OutQuad:
            return 1 - (1 - t) * (1 - t);
        case Ease::InQuart:
            return t * t * t * t;
        case Ease::Linear:
            return t;
    }
    return t;
}

/// One running tween; configure it right after creating it.
class Tween {
public:
    enum class Property { Position, Rotation, Scale, Float };

    Tween& ease(Ease e) {
        ease_ = e;
        return *this;
    }
    Tween& onUpdate(std::function<void()> f) {
        onUpdate_ = std::move(f);
        return *this;
    }
    Tween& onComplete(std::function<void()> f) {
        onComplete_ = std::move(f);
        return *this;
    }
    /// The tween also stops silently when `owner` (normally the component whose callbacks these
    /// are) is destroyed.
    Tween& ownedBy(const Object& owner);

private:
    friend class Tweens;
    Ref<Object> target_;
    Ref<Object> owner_;
    bool hasOwner_ = false;
    Property property_ = Property::Position;
    bool world_ = false;
    vec3 fromV_{}, toV_{};
    quat fromQ_{1, 0, 0, 0}, toQ_{1, 0, 0, 0};
    float fromF_ = 0, toF_ = 0;
    std::function<void(float)> setF_;
    double start_ = 0;
    double duration_ = 0;
    Ease ease_ = Ease::OutQuad;
    std::function<void()> onUpdate_;
    std::function<void()> onComplete_;
    bool dead_ = false;
};

class Tweens {
public:
    Tweens(const double& clock) : clock_(&clock) {}

    Tween& moveLocal(SceneNode& node, vec3 to, double duration) {
        return node3(node, Tween::Property::Position, false, to, duration);
    }
    Tween& moveWorld(SceneNode& node, vec3 to, double duration) {
        return node3(node, Tween::Property::Position, true, to, duration);
    }
    Tween& scaleLocal(SceneNode& node, vec3 to, double duration) {
        return node3(node, Tween::Property::Scale, false, to, duration);
    }
    Tween& rotateLocal(SceneNode& node, quat to, double duration) {
        return rotate(node, false, to, duration);
    }
    Tween& rotateWorld(SceneNode& node, quat to, double duration) { return rotate(node, true, to, duration); }
    /// A float from `get()` now to `to`, written through `set`; `target` is what `stop` and
    /// destruction go by.
    Tween& value(const Object& target, std::function<float()> get, std::function<void(float)> set, float to,
                 double duration);

    /// Stops every tween of `target` at once, without completion.
    void stop(const Object& target);
    /// Advances every tween to the host time; completed tweens run their completion and go.
    void advance();
    /// Tweens still running.
    size_t running() const;

private:
    Tween& node3(SceneNode& node, Tween::Property p, bool world, vec3 to, double duration);
    Tween& rotate(SceneNode& node, bool world, quat to, double duration);
    Tween& add(const Object& target, Tween::Property p, double duration);
    void apply(Tween& t, float eased);
    /// Stops `t`; the next sweep of `advance` takes it out.
    void end(Tween& t) {
        t.dead_ = true;
        ended_ = true;
    }

    const double* clock_;
    /// Running tweens in the order they were made (ended ones until the sweep of `advance`).
    std::vector<std::unique_ptr<Tween>> tweens_;
    /// Ended tweens, cleared, for the next ones to reuse: a steady game makes no new ones.
    std::vector<std::unique_ptr<Tween>> spare_;
    /// Some tween has stopped since the last sweep.
    bool ended_ = false;
};

}  // namespace host
