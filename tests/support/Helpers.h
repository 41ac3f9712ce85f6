#pragma once
// What the tests of every folder share: the frame they tick, running frames for a stretch of host
// time, and comparing positions and rotations within float rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/Host.h"
#include "host/Math.h"
#include "host/scene/Scene.h"

namespace test_support {

/// A rendered frame at 60 frames per second: at most one physics step.
inline constexpr double kFrame = 1.0 / 60;
/// Positions and rotations this close count as equal.
inline constexpr float kFloatTolerance = 1e-4f;

/// Runs frames of `dt` until at least `seconds` more of host time have passed.
inline void runFor(host::Host& host, double seconds, double dt = kFrame) {
    const double until = host.time() + seconds;
    while (host.time() + host::Host::kTimeEpsilon < until) host.tick(dt);
}

/// Two positions no further than `tolerance` apart.
inline ::testing::AssertionResult Near(host::vec3 a, host::vec3 b, float tolerance = kFloatTolerance) {
    if (glm::length(a - b) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x
                                         << ", " << b.y << ", " << b.z << ")";
}

/// Two rotations equal within `tolerance` (q and -q are the same rotation).
inline ::testing::AssertionResult Near(host::quat a, host::quat b, float tolerance = kFloatTolerance) {
    if (1 - std::abs(glm::dot(a, b)) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "rotations differ: dot " << glm::dot(a, b);
}

/// The node at `path` from the scene root; a missing one fails the test with its path.
inline host::SceneNode& nodeAt(host::Host& host, std::string_view path) {
    host::SceneNode* n = host.scene().findPath(path);
    if (!n) throw std::invalid_argument("no node " + std::string(path));
    return *n;
}

/// The component of type T on the node at `path`.
template <class T>
T& componentAt(host::Host& host, std::string_view path) {
    T* c = nodeAt(host, path).getComponent<T>();
    if (!c) throw std::invalid_argument("no such component on " + std::string(path));
    return *c;
}

}  // namespace test_support
