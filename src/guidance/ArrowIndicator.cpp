/*
 * Shows an arrow at a goal and bobs its sign. The public calls end in one sequence, which waits,
 * shows the arrow and moves this node; the per-frame step touches only the sign's local position,
 * so the two never fight over one transform.
 */
#include "guidance/ArrowIndicator.h"

#include <cmath>

#include "core/Show.h"
#include "core/Singleton.h"
#include "host/scene/FieldCodec.h"
#include "host/scene/Scene.h"

void ArrowIndicator::onCreate() {
    // A losing duplicate leaves with `arrow` unbound, which keeps its onFrame idle.
    if (!claimSingleton(instance, *this)) return;
    arrow = node().child(0);
    show(arrow, false);
    if (arrow && arrow->childCount() > 0) signHome_ = arrow->child(0)->localPosition();
}

void ArrowIndicator::onFrame(float dt) {
    // Time stands still while the arrow is hidden, so the bob resumes where it stopped.
    if (!arrow || !arrow->activeSelf() || arrow->childCount() == 0) return;
    bobTime_ += dt;
    arrow->child(0)->setLocalPosition(signHome_ + bob(bobTime_));
}

host::vec3 ArrowIndicator::bob(float time) {
    // A quarter of the period, 0.275 s, gives the full lift of 0.25; at 0.825 s the sign is 0.25
    // below its resting place.
    return host::vec3(0, kBob * std::sin(time * glm::two_pi<float>() / kBobSeconds), 0);
}

void ArrowIndicator::Indicate(host::Ref<host::SceneNode> target) {
    Indicate(target, 0, host::vec3(0));
}

void ArrowIndicator::Indicate(host::Ref<host::SceneNode> target, host::vec3 offset) {
    Indicate(target, 0, offset);
}

void ArrowIndicator::Indicate(host::Ref<host::SceneNode> target, float delay, host::vec3 offset) {
    startSequence(Indic(target, delay, offset));
}

void ArrowIndicator::StopIndicating() {
    show(arrow, false);
}

// Taken by value: the sequence outlives the call that started it, so references to the caller's
// arguments could dangle after the wait.
host::Sequence ArrowIndicator::Indic(host::Ref<host::SceneNode> target, float delay, host::vec3 offset) {
    co_await host::wait(delay);
    // A goal that went away in the meantime leaves nothing to point at.
    if (!target) co_return;
    show(arrow, true);
    // Read once, so the arrow does not trail a goal that moves later.
    node().setPosition(target->position() + offset);
}

void ArrowIndicator::declare(host::TypeBuilder<ArrowIndicator>& t) {
    t.state("arrow", &ArrowIndicator::arrow)
        .state<bool>("shown", [](const ArrowIndicator& a) { return a.arrow && a.arrow->activeInHierarchy(); })
        .state<host::vec3>("pointsAt", [](const ArrowIndicator& a) { return a.node().position(); });
}
