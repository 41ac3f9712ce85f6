#pragma once
// OpenGL 3.3 core drawing of a frame: the scene pass (lit solids in one call, floor shadows,
// particles) and the HUD pass (panels, fills, text), then an optional PNG of the frame.
#include <array>
#include <string>
#include <vector>

#include "host/Math.h"
#include "host/render/GlObject.h"
#include "host/render/HudLayout.h"
#include "host/render/Meshes.h"
#include "host/render/SceneDraw.h"
#include "host/render/TextCache.h"

namespace host::render {

class GlRenderer {
public:
    /// Sky behind the gym.
    static constexpr Color kClearColor{0.64f, 0.78f, 0.88f, 1};

    /// Builds the programs and buffers in the current GL context and opens the font in the
    /// `assetsDir` folder; false (with `error`) when the context lacks what they need.
    bool init(const std::string& assetsDir, std::string& error);
    ~GlRenderer();

    /// Draws the scene pass of `list` into a viewport of `size` pixels.
    void drawScene(const DrawList& list, vec2 size);
    /// Draws the world-space labels and fill circles of `list`, then the HUD items, over the scene.
    void drawHud(const DrawList& list, const std::vector<HudItem>& items, vec2 size);
    /// Ends the frame (text textures age).
    void endFrame() { text_.endFrame(); }

    /// Reads the frame just drawn (before the buffer swap) as the bytes of a PNG file; false with
    /// `error`.
    bool encodePng(vec2 size, std::string& png, std::string& error) const;
    /// The same, written into a PNG file; false with `error`.
    bool writePng(const std::string& path, vec2 size, std::string& error) const;

    /// Pixels a world label's text is tall at a depth, for a viewport `height` pixels high.
    static float labelHeight(const DrawList& list, float depth, float height);
    /// The world labels of the frame last drawn, where they were drawn (window pixels).
    const std::vector<ScreenRect>& labels() const { return labels_; }
    /// The window rectangle that the kept solids of `list` (the avatar) cover; false without any.
    static bool keptRect(const DrawList& list, vec2 size, ScreenRect& out);

private:
    /// A corner of the frame's solids, placed in the world and lit (four bytes of colour).
    struct LitCorner {
        vec3 position;
        glm::u8vec4 color;
    };
    /// The solids' groups, in the order their indices lie in the frame's buffer.
    enum Group { kGym, kCharacters, kKept, kOverlay, kGroups };
    static int groupOf(const Instance& instance);
    // The steps of drawScene, in its order.
    /// Clears the frame to the sky, with depth on and faces wound as the game's mirrored view has them.
    static void clearFrame(vec2 size);
    /// Calls `visit(kind, instance)` with every solid of `list`, in the order the frame's buffers
    /// hold them: by group, then small solids before boxes.
    template <class Visit>
    static void forEachSolid(const DrawList& list, Visit&& visit);
    /// Picks each solid's mesh (coarse for one a few pixels across) and counts the frame's corners
    /// and indices, with where each group's indices end.
    void measureSolids(const DrawList& list, vec2 size, size_t& corners, size_t& indices);
    /// Places and lights every solid's corners straight into the mapped buffers.
    void placeSolids(const DrawList& list, LitCorner* corners, uint32_t* indices) const;
    /// Draws the gym, then the characters twice: as ghosts where the gym hides them, then as
    /// themselves.
    void drawSolids(const glm::mat4& viewProjection) const;
    /// The soft shadow blobs under the solids.
    void drawBlobs(const DrawList& list, const glm::mat4& viewProjection);
    /// Draws the indices of groups `first` to `last` from this frame's buffers.
    void drawGroups(int first, int last) const;
    /// Draws the overlay group over what is drawn so far, never over the kept group.
    void drawOverlays();
    void drawItem(const HudItem& item, vec2 size);
    /// Where a HUD item covers the window, its text measured as drawn.
    ScreenRect rectOf(const HudItem& item);
    /// An arrow at the frame's edge toward each overlay node out of the frame.
    void drawEdgePointers(const DrawList& list, vec2 size);
    void drawText(const std::string& text, vec2 center, float height, Color color);

    std::array<IndexedMesh, kShapeKinds> meshes_{}, farMeshes_{};
    /// Which of this frame's solids are drawn coarse (kept between frames, so a steady frame
    /// allocates nothing).
    std::vector<bool> far_;
    /// Where each group's indices end in this frame's index buffer.
    std::array<size_t, kGroups> groupEnds_{};
    glm::mat4 viewProjection_{1};
    GlObject solidVao_, solidVertices_, solidIndices_;
    size_t verticesCapacity_ = 0, indicesCapacity_ = 0;
    GlObject solidProgram_, blobProgram_, hudProgram_;
    int solidViewProjection_ = -1, solidGhost_ = -1, blobViewProjection_ = -1;
    /// The HUD program's uniforms.
    struct HudUniforms {
        int viewport, texture, rect, color, mode, fill, radius;
    } hud_{};
    GlObject blobVao_, blobQuad_, blobInstances_;
    size_t blobCapacity_ = 0;
    GlObject hudVao_, hudQuad_;
    TextCache text_;
    /// This frame's fixed HUD rectangles and drawn labels (kept between frames, so a steady frame
    /// allocates nothing).
    std::vector<ScreenRect> hudRects_, labels_;
};

}  // namespace host::render
