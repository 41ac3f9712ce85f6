#pragma once
// The camera focus of the first-run guidance: glides the game camera from the player to the next
// goal, holds it there while the gates open, and brings it back.
#include "host/devices/Camera.h"
#include "host/scene/Component.h"
#include "host/scene/Fields.h"
#include "host/scene/Object.h"
#include "host/scene/SceneNode.h"
#include "host/scene/Sequence.h"

class CamManager : public host::Component {
public:
    /// The registered camera manager.
    static inline host::Ref<CamManager> instance;

    /// The rig's virtual camera on this node, bound at begin.
    host::Ref<host::VirtualCamera> virtualCamera;
    /// That virtual camera's framing body, bound at begin.
    host::Ref<host::FramingBody> framingBody;

    /// How long every focus of the guidance holds its goal, seconds.
    static constexpr float kGuidanceFocusDuration = 2;
    /// Seconds the camera takes back to the player before the normal framing returns.
    static constexpr double kReturnTime = 2;

    /// Begins before the stations, so a machine that fills at begin can already focus.
    int executionOrder() const override { return host::BeginOrder::kCamera; }
    void onCreate() override;
    void onBegin() override;

    /// Starts `Focus(target, focusDuration)`, run by this manager.
    void FocusOnObject(host::Ref<host::SceneNode> target, float focusDuration);
    /// Follows `target` from the end of this frame, re-applies the progress gates half-way, returns
    /// to the player after `focusDuration` and restores the normal framing `kReturnTime` later.
    host::Sequence Focus(host::Ref<host::SceneNode> target, float focusDuration);

    static void declare(host::TypeBuilder<CamManager>& t);

private:
    /// Values written to the framing body.
    struct Framing {
        float damping;
        float lookaheadTime;
        float lookaheadSmoothing;
        bool unlimitedSoftZone;
    };
    /// Tight, look-ahead framing that trails the walking player.
    static constexpr Framing kNormalFraming{0, 0.5f, 20, false};
    /// Slow, free framing: the camera glides to the goal instead of jumping.
    static constexpr Framing kFocusFraming{2, 0, 0, true};

    void applyFraming(const Framing& framing);
};
