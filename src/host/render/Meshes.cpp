#include "host/render/Meshes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>

namespace host::render {
namespace {

constexpr float kHalf = 0.5f;
/// A disc is a cylinder this thin (of its unit box), so it still shows an edge.
constexpr float kDiscThickness = 0.15f;
/// Places and normals closer than a hundred-thousandth of the unit box are the same.
constexpr float kWeld = 1e5f;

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

vec3 ring(int i, int segments, float radius, float y) {
    const float a = static_cast<float>(i) / static_cast<float>(segments) * 2.0f * glm::pi<float>();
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
void frustum(std::vector<Vertex>& out, int segments, float r0, float y0, float r1, float y1,
             bool caps = true) {
    for (int i = 0; i < segments; ++i) {
        const vec3 a0 = ring(i, segments, r0, y0), b0 = ring(i + 1, segments, r0, y0);
        const vec3 a1 = ring(i, segments, r1, y1), b1 = ring(i + 1, segments, r1, y1);
        if (r1 > 0)
            quad(out, a0, b0, b1, a1);
        else
            triangle(out, a0, b0, a1);
        if (caps && r0 > 0) triangle(out, vec3(0, y0, 0), b0, a0);
        if (caps && r1 > 0) triangle(out, vec3(0, y1, 0), a1, b1);
    }
}

/// Latitude rings of an ellipsoid of radius r across and ry up, centred at (0, cy, 0), from ring
/// `from` to `to` (0 = top pole, `detail.rings` = bottom pole).
void sphereBand(std::vector<Vertex>& out, Detail detail, float r, float ry, float cy, int from, int to) {
    const int segments = detail.segments;
    for (int j = from; j < to; ++j) {
        const float t0 = static_cast<float>(j) / static_cast<float>(detail.rings) * glm::pi<float>();
        const float t1 = static_cast<float>(j + 1) / static_cast<float>(detail.rings) * glm::pi<float>();
        const float y0 = cy + std::cos(t0) * ry, y1 = cy + std::cos(t1) * ry;
        const float s0 = std::sin(t0) * r, s1 = std::sin(t1) * r;
        for (int i = 0; i < segments; ++i) {
            const vec3 a0 = ring(i, segments, s0, y0), b0 = ring(i + 1, segments, s0, y0);
            const vec3 a1 = ring(i, segments, s1, y1), b1 = ring(i + 1, segments, s1, y1);
            if (j == 0)
                triangle(out, a0, a1, b1);
            else if (j == detail.rings - 1)
                triangle(out, a0, a1, b0);
            else
                quad(out, a0, a1, b1, b0);
        }
    }
}

}  // namespace

std::vector<Vertex> unitMesh(Shape::Kind kind, Detail detail) {
    std::vector<Vertex> out;
    const int n = detail.segments;
    switch (kind) {
        case Shape::Kind::Box:
            box(out);
            break;
        case Shape::Kind::Cylinder:
            frustum(out, n, kHalf, -kHalf, kHalf, kHalf);
            break;
        case Shape::Kind::Disc:
            frustum(out, n, kHalf, -kHalf * kDiscThickness, kHalf, kHalf * kDiscThickness);
            break;
        case Shape::Kind::Cone:
            frustum(out, n, kHalf, -kHalf, 0, kHalf);
            break;
        case Shape::Kind::Sphere:
            sphereBand(out, detail, kHalf, kHalf, 0, 0, detail.rings);
            break;
        case Shape::Kind::Capsule: {
            // Round caps of a quarter of the height each, so the unit box holds the whole capsule.
            const float cap = kHalf * kHalf;
            const float body = kHalf - cap;
            sphereBand(out, detail, kHalf, cap, body, 0, detail.rings / 2);
            frustum(out, n, kHalf, -body, kHalf, body, false);
            sphereBand(out, detail, kHalf, cap, -body, detail.rings / 2, detail.rings);
            break;
        }
    }
    return out;
}

IndexedMesh indexedMesh(Shape::Kind kind, Detail detail) {
    const std::vector<Vertex> flat = unitMesh(kind, detail);
    const size_t triangles = flat.size() / 3;
    // Corners at the same place (within rounding, so a ring's seam closes) are one position.
    std::map<std::array<long, 3>, uint32_t> placeOf;
    std::vector<vec3> places;
    std::vector<uint32_t> corner(flat.size());
    for (size_t i = 0; i < flat.size(); ++i) {
        const vec3 p = flat[i].position;
        const std::array<long, 3> key{std::lround(p.x * kWeld), std::lround(p.y * kWeld),
                                      std::lround(p.z * kWeld)};
        auto [it, added] = placeOf.emplace(key, static_cast<uint32_t>(places.size()));
        if (added) places.push_back(p);
        corner[i] = it->second;
    }
    // A face is every triangle with one normal (each solid is convex, so a normal names one face);
    // it can be lit from a place every one of its triangles has.
    std::map<std::array<long, 3>, size_t> faceOf;
    std::vector<std::vector<size_t>> faceTriangles;
    std::vector<size_t> faceOfTriangle(triangles);
    for (size_t t = 0; t < triangles; ++t) {
        const vec3 n = flat[3 * t].normal;
        const std::array<long, 3> key{std::lround(n.x * kWeld), std::lround(n.y * kWeld),
                                      std::lround(n.z * kWeld)};
        auto [it, added] = faceOf.emplace(key, faceTriangles.size());
        if (added) faceTriangles.emplace_back();
        faceTriangles[it->second].push_back(t);
        faceOfTriangle[t] = it->second;
    }
    const size_t faces = faceTriangles.size();
    std::vector<std::vector<uint32_t>> candidates(faces);
    for (size_t f = 0; f < faces; ++f)
        for (size_t k = 0; k < 3; ++k) {
            const uint32_t p = corner[3 * faceTriangles[f][0] + k];
            bool everywhere = true;
            for (size_t t : faceTriangles[f])
                everywhere =
                    everywhere && (corner[3 * t] == p || corner[3 * t + 1] == p || corner[3 * t + 2] == p);
            if (everywhere) candidates[f].push_back(p);
        }
    // As many faces as can be lit from a place of their own (a matching by augmenting paths);
    // the others get a copy of a corner.
    constexpr size_t kNone = SIZE_MAX;
    std::vector<size_t> litFace(places.size(), kNone);
    std::vector<char> tried;
    auto augment = [&](auto&& self, size_t f) -> bool {
        for (uint32_t p : candidates[f]) {
            if (tried[p]) continue;
            tried[p] = 1;
            if (litFace[p] == kNone || self(self, litFace[p])) {
                litFace[p] = f;
                return true;
            }
        }
        return false;
    };
    for (size_t f = 0; f < faces; ++f) {
        tried.assign(places.size(), 0);
        augment(augment, f);
    }
    // Lit corners first: one per face, at its matched place or at a copy of a place it has; a
    // face without a common place lights each triangle from a copy of its last corner.
    IndexedMesh out;
    std::vector<uint32_t> facePlace(faces, UINT32_MAX), faceCorner(faces, UINT32_MAX);
    for (size_t p = 0; p < places.size(); ++p)
        if (litFace[p] != kNone) facePlace[litFace[p]] = static_cast<uint32_t>(p);
    for (size_t f = 0; f < faces; ++f)
        if (facePlace[f] == UINT32_MAX && !candidates[f].empty()) facePlace[f] = candidates[f][0];
    for (size_t f = 0; f < faces; ++f)
        if (facePlace[f] != UINT32_MAX) {
            faceCorner[f] = static_cast<uint32_t>(out.corners.size());
            out.corners.push_back({places[facePlace[f]], flat[3 * faceTriangles[f][0]].normal});
        }
    std::vector<uint32_t> triangleCorner(triangles, UINT32_MAX);
    for (size_t t = 0; t < triangles; ++t)
        if (faceCorner[faceOfTriangle[t]] == UINT32_MAX) {
            triangleCorner[t] = static_cast<uint32_t>(out.corners.size());
            out.corners.push_back({places[corner[3 * t + 2]], flat[3 * t].normal});
        }
    out.lit = out.corners.size();
    // Then one corner per place for the triangles' other two corners: a matched face's lit corner
    // where there is one, else an unlit corner.
    std::vector<uint32_t> shared(places.size());
    for (size_t p = 0; p < places.size(); ++p)
        if (litFace[p] != kNone) {
            shared[p] = faceCorner[litFace[p]];
        } else {
            shared[p] = static_cast<uint32_t>(out.corners.size());
            out.corners.push_back({places[p], vec3(0)});
        }
    for (size_t t = 0; t < triangles; ++t) {
        const size_t f = faceOfTriangle[t];
        const bool own = triangleCorner[t] != UINT32_MAX;
        // The place the triangle is lit from goes last; turning the corners keeps the winding.
        const uint32_t at = own ? corner[3 * t + 2] : facePlace[f];
        size_t k = 0;
        while (corner[3 * t + k] != at) ++k;
        out.indices.push_back(shared[corner[3 * t + (k + 1) % 3]]);
        out.indices.push_back(shared[corner[3 * t + (k + 2) % 3]]);
        out.indices.push_back(own ? triangleCorner[t] : faceCorner[f]);
    }
    return out;
}

}  // namespace host::render
