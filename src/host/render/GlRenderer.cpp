#include "host/render/GlRenderer.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <glm/gtc/matrix_access.hpp>
#include <iterator>
#include <string>
#include <vector>

#include "host/render/Gl.h"
#include "host/render/Meshes.h"

namespace host::render {
namespace {

// Software GL pays for every draw and every instance it sets up, so the frame's solids are lit
// and placed here, once per corner, and drawn in one call, each face in one flat colour (the
// low-poly look, and almost no work per pixel).
const char* kSolidVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProjection;
flat out vec3 vColor;
flat out int vPattern;
out vec3 vWorld;
void main() {
    vColor = aColor.rgb;
    vPattern = int(aColor.a * 255.0 + 0.5);
    vWorld = aPosition;
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

// A character hidden behind a station is drawn again as a ghost: its colours washed toward a
// pale blue, where a station or a wall is nearer than it.
// Patterns (the corner colour's fourth byte): 0 plain, 1 tiles, 2 boards, 3 a banded wall; laid
// out in world units, so floors and walls side by side line up.
const char* kSolidFragment = R"(
flat in vec3 vColor;
flat in int vPattern;
in vec3 vWorld;
uniform float uGhost;
out vec4 fragColor;
float hash(vec2 cell) { return fract(sin(dot(cell, vec2(12.9898, 78.233))) * 43758.5453); }
float line(float x, float width) { float f = fract(x); return step(f, width) + step(1.0 - width, f); }
void main() {
    vec3 c = vColor;
    if (vPattern == 1) {
        vec2 tile = vWorld.xz * 0.5;
        c *= 0.93 + 0.03 * floor(hash(floor(tile)) * 4.0);
        c *= 1.0 - 0.14 * min(line(tile.x, 0.015) + line(tile.y, 0.015), 1.0);
    } else if (vPattern == 2) {
        float row = floor(vWorld.z * 2.0);
        float along = vWorld.x / 2.4 + hash(vec2(row, 7.0));
        c *= 0.92 + 0.04 * floor(hash(vec2(row, floor(along))) * 4.0);
        c *= 1.0 - 0.16 * min(line(vWorld.z * 2.0, 0.04) + line(along, 0.012), 1.0);
    } else if (vPattern == 3) {
        if (vWorld.y < 0.25) c *= 0.55;
        else if (vWorld.y > 0.9 && vWorld.y < 1.3) c *= vec3(0.62, 0.72, 0.9);
        else if (vWorld.y >= 1.3) c *= 1.04;
    }
    fragColor = vec4(mix(c, vec3(0.78, 0.9, 1.0), uGhost), 1.0);
}
)";

const char* kBlobVertex = R"(
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iBlob;
uniform mat4 uViewProjection;
out vec2 vCorner;
void main() {
    vCorner = aCorner * 2.0;
    gl_Position = uViewProjection * vec4(iBlob.xyz + vec3(aCorner.x, 0.0, aCorner.y) * 2.0 * iBlob.w, 1.0);
}
)";

const char* kBlobFragment = R"(
in vec2 vCorner;
out vec4 fragColor;
void main() {
    float r = length(vCorner);
    fragColor = vec4(0.05, 0.06, 0.1, 0.4 * (1.0 - smoothstep(0.35, 1.0, r)));
}
)";

const char* kHudVertex = R"(
layout(location = 0) in vec2 aCorner;
uniform vec4 uRect;
uniform vec2 uViewport;
out vec2 vLocal;
out vec2 vUv;
void main() {
    vLocal = aCorner * uRect.zw;
    vUv = vec2(aCorner.x + 0.5, 0.5 - aCorner.y);
    vec2 p = uRect.xy + vLocal;
    gl_Position = vec4(p / uViewport * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Modes: 0 rounded panel, 1 disc, 2 ring, 3 text texture, 4 arrowhead (uFill is its angle).
const char* kHudFragment = R"(
in vec2 vLocal;
in vec2 vUv;
uniform vec4 uRect;
uniform vec4 uColor;
uniform int uMode;
uniform float uFill;
uniform float uRadius;
uniform sampler2D uTexture;
out vec4 fragColor;
const float kTau = 6.28318530718;
void main() {
    vec2 hs = uRect.zw * 0.5;
    float alpha = 1.0;
    if (uMode == 0) {
        float r = min(uRadius, min(hs.x, hs.y));
        vec2 q = abs(vLocal) - (hs - vec2(r));
        float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
        alpha = clamp(0.5 - d, 0.0, 1.0);
    } else if (uMode == 1 || uMode == 2) {
        float radius = min(hs.x, hs.y);
        float d = length(vLocal);
        alpha = clamp(radius - d + 0.5, 0.0, 1.0);
        if (uMode == 2) alpha *= clamp(d - radius * 0.68 + 0.5, 0.0, 1.0);
        float a = atan(vLocal.x, vLocal.y);
        if (a < 0.0) a += kTau;
        if (a / kTau > uFill) alpha *= 0.28;
    } else if (uMode == 4) {
        float c = cos(uFill), s = sin(uFill);
        vec2 p = vec2(c * vLocal.x + s * vLocal.y, -s * vLocal.x + c * vLocal.y) / min(hs.x, hs.y);
        // A notched arrowhead with its tip at +x: inside both sides and the notch, softened over
        // about a pixel.
        float px = 1.0 / min(hs.x, hs.y);
        float side = (0.95 - p.x) * 0.42 - abs(p.y);
        float back = p.x + 0.6 - 0.9 * abs(p.y);
        alpha = clamp(min(side, back) / px + 0.5, 0.0, 1.0);
    } else {
        alpha = texture(uTexture, vUv).a;
    }
    fragColor = vec4(uColor.rgb, uColor.a * alpha);
}
)";

enum HudMode { kPanel = 0, kDisc = 1, kRing = 2, kText = 3, kPointer = 4 };

/// The sun comes from above, a little behind the camera's usual place and to the side.
const vec3 kSunDirection = glm::normalize(vec3(0.45f, 1.0f, -0.6f));
/// Soft sky light from above, a little bounce from the floor, one warm sun.
const vec3 kSkyLight{0.62f, 0.66f, 0.72f};
const vec3 kFloorBounce{0.36f, 0.36f, 0.40f};
const vec3 kSunLight{0.62f, 0.58f, 0.52f};
/// A world label is this many world units tall.
constexpr float kLabelWorldHeight = 0.55f;
constexpr float kMinLabelHeight = 18;
constexpr float kMaxLabelHeight = 72;
/// A world fill circle's radius, world units.
constexpr float kMarkWorldRadius = 0.8f;
const Color kLabelBack{0.1f, 0.12f, 0.16f, 0.72f};
const Color kLabelText{1, 1, 1, 1};
const Color kMarkColor{1, 1, 1, 0.9f};
const Color kTextShadow{0, 0, 0, 0.45f};
constexpr float kLabelPadding = 0.35f;
/// Pixels a world label keeps from the frame's edges.
constexpr float kLabelMargin = 6;
/// A text badge reaches this far round its text, in text heights (across, then up and down).
const vec2 kBadgePadding{0.9f, 0.4f};
/// A solid whose bounds are less than this many pixels in radius on the screen is drawn coarse.
constexpr float kFarPixels = 30;
/// The arrow at the frame's edge toward a pointer out of the frame: its disc's radius and how far
/// its middle keeps from the edge, in pixels of a 720-pixel-wide frame.
constexpr float kPointerRadius = 40;
constexpr float kPointerInset = 58;
const Color kPointerBack{0.12f, 0.14f, 0.2f, 0.85f};
const Color kPointerColor{1, 0.85f, 0.2f, 1};
/// How far a hidden character's ghost is washed toward the ghost colour.
constexpr float kGhostWash = 0.6f;

/// Uploads `bytes` into `buffer`, growing it (to twice the need) when it is too small.
void upload(unsigned buffer, const void* data, size_t bytes, size_t& capacity) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    if (bytes > capacity) {
        // The caller keeps the capacity between frames: a first upload of 100 bytes reserves 200,
        // and a later one of 150 fits without a new allocation.
        capacity = bytes * 2;
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
}

/// Maps `buffer` for this frame's `bytes`, growing it (to twice the need) when it is too small; the
/// old contents are dropped, so the driver need not wait for a frame still reading them. Null when
/// the driver refuses.
void* streamBuffer(unsigned target, unsigned buffer, size_t bytes, size_t& capacity) {
    // An element buffer binding belongs to the bound vertex array, so solidVao_ must be bound
    // before its index buffer is passed here.
    glBindBuffer(target, buffer);
    if (bytes > capacity) {
        capacity = bytes * 2;
        glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
    }
    // The mapping is write-only and its old contents are undefined, so the caller must fill all
    // the bytes it draws from and read none back.
    return glMapBufferRange(target, 0, static_cast<GLsizeiptr>(bytes),
                            GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
}

/// A lit colour as four bytes, which the solid pass reads normalized.
glm::u8vec4 packColor(vec3 c) {
    // Clamping keeps bright light from overflowing a byte, and adding 0.5 rounds to the nearest:
    // 0.5 becomes 128 and 1 becomes 255.
    return glm::u8vec4(glm::vec4(glm::clamp(c, vec3(0), vec3(1)) * 255.0f + 0.5f, 255));
}

// Two triangles forming a unit square around the origin, two floats per corner; the blob and HUD
// shaders scale and place it.
const float kQuad[] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f};
constexpr int kQuadVertices = 6;

}  // namespace

bool GlRenderer::init(const std::string& assetsDir, std::string& error) {
    // Whatever was made before a failure is freed by its handle, here or when the renderer goes.
    solidProgram_ = linkProgram(kSolidVertex, kSolidFragment, error);
    if (!solidProgram_) return false;
    blobProgram_ = linkProgram(kBlobVertex, kBlobFragment, error);
    if (!blobProgram_) return false;
    hudProgram_ = linkProgram(kHudVertex, kHudFragment, error);
    if (!hudProgram_) return false;
    solidViewProjection_ = glGetUniformLocation(solidProgram_.get(), "uViewProjection");
    solidGhost_ = glGetUniformLocation(solidProgram_.get(), "uGhost");
    blobViewProjection_ = glGetUniformLocation(blobProgram_.get(), "uViewProjection");
    hud_ = {glGetUniformLocation(hudProgram_.get(), "uViewport"),
            glGetUniformLocation(hudProgram_.get(), "uTexture"),
            glGetUniformLocation(hudProgram_.get(), "uRect"),
            glGetUniformLocation(hudProgram_.get(), "uColor"),
            glGetUniformLocation(hudProgram_.get(), "uMode"),
            glGetUniformLocation(hudProgram_.get(), "uFill"),
            glGetUniformLocation(hudProgram_.get(), "uRadius")};

    for (size_t k = 0; k < kShapeKinds; ++k) {
        meshes_[k] = indexedMesh(static_cast<Shape::Kind>(k), kNearDetail);
        farMeshes_[k] = indexedMesh(static_cast<Shape::Kind>(k), kFarDetail);
    }
    // Faces are lit from their triangles' last corners (see IndexedMesh), which is OpenGL ES's
    // only convention.
#ifndef __EMSCRIPTEN__
    glProvokingVertex(GL_LAST_VERTEX_CONVENTION);
#endif
    solidVao_ = GlObject::make(GlObject::Kind::VertexArray);
    glBindVertexArray(solidVao_.get());
    solidVertices_ = GlObject::make(GlObject::Kind::Buffer);
    glBindBuffer(GL_ARRAY_BUFFER, solidVertices_.get());
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(LitCorner),
                          reinterpret_cast<void*>(offsetof(LitCorner, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(LitCorner),
                          reinterpret_cast<void*>(offsetof(LitCorner, color)));
    solidIndices_ = GlObject::make(GlObject::Kind::Buffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, solidIndices_.get());

    blobVao_ = GlObject::make(GlObject::Kind::VertexArray);
    glBindVertexArray(blobVao_.get());
    blobQuad_ = GlObject::make(GlObject::Kind::Buffer);
    glBindBuffer(GL_ARRAY_BUFFER, blobQuad_.get());
    glBufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    blobInstances_ = GlObject::make(GlObject::Kind::Buffer);
    glBindBuffer(GL_ARRAY_BUFFER, blobInstances_.get());
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(Blob), nullptr);
    glVertexAttribDivisor(1, 1);

    hudVao_ = GlObject::make(GlObject::Kind::VertexArray);
    glBindVertexArray(hudVao_.get());
    hudQuad_ = GlObject::make(GlObject::Kind::Buffer);
    glBindBuffer(GL_ARRAY_BUFFER, hudQuad_.get());
    glBufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    glBindVertexArray(0);

    if (!text_.open(assetsDir + "/" + TextCache::kFontFile, error)) return false;
    return true;
}

GlRenderer::~GlRenderer() = default;

void GlRenderer::drawScene(const DrawList& list, vec2 size) {
    clearFrame(size);
    const glm::mat4 viewProjection = list.projection * list.view;
    size_t cornerCount = 0, indexCount = 0;
    measureSolids(list, size, cornerCount, indexCount);
    LitCorner* corners = nullptr;
    uint32_t* indices = nullptr;
    if (indexCount > 0) {
        glBindVertexArray(solidVao_.get());
        corners = static_cast<LitCorner*>(streamBuffer(GL_ARRAY_BUFFER, solidVertices_.get(),
                                                       cornerCount * sizeof(LitCorner), verticesCapacity_));
        indices = static_cast<uint32_t*>(streamBuffer(GL_ELEMENT_ARRAY_BUFFER, solidIndices_.get(),
                                                      indexCount * sizeof(uint32_t), indicesCapacity_));
    }
    if (corners && indices) placeSolids(list, corners, indices);
    // A buffer lost while mapped (a mode change) is drawn again next frame.
    bool placed = corners && indices;
    if (corners && glUnmapBuffer(GL_ARRAY_BUFFER) != GL_TRUE) placed = false;
    if (indices && glUnmapBuffer(GL_ELEMENT_ARRAY_BUFFER) != GL_TRUE) placed = false;
    if (placed)
        drawSolids(viewProjection);
    else
        groupEnds_.fill(0);
    viewProjection_ = viewProjection;
    glDisable(GL_CULL_FACE);
    drawBlobs(list, viewProjection);
    glBindVertexArray(0);
}

void GlRenderer::clearFrame(vec2 size) {
    glViewport(0, 0, static_cast<int>(size.x), static_cast<int>(size.y));
    glClearColor(kClearColor.r, kClearColor.g, kClearColor.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    // The game's view is mirrored against GL's (its camera has +X right and looks along +Z), so a
    // face wound counter-clockwise seen from outside turns clockwise on the screen.
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
}

template <class Visit>
void GlRenderer::forEachSolid(const DrawList& list, Visit&& visit) {
    // Small solids (people, props) before boxes (floors, walls), so the floor behind a crowd is
    // turned away by the depth test instead of shaded and covered.
    constexpr Shape::Kind kOrder[] = {Shape::Kind::Capsule, Shape::Kind::Sphere, Shape::Kind::Cylinder,
                                      Shape::Kind::Cone,    Shape::Kind::Disc,   Shape::Kind::Box};
    static_assert(std::size(kOrder) == kShapeKinds);
    // The gym first, then the characters, so the characters can be drawn twice (as ghosts where the
    // gym hides them, then as themselves), the kept ones last of them, then the overlays, which the
    // HUD pass draws over the world labels.
    for (int group = 0; group < kGroups; ++group)
        for (const Shape::Kind kind : kOrder)
            for (const Instance& instance : list.solids[static_cast<size_t>(kind)])
                if (groupOf(instance) == group) visit(kind, instance);
}

void GlRenderer::measureSolids(const DrawList& list, vec2 size, size_t& cornerCount, size_t& indexCount) {
    // Solids only a few pixels across are drawn with fewer faces.
    const glm::vec4 depthRow = -glm::row(list.view, 2);
    const float pixelsPerUnit = list.projection[1][1] * size.y * 0.5f;
    far_.clear();
    groupEnds_.fill(0);
    forEachSolid(list, [&](Shape::Kind kind, const Instance& instance) {
        const glm::mat4& m = instance.model;
        const float radius =
            0.87f * std::sqrt(std::max({glm::dot(vec3(m[0]), vec3(m[0])), glm::dot(vec3(m[1]), vec3(m[1])),
                                        glm::dot(vec3(m[2]), vec3(m[2]))}));
        const float depth = glm::dot(depthRow, m[3]);
        const bool far = depth > 0 && radius * pixelsPerUnit < kFarPixels * depth;
        far_.push_back(far);
        const IndexedMesh& mesh = (far ? farMeshes_ : meshes_)[static_cast<size_t>(kind)];
        cornerCount += mesh.corners.size();
        indexCount += mesh.indices.size();
        for (int g = groupOf(instance); g < kGroups; ++g) groupEnds_[g] = indexCount;
    });
}

void GlRenderer::placeSolids(const DrawList& list, LitCorner* corners, uint32_t* indices) const {
    // Placed and lit straight into the buffers the draw reads.
    uint32_t base = 0;
    LitCorner* c = corners;
    uint32_t* i = indices;
    size_t n = 0;
    forEachSolid(list, [&](Shape::Kind kind, const Instance& instance) {
        const IndexedMesh& mesh = (far_[n++] ? farMeshes_ : meshes_)[static_cast<size_t>(kind)];
        const glm::mat3 m(instance.model);
        // Inverse-transpose of rotation times scale: divide by each axis's squared length.
        const vec3 inverseSquares =
            1.0f /
            glm::max(vec3(glm::dot(m[0], m[0]), glm::dot(m[1], m[1]), glm::dot(m[2], m[2])), vec3(1e-8f));
        const vec3 color(instance.color.r, instance.color.g, instance.color.b);
        for (size_t v = 0; v < mesh.corners.size(); ++v, ++c) {
            const Vertex& corner = mesh.corners[v];
            c->position = vec3(instance.model * glm::vec4(corner.position, 1));
            if (v >= mesh.lit) {
                c->color = glm::u8vec4(0);
                continue;
            }
            const vec3 n = glm::normalize(m * (corner.normal * inverseSquares));
            const float sun = std::max(glm::dot(n, kSunDirection), 0.0f);
            const vec3 ambient = glm::mix(kFloorBounce, kSkyLight, n.y * 0.5f + 0.5f);
            c->color = packColor(color * (ambient + kSunLight * sun));
            c->color.w = static_cast<uint8_t>(instance.pattern);
        }
        // A mirrored solid turns its triangles the other way; its lit corner stays last.
        const bool mirrored = glm::determinant(m) < 0;
        for (size_t t = 0; t < mesh.indices.size(); t += 3, i += 3) {
            i[0] = base + mesh.indices[t + (mirrored ? 1 : 0)];
            i[1] = base + mesh.indices[t + (mirrored ? 0 : 1)];
            i[2] = base + mesh.indices[t + 2];
        }
        base += static_cast<uint32_t>(mesh.corners.size());
    });
}

void GlRenderer::drawSolids(const glm::mat4& viewProjection) const {
    glUseProgram(solidProgram_.get());
    glUniformMatrix4fv(solidViewProjection_, 1, GL_FALSE, &viewProjection[0][0]);
    // One call draws the gym, two the characters; faces turned away are not drawn.
    glEnable(GL_CULL_FACE);
    glUniform1f(solidGhost_, 0);
    drawGroups(kGym, kGym);
    glDepthFunc(GL_GREATER);
    glDepthMask(GL_FALSE);
    glUniform1f(solidGhost_, kGhostWash);
    drawGroups(kCharacters, kKept);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glUniform1f(solidGhost_, 0);
    drawGroups(kCharacters, kKept);
}

void GlRenderer::drawBlobs(const DrawList& list, const glm::mat4& viewProjection) {
    if (list.blobs.empty()) return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glUseProgram(blobProgram_.get());
    glUniformMatrix4fv(blobViewProjection_, 1, GL_FALSE, &viewProjection[0][0]);
    glBindVertexArray(blobVao_.get());
    upload(blobInstances_.get(), list.blobs.data(), list.blobs.size() * sizeof(Blob), blobCapacity_);
    glDrawArraysInstanced(GL_TRIANGLES, 0, kQuadVertices, static_cast<int>(list.blobs.size()));
    glDepthMask(GL_TRUE);
}

// With projection[1][1] at 2 and a height of 1000, depth 10 gives 0.55 * 100 = 55 pixels. Depth 50
// gives 11, raised to 18, and depth 5 gives 110, cut to 72. The floor on depth prevents a division
// by zero.
float GlRenderer::labelHeight(const DrawList& list, float depth, float height) {
    const float pixelsPerUnit = list.projection[1][1] * height * 0.5f / std::max(depth, 1e-3f);
    return std::clamp(kLabelWorldHeight * pixelsPerUnit, kMinLabelHeight, kMaxLabelHeight);
}

void GlRenderer::drawHud(const DrawList& list, const std::vector<HudItem>& items, vec2 size) {
    glViewport(0, 0, static_cast<int>(size.x), static_cast<int>(size.y));
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(hudProgram_.get());
    glUniform2f(hud_.viewport, size.x, size.y);
    glUniform1i(hud_.texture, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(hudVao_.get());
    // World labels keep off the fixed HUD and never cover the avatar.
    hudRects_.clear();
    for (const HudItem& item : items)
        if (item.keepsLabelsOff) hudRects_.push_back(rectOf(item));
    ScreenRect avatar;
    const bool avatarSeen = keptRect(list, size, avatar);
    labels_.clear();
    for (const WorldMark& m : list.marks) {
        const float h = labelHeight(list, m.depth, size.y);
        if (m.text.empty()) {
            const float r = kMarkWorldRadius * h / kLabelWorldHeight;
            drawItem({HudItem::Kind::Ring, m.screen, vec2(2 * r), kMarkColor, m.fill, {}}, size);
            continue;
        }
        const TextTexture* t = text_.get(m.text, h);
        if (!t) continue;
        const vec2 box =
            t->size * (h * t->lines / t->size.y) + vec2(h * kLabelPadding * 2, h * kLabelPadding);
        vec2 at;
        if (!HudLayout::placeLabel(m.screen, box, size, kLabelMargin, hudRects_,
                                   avatarSeen ? &avatar : nullptr, at))
            continue;
        labels_.push_back({at, box});
        drawItem({HudItem::Kind::Panel, at, box, kLabelBack, 1, {}}, size);
        drawText(m.text, at, h, kLabelText);
    }
    drawOverlays();
    drawEdgePointers(list, size);
    for (const HudItem& item : items) drawItem(item, size);
    glBindVertexArray(0);
}

int GlRenderer::groupOf(const Instance& instance) {
    if (instance.layer == Renderer::Layer::Overlay) return kOverlay;
    if (instance.layer == Renderer::Layer::Kept) return kKept;
    return instance.character ? kCharacters : kGym;
}

void GlRenderer::drawGroups(int first, int last) const {
    const size_t from = first > 0 ? groupEnds_[first - 1] : 0, to = groupEnds_[last];
    if (to > from)
        glDrawElements(GL_TRIANGLES, static_cast<int>(to - from), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(from * sizeof(uint32_t)));
}

void GlRenderer::drawOverlays() {
    if (groupEnds_[kOverlay] <= groupEnds_[kKept]) return;
    // Over the world labels and the gym, but the kept (the avatar) stand in front of everything:
    // their depth, written as the nearest there is, turns the overlay away where they are.
    glEnable(GL_DEPTH_TEST);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glUseProgram(solidProgram_.get());
    glUniformMatrix4fv(solidViewProjection_, 1, GL_FALSE, &viewProjection_[0][0]);
    glUniform1f(solidGhost_, 0);
    glBindVertexArray(solidVao_.get());
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthRange(0, 0);
    drawGroups(kKept, kKept);
    glDepthRange(0, 1);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    drawGroups(kOverlay, kOverlay);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glUseProgram(hudProgram_.get());
    glBindVertexArray(hudVao_.get());
}

ScreenRect GlRenderer::rectOf(const HudItem& item) {
    if (item.kind != HudItem::Kind::Text) return {item.center, item.size};
    const TextTexture* t = text_.get(item.text, item.size.y);
    if (!t) return {item.center, vec2(0)};
    const vec2 extent = t->size * (item.size.y * t->lines / t->size.y);
    const vec2 center = item.center + vec2((0.5f - item.anchorX) * extent.x, 0);
    return {center, item.backing.a > 0 ? extent + item.size.y * kBadgePadding : extent};
}

bool GlRenderer::keptRect(const DrawList& list, vec2 size, ScreenRect& out) {
    vec2 lo(INFINITY), hi(-INFINITY);
    for (const std::vector<Instance>& kind : list.solids)
        for (const Instance& instance : kind) {
            if (instance.layer != Renderer::Layer::Kept) continue;
            for (int corner = 0; corner < 8; ++corner) {
                const vec3 local = vec3(corner & 1, (corner >> 1) & 1, (corner >> 2) & 1) - 0.5f;
                const vec3 s = SceneDraw::project(list, size, vec3(instance.model * glm::vec4(local, 1)));
                if (s.z <= 0) continue;
                lo = glm::min(lo, vec2(s));
                hi = glm::max(hi, vec2(s));
            }
        }
    if (lo.x > hi.x) return false;
    out = {(lo + hi) * 0.5f, hi - lo};
    return true;
}

void GlRenderer::drawEdgePointers(const DrawList& list, vec2 size) {
    const float scale = std::min(size.x, size.y) / 720;
    const float radius = kPointerRadius * scale, inset = kPointerInset * scale;
    const vec2 middle = size * 0.5f, reach = glm::max(middle - vec2(inset), vec2(1));
    for (const vec2 target : list.offscreen) {
        const vec2 way = target - middle;
        if (glm::dot(way, way) < 1e-6f) continue;
        // Where the way from the middle meets the frame, kept `inset` inside it.
        const float t =
            std::min(reach.x / std::max(std::abs(way.x), 1e-6f), reach.y / std::max(std::abs(way.y), 1e-6f));
        const vec2 at = middle + way * std::min(t, 1.0f);
        drawItem({HudItem::Kind::Disc, at, vec2(2 * radius), kPointerBack, 1, {}}, size);
        HudItem head{HudItem::Kind::Pointer, at, vec2(1.4f * radius), kPointerColor, 1, {}};
        head.angle = std::atan2(way.y, way.x);
        drawItem(head, size);
    }
}

void GlRenderer::drawItem(const HudItem& item, vec2 size) {
    if (item.kind == HudItem::Kind::Text) {
        const TextTexture* t = text_.get(item.text, item.size.y);
        if (!t) return;
        const vec2 extent = t->size * (item.size.y * t->lines / t->size.y);
        const vec2 center = item.center + vec2((0.5f - item.anchorX) * extent.x, 0);
        if (item.backing.a > 0)
            drawItem(
                {HudItem::Kind::Panel, center, extent + item.size.y * kBadgePadding, item.backing, 1, {}},
                size);
        drawText(item.text, center, item.size.y, item.color);
        return;
    }
    vec2 center = item.center, extent = item.size;
    const int mode = item.kind == HudItem::Kind::Disc      ? kDisc
                     : item.kind == HudItem::Kind::Ring    ? kRing
                     : item.kind == HudItem::Kind::Pointer ? kPointer
                                                           : kPanel;
    if (mode == kPanel && item.fill < 1) {
        // A bar fills from its left edge.
        const float f = std::clamp(item.fill, 0.0f, 1.0f);
        if (f <= 0) return;
        center.x -= extent.x * (1 - f) * 0.5f;
        extent.x *= f;
    }
    glUniform4f(hud_.rect, center.x, center.y, extent.x, extent.y);
    glUniform4f(hud_.color, item.color.r, item.color.g, item.color.b, item.color.a);
    glUniform1i(hud_.mode, mode);
    glUniform1f(hud_.fill, mode == kPointer ? item.angle : item.fill);
    glUniform1f(hud_.radius, HudLayout::kCornerRadius * std::min(size.x, size.y) / 1080);
    glDrawArrays(GL_TRIANGLES, 0, kQuadVertices);
}

void GlRenderer::drawText(const std::string& text, vec2 center, float height, Color color) {
    const TextTexture* t = text_.get(text, height);
    if (!t) return;
    const vec2 extent = t->size * (height * t->lines / t->size.y);
    glBindTexture(GL_TEXTURE_2D, t->texture.get());
    glUniform1i(hud_.mode, kText);
    // A soft drop shadow keeps light text readable over the floor.
    const float drop = std::max(1.0f, height * 0.05f);
    const Color colors[] = {Color{kTextShadow.r, kTextShadow.g, kTextShadow.b, kTextShadow.a * color.a},
                            color};
    const vec2 offsets[] = {vec2(drop, -drop), vec2(0)};
    for (int i = 0; i < 2; ++i) {
        glUniform4f(hud_.rect, center.x + offsets[i].x, center.y + offsets[i].y, extent.x, extent.y);
        glUniform4f(hud_.color, colors[i].r, colors[i].g, colors[i].b, colors[i].a);
        glDrawArrays(GL_TRIANGLES, 0, kQuadVertices);
    }
}

bool GlRenderer::encodePng(vec2 size, std::string& png, std::string& error) const {
    const int w = static_cast<int>(size.x), h = static_cast<int>(size.y);
    if (w <= 0 || h <= 0) {
        error = "no frame to write";
        return false;
    }
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    // GL's rows run bottom-up; a PNG's top-down.
    const int stride = w * 4;
    // Encoded in memory, so that the writer checks every write: a full disk or a file that takes
    // no bytes is a failure, not a screenshot.
    png.clear();
    const auto append = [](void* context, void* data, int bytes) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                   static_cast<size_t>(bytes));
    };
    if (!stbi_write_png_to_func(append, &png, w, h, 4, pixels.data() + static_cast<size_t>(h - 1) * stride,
                                -stride)) {
        error = "cannot encode the frame as PNG";
        return false;
    }
    return true;
}

bool GlRenderer::writePng(const std::string& path, vec2 size, std::string& error) const {
    std::string png;
    if (!encodePng(size, png, error)) return false;
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    out.close();
    if (!out) {
        error = "cannot write " + path + (errno ? std::string(" (") + std::strerror(errno) + ")" : "");
        return false;
    }
    return true;
}

}  // namespace host::render
