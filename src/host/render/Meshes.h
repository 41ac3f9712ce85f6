#pragma once
// The low-poly solids every shape is drawn with, each filling the unit box around the origin.
#include <cstdint>
#include <vector>

#include "host/Math.h"
#include "host/devices/Shape.h"

namespace host::render {

/// One corner of a flat-shaded triangle.
struct Vertex {
    vec3 position;
    vec3 normal;
};

/// A solid as corners and triangles over them, for flat shading from each triangle's last corner
/// (GL's provoking corner): a triangle's last corner carries its face's normal and is the last
/// corner of no triangle of another face, while its other two corners are shared with any face.
/// Corners that are some face's last come first (`lit` of them); the rest only place a position.
struct IndexedMesh {
    std::vector<Vertex> corners;
    std::vector<uint32_t> indices;
    size_t lit = 0;
};

/// How finely round solids are cut.
struct Detail {
    /// Sides around.
    int segments;
    /// Rings from pole to pole of a sphere (and, halved, of a capsule's caps); even.
    int rings;
};
/// Few enough sides to read as low-poly, enough to read as round.
constexpr Detail kNearDetail{8, 4};
/// For solids a few pixels across, where the eye sees no more than their outline.
constexpr Detail kFarDetail{6, 2};

/// Triangles (three vertices each) of the unit solid of `kind`, wound counter-clockwise seen from
/// outside, with one normal per face.
std::vector<Vertex> unitMesh(Shape::Kind kind, Detail detail = kNearDetail);
/// The same solid with its corners shared as far as flat shading allows (see IndexedMesh).
IndexedMesh indexedMesh(Shape::Kind kind, Detail detail = kNearDetail);

}  // namespace host::render
