#pragma once
// The low-poly solids every shape is drawn with, each filling the unit box around the origin.
#include <cstdint>
#include <vector>

#include "host/Math.h"
#include "host/Shape.h"

namespace host::render {

/// One corner of a flat-shaded triangle.
struct Vertex {
    vec3 position;
    vec3 normal;
};

/// A solid as corners and triangles over them; a corner is shared by the triangles of one flat
/// face (the two halves of a quad), never across faces, so each face keeps its own normal.
struct IndexedMesh {
    std::vector<Vertex> corners;
    std::vector<uint32_t> indices;
};

/// Sides of round solids: few enough to read as low-poly, enough to read as round.
constexpr int kRoundSegments = 8;
/// Rings from pole to pole of a sphere (and, halved, of a capsule's caps).
constexpr int kSphereRings = 4;

/// Triangles (three vertices each) of the unit solid of `kind`, wound counter-clockwise seen from
/// outside, with one normal per face.
std::vector<Vertex> unitMesh(Shape::Kind kind);
/// The same solid with the corners of each face shared.
IndexedMesh indexedMesh(Shape::Kind kind);

}  // namespace host::render
