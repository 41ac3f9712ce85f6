#pragma once
// The main camera with its world-to-screen projection, and the virtual camera rig that moves it.
#include <cstdint>
#include <vector>

#include "host/Math.h"
#include "host/scene/Component.h"
#include "host/scene/Fields.h"
#include "host/scene/Object.h"

namespace host {

class Collider;

class Scene;
class SceneNode;

/// The main camera: looks along its node's +Z with a vertical field of view.
class Camera : public Component {
public:
    /// Scene: vertical field of view, degrees. [Limit: > 0 and < 180]
    float fieldOfView = 40;
    /// The camera that HUD projections use: the first active one in scan order.
    static Camera* main(Scene& scene);
    /// Width per unit of height of the frame it is drawn into: the screen the gym is laid out for
    /// until a window tells it otherwise (`setViewAspect`).
    float viewAspect() const;
    void setViewAspect(float aspect) { viewAspect_ = aspect; }
    /// Vertical field of view, degrees, in a frame `aspect` wide: a frame narrower than the laid-out
    /// screen (a tall phone) sees as far to the sides as that screen would, and more above and below.
    float fieldOfViewAt(float aspect) const;
    /// Screen pixels (x from the left, y from the bottom) and depth along the view axis.
    vec3 worldToScreen(vec3 world) const;
    static void declare(TypeBuilder<Camera>& t);

private:
    /// 0 until a window draws the camera.
    float viewAspect_ = 0;
    float designAspect() const;
};

/// Framing of the virtual camera: how it trails its target.
class FramingBody : public Component {
public:
    /// Seconds-like lag per axis; 0 follows at once.
    float xDamping = 0, yDamping = 0, zDamping = 0;
    /// How far ahead (seconds of target motion) the framing aims.
    float lookaheadTime = 0;
    /// Smoothing of that look-ahead.
    float lookaheadSmoothing = 0;
    /// No soft zone limit: the target may drift anywhere in frame while damping catches up.
    bool unlimitedSoftZone = false;
    static void declare(TypeBuilder<FramingBody>& t);
};

/// Keeps the virtual camera's view on the floors: the rig's camera is moved the least way on the
/// ground plane that brings the ground under the frame's edges over a floor.
class CameraConfiner : public Component {
public:
    /// Scene: the floors; each bounds the view by its box collider (or its unit box), seen from above.
    std::vector<Ref<SceneNode>> floors;
    /// Scene: the share of the frame's height (bottom edge) and width (sides) that may show beyond
    /// the floors (a wall's top, a strip of sky) [Limit: 0 to 0.5].
    float margin = 0.04f;
    /// Scene: the same for the top edge, where the far wall stands in front of what lies beyond
    /// [Limit: 0 to 0.5].
    float farMargin = 0.04f;

    /// Scene: how far from the frame's centre (a share of its half width or half height) the
    /// followed target may be pushed by the confiner; the view never loses the one it follows
    /// [Limit: 0 to 1].
    float keepInView = 0.75f;

    /// `position` of a camera turned by `rotation`, with a vertical field of view of `fieldOfView`
    /// degrees and a frame `aspect` wide per unit of height, moved so that its frame keeps to the
    /// floors as far as it can while `target` stays within `keepInView` of the frame. Unchanged
    /// without floors, or where no edge of the frame sees the ground.
    vec3 confine(vec3 position, quat rotation, float fieldOfView, float aspect, vec3 target) const;
    static void declare(TypeBuilder<CameraConfiner>& t);

    /// A floor seen from above: its extent on the ground plane (x, z).
    struct FloorRect {
        vec2 min, max;
    };

private:
    /// A live floor as its extent was last worked out: the node, its world version, its first
    /// collider as found (a component added later comes after it) and the box it bounds the view by.
    struct FloorSeen {
        const SceneNode* node;
        uint64_t version;
        Ref<const Collider> collider;
        vec3 center, size;
    };
    /// What a confine is asked: the camera, the target and the settings it keeps to.
    struct Asked {
        vec3 position;
        quat rotation;
        float fieldOfView, aspect;
        vec3 target;
        float margin, farMargin, keepInView;
        bool operator==(const Asked&) const = default;
    };
    /// The floors as their extents `rects_` were worked out; kept between frames so that a steady
    /// frame allocates nothing.
    mutable std::vector<FloorSeen> seen_;
    mutable std::vector<FloorRect> rects_;
    /// The last confine asked of these floors and its answer.
    mutable Asked asked_{};
    mutable vec3 answer_{0};
    mutable bool answered_ = false;

    /// The floors are as `seen_` has them: the same live nodes, none moved, the same boxes.
    bool floorsAsSeen() const;
    vec3 confineOver(const std::vector<FloorRect>& rects, vec3 position, quat rotation, float fieldOfView,
                     float aspect, vec3 target) const;
};

/// The virtual camera: moves the main camera toward its follow target plus an offset, through the
/// framing body on the same node, kept on the floors by a confiner on the same node if it has one.
/// The host steps it after the frame's tweens.
class VirtualCamera : public Component {
public:
    /// Scene: node to follow.
    Ref<SceneNode> follow;
    /// Scene: the camera it drives.
    Ref<Camera> camera;
    /// Scene: camera position relative to the target.
    vec3 offset{0, 10, -8};

    void onBegin() override;
    /// Moves the camera one frame toward its framing goal.
    void step(float dt);
    static void declare(TypeBuilder<VirtualCamera>& t);

private:
    /// The framing body and confiner on this node, as last found: the first of its type stays the
    /// first while it lives (components are added after).
    mutable Ref<const FramingBody> body_;
    mutable Ref<const CameraConfiner> confiner_;
    vec3 lastTarget_{0, 0, 0};
    vec3 lookahead_{0, 0, 0};
    bool primed_ = false;
};

}  // namespace host
