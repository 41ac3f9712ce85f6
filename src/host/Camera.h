#pragma once
// The main camera with its world-to-screen projection, and the virtual camera rig that moves it.
#include "host/Component.h"
#include "host/Fields.h"
#include "host/Math.h"
#include "host/Object.h"

namespace host {

class Scene;
class SceneNode;

/// The main camera: looks along its node's +Z with a vertical field of view.
class Camera : public Component {
public:
    /// Scene: vertical field of view, degrees.
    float fieldOfView = 40;
    /// The camera that HUD projections use: the first active one in scan order.
    static Camera* main(Scene& scene);
    /// Screen pixels (x from the left, y from the bottom) and depth along the view axis.
    vec3 worldToScreen(vec3 world) const;
    static void declare(TypeBuilder<Camera>& t);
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

/// The virtual camera: moves the main camera toward its follow target plus an offset, through the
/// framing body on the same node. The host steps it after the frame's tweens.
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
    vec3 lastTarget_{0, 0, 0};
    vec3 lookahead_{0, 0, 0};
    bool primed_ = false;
};

}  // namespace host
