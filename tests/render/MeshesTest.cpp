#include <gtest/gtest.h>

#include <map>

#include "host/render/Meshes.h"

using host::Shape;
using host::vec3;

// Each solid drawn flat from its triangles' last corners must show the same triangles, wound the
// same way and lit with the same normals, as the solid with a corner set per triangle.
TEST(Meshes, SharedCornersKeepEveryTriangleItsPlaceWindingAndFaceNormal) {
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        const auto kind = static_cast<Shape::Kind>(k);
        const std::vector<host::render::Vertex> flat = host::render::unitMesh(kind);
        const host::render::IndexedMesh mesh = host::render::indexedMesh(kind);
        ASSERT_EQ(mesh.indices.size(), flat.size());
        EXPECT_LT(mesh.corners.size(), flat.size() / 2);
        std::map<uint32_t, vec3> litWith;
        for (size_t t = 0; t < flat.size() / 3; ++t) {
            const vec3 n = flat[3 * t].normal;
            const uint32_t* i = &mesh.indices[3 * t];
            // The same three places in the same turning order.
            bool same = false;
            for (int r = 0; r < 3; ++r) {
                bool all = true;
                for (int c = 0; c < 3; ++c)
                    all = all && glm::length(mesh.corners[i[c]].position -
                                             flat[3 * t + (c + r) % 3].position) < 1e-4f;
                same = same || all;
            }
            EXPECT_TRUE(same) << "triangle " << t;
            ASSERT_LT(i[2], mesh.lit);
            EXPECT_LT(glm::length(mesh.corners[i[2]].normal - n), 1e-4f) << "triangle " << t;
            // No two faces light from one corner.
            auto [it, added] = litWith.emplace(i[2], n);
            EXPECT_LT(glm::length(it->second - n), 1e-4f) << "triangle " << t;
        }
    }
}
