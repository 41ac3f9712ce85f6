#include "host/scene/Tween.h"

#include <algorithm>

#include "host/Host.h"
#include "host/scene/SceneNode.h"

namespace host {

Tween& Tween::ownedBy(const Object& owner) {
    owner_ = const_cast<Object*>(&owner);
    hasOwner_ = true;
    return *this;
}

Tween& Tweens::add(const Object& target, Tween::Property p, double duration) {
    std::unique_ptr<Tween> t;
    if (spare_.empty()) {
        t = std::make_unique<Tween>();
    } else {
        t = std::move(spare_.back());
        spare_.pop_back();
    }
    t->target_ = const_cast<Object*>(&target);
    t->property_ = p;
    t->start_ = *clock_;
    t->duration_ = duration;
    tweens_.push_back(std::move(t));
    return *tweens_.back();
}

Tween& Tweens::node3(SceneNode& node, Tween::Property p, bool world, vec3 to, double duration) {
    // The newest tween of a node's position (or scale) wins: the older one stops where it is.
    for (auto& t : tweens_)
        if (!t->dead_ && t->property_ == p && t->target_.get() == &node) end(*t);
    Tween& t = add(node, p, duration);
    t.world_ = world;
    if (p == Tween::Property::Position)
        t.fromV_ = world ? node.position() : node.localPosition();
    else
        t.fromV_ = node.localScale();
    t.toV_ = to;
    return t;
}

Tween& Tweens::rotate(SceneNode& node, bool world, quat to, double duration) {
    for (auto& t : tweens_)
        if (!t->dead_ && t->property_ == Tween::Property::Rotation && t->target_.get() == &node) end(*t);
    Tween& t = add(node, Tween::Property::Rotation, duration);
    t.world_ = world;
    t.fromQ_ = world ? node.rotation() : node.localRotation();
    t.toQ_ = to;
    return t;
}

Tween& Tweens::value(const Object& target, std::function<float()> get, std::function<void(float)> set,
                     float to, double duration) {
    Tween& t = add(target, Tween::Property::Float, duration);
    t.fromF_ = get();
    t.toF_ = to;
    t.setF_ = std::move(set);
    return t;
}

void Tweens::stop(const Object& target) {
    for (auto& t : tweens_)
        if (t->target_.get() == &target) end(*t);
}

size_t Tweens::running() const {
    return static_cast<size_t>(
        std::count_if(tweens_.begin(), tweens_.end(), [](auto& t) { return !t->dead_; }));
}

void Tweens::apply(Tween& t, float e) {
    if (t.property_ == Tween::Property::Float) {
        t.setF_(t.fromF_ + (t.toF_ - t.fromF_) * e);
        return;
    }
    auto* node = static_cast<SceneNode*>(t.target_.get());
    switch (t.property_) {
        case Tween::Property::Position: {
            vec3 v = glm::mix(t.fromV_, t.toV_, e);
            if (e >= 1) v = t.toV_;
            t.world_ ? node->setPosition(v) : node->setLocalPosition(v);
            break;
        }
        case Tween::Property::Scale:
            node->setLocalScale(e >= 1 ? t.toV_ : glm::mix(t.fromV_, t.toV_, e));
            break;
        case Tween::Property::Rotation: {
            quat q = e >= 1 ? t.toQ_ : glm::slerp(t.fromQ_, t.toQ_, e);
            t.world_ ? node->setRotation(q) : node->setLocalRotation(q);
            break;
        }
        case Tween::Property::Float:
            break;
    }
}

void Tweens::advance() {
    const double now = *clock_;
    // Tweens made by callbacks during this pass start from now and are advanced from the next frame.
    const size_t n = tweens_.size();
    for (size_t i = 0; i < n; ++i) {
        Tween& t = *tweens_[i];
        if (t.dead_) continue;
        if (!t.target_ || (t.hasOwner_ && !t.owner_)) {
            end(t);  // the target or owner is gone: stop without a word
            continue;
        }
        const double elapsed = now - t.start_;
        const bool done = elapsed + Host::kTimeEpsilon >= t.duration_;
        const float progress = done ? 1.0f : static_cast<float>(elapsed / t.duration_);
        apply(t, done ? 1.0f : applyEase(t.ease_, progress));
        if (t.onUpdate_) t.onUpdate_();
        if (t.dead_) continue;  // the update callback stopped it
        if (done) {
            end(t);
            if (t.onComplete_) {
                auto complete = std::move(t.onComplete_);  // taken out first: it may start new tweens
                complete();
            }
        }
    }
    // Ended tweens go to the spares, cleared (their callbacks and references released now, as
    // when they were freed); the running ones keep their order. Most frames end none.
    if (!ended_) return;
    ended_ = false;
    size_t kept = 0;
    for (size_t i = 0; i < tweens_.size(); ++i) {
        if (tweens_[i]->dead_) {
            *tweens_[i] = Tween{};
            spare_.push_back(std::move(tweens_[i]));
        } else {
            if (kept != i) tweens_[kept] = std::move(tweens_[i]);
            ++kept;
        }
    }
    tweens_.resize(kept);
}

}  // namespace host
