#pragma once
// The pointer arrow of the first-run guidance: shown above the next goal, optionally after a delay
// and with an offset, until the player reaches it.
#include "host/Math.h"
#include "host/scene/Component.h"
#include "host/scene/Fields.h"
#include "host/scene/Object.h"
#include "host/scene/SceneNode.h"
#include "host/scene/Sequence.h"

class ArrowIndicator : public host::Component {
public:
    /// The registered indicator.
    static inline host::Ref<ArrowIndicator> instance;

    /// Child 0 of the indicator's node: the visible arrow. The indicator's node is what moves.
    host::Ref<host::SceneNode> arrow;

    /// Lead-in before pointing at a station that the same step reveals, seconds.
    static constexpr float kRevealDelay = 1;
    /// Offset from such a station, world units: in front of it rather than inside its model.
    static inline const host::vec3 kRevealOffset{0, 0, -1.5f};

    /// How far the arrow's sign bobs up and down over the ring on the floor, world units.
    static constexpr float kBob = 0.25f;
    /// Seconds of one bob.
    static constexpr float kBobSeconds = 1.1f;

    /// The sign's lift above its resting place after `time` seconds of bobbing.
    static host::vec3 bob(float time);

    void onCreate() override;
    /// Bobs the sign (the arrow's first child) over its ring.
    void onFrame(float dt) override;

    /// Points at `target` from the next frame on.
    void Indicate(host::Ref<host::SceneNode> target);
    /// Points at `target` shifted by the world-space `offset`, from the next frame on.
    void Indicate(host::Ref<host::SceneNode> target, host::vec3 offset);
    /// Points at `target` shifted by `offset` once `delay` seconds have passed.
    void Indicate(host::Ref<host::SceneNode> target, float delay, host::vec3 offset);
    /// Hides the arrow. A pointing still waiting for its delay shows it again when that ends.
    void StopIndicating();

    static void declare(host::TypeBuilder<ArrowIndicator>& t);

private:
    host::vec3 signHome_{0, 0, 0};
    float bobTime_ = 0;
    /// Waits `delay`, then shows the arrow at the target's position of that moment plus `offset`.
    host::Sequence Indic(host::Ref<host::SceneNode> target, float delay, host::vec3 offset);
};
