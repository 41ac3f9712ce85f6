/*
 * Checks the squared distances from points and segments to a box, and from points to a segment.
 * The box is centred on the origin and given by its half extents. Worked cases fix known answers,
 * and random trials hold segmentBoxSq against pointBoxSq sampled along the segment.
 */
#include <gtest/gtest.h>

#include <random>

#include "host/physics/Distance.h"

namespace host::distance {
namespace {

TEST(Distance, SegmentToBoxCases) {
    // Expected values are squares. In the crossing case the segment passes the box edge at x 1, y
    // 2 most closely at its midpoint (2, 3, 3): 1 + 1 = 2.
    const vec3 half(1, 2, 3);
    const struct {
        const char* what;
        vec3 a, b;
        float expectedSq;
    } cases[] = {
        {"through the box", {-5, 0, 0}, {5, 0, 0}, 0},
        {"ending inside", {0.5f, 0.5f, 0.5f}, {9, 9, 9}, 0},
        {"along a face, outside", {2, -1, -1}, {2, 1, 1}, 1},
        {"past an edge, across it", {2, 3, -10}, {2, 3, 10}, 2},
        {"past a corner, nearest at an end", {2, 3, 4}, {5, 6, 7}, 3},
        {"a point outside", {0, 0, 5}, {0, 0, 5}, 4},
        {"crossing near a corner, nearest inside the segment", {3, 2, 3}, {1, 4, 3}, 2},
        {"grazing a face", {1, -5, 0}, {1, 5, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(segmentBoxSq(c.a, c.b, half), c.expectedSq, 1e-5f);
        EXPECT_NEAR(segmentBoxSq(c.b, c.a, half), c.expectedSq, 1e-5f) << "either way round";
    }
}

TEST(Distance, SegmentToBoxIsTheLeastOverTheSegment) {
    // Against the distance at many points along the segment: never more than the least of them,
    // and never less than the least less the most a step can hide.
    std::mt19937 engine(3);
    std::uniform_real_distribution<float> coordinate(-4, 4), extent(0.05f, 2);
    constexpr int kSamples = 4000;
    for (int trial = 0; trial < 2000; ++trial) {
        const vec3 half(extent(engine), extent(engine), extent(engine));
        const vec3 a(coordinate(engine), coordinate(engine), coordinate(engine));
        const vec3 b(coordinate(engine), coordinate(engine), coordinate(engine));
        float sampled = 1e30f;
        for (int i = 0; i <= kSamples; ++i)
            sampled = std::min(sampled, pointBoxSq(a + (b - a) * (static_cast<float>(i) / kSamples), half));
        const float exact = segmentBoxSq(a, b, half);
        const float step = glm::length(b - a) / kSamples;
        ASSERT_LE(exact, sampled + 1e-4f) << trial;
        // Moving along the segment changes the distance by no more than the length moved, so the
        // bound holds for roots, not squares. A step is at most about 0.0035 here.
        ASSERT_GE(std::sqrt(exact) + step + 1e-3f, std::sqrt(sampled)) << trial;
    }
}

TEST(Distance, PointToSegmentAndBox) {
    EXPECT_FLOAT_EQ(pointSegmentSq({0, 1, 0}, {-1, 0, 0}, {1, 0, 0}), 1);
    EXPECT_FLOAT_EQ(pointSegmentSq({3, 0, 0}, {-1, 0, 0}, {1, 0, 0}), 4) << "beyond an end";
    // Both ends coincide, so projecting onto the segment would divide by a zero length. The answer
    // is the distance to that point, 1 + 4 = 5.
    EXPECT_FLOAT_EQ(pointSegmentSq({0, 2, 0}, {1, 0, 0}, {1, 0, 0}), 5) << "a segment that is a point";
    EXPECT_FLOAT_EQ(pointBoxSq({0.5f, -0.5f, 0}, {1, 1, 1}), 0) << "inside";
    // Outside by 1 in x and by 2 in y, and on the face in z: 1 + 4 + 0.
    EXPECT_FLOAT_EQ(pointBoxSq({2, -3, 1}, {1, 1, 1}), 5);
}

}  // namespace
}  // namespace host::distance
