#include "host/physics/Distance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace host::distance {

float pointSegmentSq(vec3 p, vec3 a, vec3 b) {
    const vec3 d = b - a;
    const float length2 = glm::dot(d, d);
    const float t = length2 > 0 ? std::clamp(glm::dot(p - a, d) / length2, 0.0f, 1.0f) : 0.0f;
    const vec3 off = p - (a + t * d);
    return glm::dot(off, off);
}

float pointBoxSq(vec3 p, vec3 half) {
    const vec3 out = glm::max(glm::abs(p) - half, vec3(0));
    return glm::dot(out, out);
}

float segmentBoxSq(vec3 a, vec3 b, vec3 half) {
    return segmentBoxNearest(a, b, half).distanceSq;
}

SegmentNearest segmentBoxNearest(vec3 a, vec3 b, vec3 half) {
    // Along the segment, a + t·d for t in [0, 1], each axis lies below, within or above the box's
    // slab, and changes only where it crosses a face plane. Between those crossings the squared
    // distance is one quadratic in t, whose least value on the piece is exact; the least of the
    // pieces is the answer.
    const vec3 d = b - a;
    std::array<float, 8> cuts{};
    size_t count = 0;
    cuts[count++] = 0;
    for (int axis = 0; axis < 3; ++axis) {
        if (d[axis] == 0) continue;
        for (const float face : {-half[axis], half[axis]}) {
            const float t = (face - a[axis]) / d[axis];
            if (t > 0 && t < 1) cuts[count++] = t;
        }
    }
    cuts[count++] = 1;
    // At most eight: an insertion sort.
    for (size_t i = 1; i < count; ++i)
        for (size_t j = i; j > 0 && cuts[j - 1] > cuts[j]; --j) std::swap(cuts[j - 1], cuts[j]);
    SegmentNearest best{0, std::numeric_limits<float>::max()};
    for (size_t i = 0; i + 1 < count; ++i) {
        const float from = cuts[i], to = cuts[i + 1];
        const float middle = (from + to) / 2;
        // The piece's quadratic q·t² + l·t + c, from the axes outside their slab on it.
        float q = 0, l = 0, c = 0;
        for (int axis = 0; axis < 3; ++axis) {
            const float at = a[axis] + middle * d[axis];
            if (std::abs(at) <= half[axis]) continue;
            const float gap = a[axis] - (at > 0 ? half[axis] : -half[axis]);
            q += d[axis] * d[axis];
            l += 2 * d[axis] * gap;
            c += gap * gap;
        }
        const float t = q > 0 ? std::clamp(-l / (2 * q), from, to) : from;
        const float value = std::max(0.0f, (q * t + l) * t + c);
        if (value < best.distanceSq) best = {t, value};
    }
    return best;
}

}  // namespace host::distance
