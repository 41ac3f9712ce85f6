#pragma once
// The scene pass's view of a frame: every visible shape as an instance per solid, the floor
// shadows, particle bursts and the world-space labels, read from the scene and its device models.
#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/Host.h"
#include "host/Math.h"
#include "host/devices/Animation.h"
#include "host/devices/Camera.h"
#include "host/devices/Hud.h"
#include "host/devices/Material.h"
#include "host/devices/Particles.h"
#include "host/devices/Shape.h"
#include "host/render/CharacterPose.h"

namespace host::render {

/// Number of solid kinds; instances are grouped by kind so each kind is one draw call.
constexpr size_t kShapeKinds = 6;

/// One solid to draw: its model matrix and colour.
struct Instance {
    glm::mat4 model;
    Color color;
    /// Part of a character (a node with a body, and all it holds): drawn as a ghost where a
    /// station or a wall stands in front of it, so no one is lost behind the gym's furniture.
    bool character = false;
    /// The layer of its node's nearest renderer that names one.
    Renderer::Layer layer = Renderer::Layer::World;
    /// The surface's pattern, drawn by the solid pass.
    Shape::Pattern pattern = Shape::Pattern::Plain;
};

/// A soft round shadow on the floor.
struct Blob {
    vec3 center;
    float radius;
};

/// Text or a fill circle standing at a world position, drawn over the scene in screen space.
struct WorldMark {
    /// Screen pixels of the window (x from the left, y from the bottom).
    vec2 screen;
    /// Distance from the camera, for sizing.
    float depth;
    /// The label's text; empty for a fill circle.
    std::string text;
    /// A fill circle's amount, 0 to 1.
    float fill = 0;
};

/// Everything the scene pass draws in one frame.
struct DrawList {
    std::array<std::vector<Instance>, kShapeKinds> solids;
    std::vector<Blob> blobs;
    std::vector<WorldMark> marks;
    /// Where overlay nodes (pointers that must not be lost) stand that lie out of the frame:
    /// viewport pixels (y from the bottom), for an arrow at the frame's edge to point at.
    std::vector<vec2> offscreen;
    glm::mat4 view{1};
    glm::mat4 projection{1};

    void clear();
    size_t instanceCount() const;
};

/// Walks the scene each frame into a DrawList; keeps the animation clocks and particle bursts
/// that live between frames.
class SceneDraw {
public:
    /// Floor height the shadows lie on.
    static constexpr float kFloorHeight = 0.02f;
    /// Seconds a particle burst lasts.
    static constexpr float kBurstTime = 0.9f;
    /// Seconds a node shown during play takes to pop up to its size (a machine bought, an area's
    /// stations, a banknote dropped), overshooting a little.
    static constexpr float kAppearTime = 0.3f;
    /// Seconds a node that sinks when hidden takes to sink into the floor.
    static constexpr float kSinkTime = 0.5f;

    /// Collects the frame of `host` for a viewport of `size` pixels after `dt` seconds of animation.
    void collect(Host& host, vec2 size, float dt, DrawList& out);

    /// The camera's view and projection for a viewport: the game's camera looks along its +Z with
    /// +X to the screen's right.
    static void cameraMatrices(const Camera& camera, float aspect, glm::mat4& view, glm::mat4& projection);
    /// Projects a world point into viewport pixels (y from the bottom) and its depth.
    static vec3 project(const DrawList& list, vec2 size, vec3 world);

private:
    struct Burst {
        vec3 origin;
        Color color;
        float age;
        uint32_t seed;
    };
    struct Context {
        glm::mat4 world;
        const AnimationState* animation;
        BodyShape body;
        bool character = false;
        Renderer::Layer layer = Renderer::Layer::World;
    };
    struct Tracked {
        AnimationState state;
        uint64_t frame = 0;
    };
    struct EffectSeen {
        int plays = 0;
        uint64_t frame = 0;
    };
    /// What a node that sinks when hidden last drew, and once hidden, for how long it has sunk.
    struct Sinking {
        std::vector<Instance> drawn;
        uint64_t frame = 0;
        float sunkFor = -1;
    };
    /// When a node was last drawn and, while it pops up, since when it has been shown.
    struct NodeSeen {
        uint64_t frame = 0;
        float shownFor = kAppearTime;
    };

    void visit(SceneNode& node, const Context& parent, bool parentAppearing, float dt);
    /// The scale a node is drawn at this frame: below 1 while it pops up after being shown.
    float appearScale(const SceneNode& node, bool parentAppearing, float dt);
    void addShape(const Shape& shape, const Renderer* renderer, const Context& here);
    void addBursts(float dt);
    /// Draws the nodes hidden since the last frame that sink, lower each frame, until they are gone.
    void addSinking(float dt);
    /// Whether a solid with this model matrix can show in the view.
    bool visible(const glm::mat4& model) const;
    /// The HUD's rectangles hold screen elements, which the HUD pass draws.
    bool isScreenRoot(const SceneNode& node) const;

    Host* host_ = nullptr;
    DrawList* out_ = nullptr;
    vec2 size_{0, 0};
    uint64_t frame_ = 0;
    float stepFraction_ = 0;
    std::array<glm::vec4, 6> planes_{};
    std::unordered_map<const Animator*, Tracked> animations_;
    std::unordered_map<const ParticleEffect*, EffectSeen> effects_;
    std::unordered_map<const SceneNode*, NodeSeen> nodes_;
    std::vector<Burst> bursts_;
    std::unordered_map<const SceneNode*, Sinking> sinking_;
};

}  // namespace host::render
