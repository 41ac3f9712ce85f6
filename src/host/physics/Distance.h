#pragma once
// Exact squared distances between the simple solids the physics tests zones against: a point, a
// segment (a capsule's core) and a box. The box is centred on the origin with its axes along the
// coordinate axes, given by its half extents; move the other solid into the box's frame first.
#include "host/Math.h"

namespace host::distance {

/// From `p` to the segment from `a` to `b` (a point when they coincide).
float pointSegmentSq(vec3 p, vec3 a, vec3 b);

/// From `p` to the box; zero inside it.
float pointBoxSq(vec3 p, vec3 half);

/// From the nearest point of the segment from `a` to `b` to the box; zero when they meet.
float segmentBoxSq(vec3 a, vec3 b, vec3 half);

/// The segment's point nearest the box, as `a + t·(b − a)`, and its squared distance.
struct SegmentNearest {
    float t;
    float distanceSq;
};
SegmentNearest segmentBoxNearest(vec3 a, vec3 b, vec3 half);

}  // namespace host::distance
