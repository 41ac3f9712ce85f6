#include "host/render/Meshes.h"

#include <array>
#include <cmath>
#include <map>
#include <utility>

namespace host::render {
namespace {

constexpr float kHalf = 0.5f;
/// A disc is a cylinder this thin (of its unit box), so it still shows an edge.
constexpr float kDiscThickness = 0.15f;

void triangle(std::vector<Vertex>& out, vec3 a, vec3 b, vec3 c) {
    vec3 n = glm::cross(b - a, c - a);
    const float len = glm::length(n);
    if (len < 1e-9f) return;
    n /= len;
    // Every solid is convex around the origin: a face points away from it, whichever way the
    // corners came in.
    if (glm::dot(n, a + b + c) < 0) {
        n = -n;
        std::swap(b, c);
    }
    out.push_back({a, n});
    out.push_back({b, n});
    out.push_back({c, n});
}

void quad(std::vector<Vertex>& out, vec3 a, vec3 b, vec3 c, vec3 d) {
    triangle(out, a, b, c);
    triangle(out, a, c, d);
}

vec3 ring(int i, float radius, float y) {
    const float a = static_cast<float>(i) / kRoundSegments * 2.0f * glm::pi<float>();
    return {std::cos(a) * radius, y, -std::sin(a) * radius};
}

void box(std::vector<Vertex>& out) {
    const float h = kHalf;
    const vec3 p[8] = {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h},
                       {-h, -h, h},  {h, -h, h},  {h, h, h},  {-h, h, h}};
    quad(out, p[4], p[5], p[6], p[7]);  // +Z
    quad(out, p[1], p[0], p[3], p[2]);  // -Z
    quad(out, p[5], p[1], p[2], p[6]);  // +X
    quad(out, p[0], p[4], p[7], p[3]);  // -X
    quad(out, p[7], p[6], p[2], p[3]);  // +Y
    quad(out, p[0], p[1], p[5], p[4]);  // -Y
}

/// A frustum from radius r0 at y0 to r1 at y1, with caps where the radius is not zero (unless
/// something else closes its ends).
void frustum(std::vector<Vertex>& out, float r0, float y0, float r1, float y1, bool caps = true) {
    for (int i = 0; i < kRoundSegments; ++i) {
        const vec3 a0 = ring(i, r0, y0), b0 = ring(i + 1, r0, y0);
        const vec3 a1 = ring(i, r1, y1), b1 = ring(i + 1, r1, y1);
        if (r1 > 0)
            quad(out, a0, b0, b1, a1);
        else
            triangle(out, a0, b0, a1);
        if (caps && r0 > 0) triangle(out, vec3(0, y0, 0), b0, a0);
        if (caps && r1 > 0) triangle(out, vec3(0, y1, 0), a1, b1);
    }
}

/// Latitude rings of an ellipsoid of radius r across and ry up, centred at (0, cy, 0), from ring
/// `from` to `to` (0 = top pole, kSphereRings = bottom pole).
void sphereBand(std::vector<Vertex>& out, float r, float ry, float cy, int from, int to) {
    for (int j = from; j < to; ++j) {
        const float t0 = static_cast<float>(j) / kSphereRings * glm::pi<float>();
        const float t1 = static_cast<float>(j + 1) / kSphereRings * glm::pi<float>();
        const float y0 = cy + std::cos(t0) * ry, y1 = cy + std::cos(t1) * ry;
        const float s0 = std::sin(t0) * r, s1 = std::sin(t1) * r;
        for (int i = 0; i < kRoundSegments; ++i) {
            const vec3 a0 = ring(i, s0, y0), b0 = ring(i + 1, s0, y0);
            const vec3 a1 = ring(i, s1, y1), b1 = ring(i + 1, s1, y1);
            if (j == 0)
                triangle(out, a0, a1, b1);
            else if (j == kSphereRings - 1)
                triangle(out, a0, a1, b0);
            else
                quad(out, a0, a1, b1, b0);
        }
    }
}

}  // namespace

std::vector<Vertex> unitMesh(Shape::Kind kind) {
    std::vector<Vertex> out;
    switch (kind) {
        case Shape::Kind::Box:
            box(out);
            break;
        case Shape::Kind::Cylinder:
            frustum(out, kHalf, -kHalf, kHalf, kHalf);
            break;
        case Shape::Kind::Disc:
            frustum(out, kHalf, -kHalf * kDiscThickness, kHalf, kHalf * kDiscThickness);
            break;
        case Shape::Kind::Cone:
            frustum(out, kHalf, -kHalf, 0, kHalf);
            break;
        case Shape::Kind::Sphere:
            sphereBand(out, kHalf, kHalf, 0, 0, kSphereRings);
            break;
        case Shape::Kind::Capsule: {
            // Round caps of a quarter of the height each, so the unit box holds the whole capsule.
            const float cap = kHalf * kHalf;
            const float body = kHalf - cap;
            sphereBand(out, kHalf, cap, body, 0, kSphereRings / 2);
            frustum(out, kHalf, -body, kHalf, body, false);
            sphereBand(out, kHalf, cap, -body, kSphereRings / 2, kSphereRings);
            break;
        }
    }
    return out;
}

IndexedMesh indexedMesh(Shape::Kind kind) {
    IndexedMesh out;
    std::map<std::array<float, 6>, uint32_t> seen;
    for (const Vertex& v : unitMesh(kind)) {
        const std::array<float, 6> key{v.position.x, v.position.y, v.position.z,
                                       v.normal.x,   v.normal.y,   v.normal.z};
        auto [it, added] = seen.emplace(key, static_cast<uint32_t>(out.corners.size()));
        if (added) out.corners.push_back(v);
        out.indices.push_back(it->second);
    }
    return out;
}

}  // namespace host::render
