#pragma once
// The floating joystick: a press anywhere sets its base there, dragging moves the knob within its
// radius, and the knob's offset is the stick; release returns it to rest.
#include "host/Math.h"

namespace host::platform {

class FloatingStick {
public:
    /// Radius the knob travels, in window pixels per reference pixel scale.
    static constexpr float kRadius = 130;
    /// Offsets shorter than this part of the radius count as rest, so a tap does not step.
    static constexpr float kDeadZone = 0.08f;

    /// A press at `p` by `pointer` starts the stick there; a second pointer is ignored.
    void press(int pointer, vec2 p, float scale);
    void move(int pointer, vec2 p);
    void release(int pointer);

    bool active() const { return pointer_ >= 0; }
    int pointer() const { return pointer_; }
    vec2 base() const { return base_; }
    vec2 knob() const { return knob_; }
    float radius() const { return radius_; }
    /// Axes in -1 to 1: right and up on the screen.
    vec2 axes() const;

private:
    int pointer_ = -1;
    vec2 base_{0, 0}, knob_{0, 0};
    float radius_ = kRadius;
};

}  // namespace host::platform
