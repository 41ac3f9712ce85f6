/*
 * Follows one pointer at a time: the pointer that pressed first holds the stick, and moves or
 * releases by others are ignored until it lifts.
 */
#include "host/platform/FloatingStick.h"

namespace host::platform {

void FloatingStick::press(int pointer, vec2 p, float scale) {
    if (active()) return;
    pointer_ = pointer;
    base_ = knob_ = p;
    // A scale of zero or less counts as 1, keeping the radius above zero for the division in
    // `axes`.
    radius_ = kRadius * (scale > 0 ? scale : 1);
}

void FloatingStick::move(int pointer, vec2 p) {
    if (pointer != pointer_) return;
    const vec2 d = p - base_;
    const float len = glm::length(d);
    // With radius 130, a drag of 260 to the right leaves the knob 130 from the base, so `axes`
    // gives (1, 0).
    knob_ = len > radius_ ? base_ + d * (radius_ / len) : p;
}

void FloatingStick::release(int pointer) {
    if (pointer != pointer_) return;
    pointer_ = -1;
    knob_ = base_;
}

vec2 FloatingStick::axes() const {
    if (!active()) return {0, 0};
    const vec2 a = (knob_ - base_) / radius_;
    return glm::length(a) < kDeadZone ? vec2(0, 0) : a;
}

}  // namespace host::platform
