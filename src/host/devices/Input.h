#pragma once
// What the player's fingers do: the on-screen joystick and the touch fingers.
#include <functional>
#include <vector>

#include "host/Math.h"
#include "host/scene/Component.h"
#include "host/scene/Object.h"

namespace host {

/// The on-screen joystick: two axes in -1 to 1, set by the platform (or a script) before a frame.
class Joystick : public Component {
public:
    float horizontal() const { return horizontal_; }
    float vertical() const { return vertical_; }
    void setAxes(float h, float v);

private:
    float horizontal_ = 0, vertical_ = 0;
};

/// One finger on the touch screen.
struct Finger {
    int id = 0;
    vec2 screenPosition{0, 0};
};

/// Touch fingers: the platform presses and lifts them; the host dispatches once a frame, before
/// the frame step: a finger-held event for every finger down, a finger-lifted event for each lift.
class Input {
public:
    using Handler = std::function<void(const Finger&)>;
    void press(int id, vec2 position);
    void lift(int id);
    void onFingerSet(const Component& owner, Handler handler) {
        set_.push_back({&owner, std::move(handler)});
    }
    void onFingerUp(const Component& owner, Handler handler) { up_.push_back({&owner, std::move(handler)}); }
    /// Removes every handler of `owner`.
    void unsubscribe(const Component& owner);
    void dispatch();
    /// The fingers down, in the order the next dispatch sends them.
    const std::vector<Finger>& fingers() const { return down_; }
    /// The fingers lifted since the last dispatch, in the order they were lifted.
    const std::vector<Finger>& lifted() const { return lifted_; }

private:
    struct Subscription {
        Ref<const Component> owner;
        Handler handler;
    };
    static void send(std::vector<Subscription>& subs, const Finger& f);
    std::vector<Finger> down_;
    std::vector<Finger> lifted_;
    std::vector<Subscription> set_, up_;
};

}  // namespace host
