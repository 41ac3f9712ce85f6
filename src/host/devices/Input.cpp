/*
 * Gathers presses and lifts between frames until dispatch drops subscriptions whose owner is gone,
 * then sends held fingers before lifted ones.
 */
#include "host/devices/Input.h"

#include <algorithm>

namespace host {

void Joystick::setAxes(float h, float v) {
    horizontal_ = std::clamp(h, -1.0f, 1.0f);
    vertical_ = std::clamp(v, -1.0f, 1.0f);
}

void Input::press(int id, vec2 position) {
    for (Finger& f : down_)
        if (f.id == id) {
            // A repeated press moves the finger but keeps its place in the order.
            f.screenPosition = position;
            return;
        }
    down_.push_back({id, position});
}

void Input::lift(int id) {
    auto it = std::find_if(down_.begin(), down_.end(), [id](const Finger& f) { return f.id == id; });
    if (it == down_.end()) return;
    // A finger pressed and lifted between two dispatches reaches only the up handlers.
    lifted_.push_back(*it);
    down_.erase(it);
}

void Input::unsubscribe(const Component& owner) {
    std::erase_if(set_, [&](auto& s) { return s.owner.get() == &owner; });
    std::erase_if(up_, [&](auto& s) { return s.owner.get() == &owner; });
}

void Input::send(std::vector<Subscription>& subs, const Finger& f) {
    auto copy = subs;  // a handler may unsubscribe
    // The owner is tested again here because an earlier handler may have ended it.
    for (auto& s : copy)
        if (s.owner) s.handler(f);
}

void Input::dispatch() {
    std::erase_if(set_, [](auto& s) { return !s.owner; });
    std::erase_if(up_, [](auto& s) { return !s.owner; });
    for (const Finger& f : down_) send(set_, f);
    // Emptied before sending, so a lift made by a handler waits for the next dispatch.
    auto lifted = std::move(lifted_);
    lifted_.clear();
    for (const Finger& f : lifted) send(up_, f);
}

}  // namespace host
