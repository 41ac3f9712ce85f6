#pragma once
// The first thing a new player is told: drag to move. A hand sweeps over the words until the avatar
// first walks; the guidance's own steps come after it, unchanged.
#include "host/Math.h"
#include "host/scene/Component.h"
#include "host/scene/Fields.h"
#include "host/scene/Object.h"
#include "host/scene/SceneNode.h"

class MoveHint : public host::Component {
public:
    /// Scene: the hand that sweeps to and fro, a HUD node under the hint's node.
    host::Ref<host::SceneNode> hand;

    /// How far the hand sweeps to each side, reference pixels.
    static constexpr float kSweep = 80;
    /// Seconds of one sweep there and back.
    static constexpr float kSweepSeconds = 1.6f;

    /// Shown on a new game only: a save in which any guidance step has run hides it at once.
    void onBegin() override;
    /// Sweeps the hand; the first frame the avatar walks hides the hint for good.
    void onFrame(float dt) override;

    static void declare(host::TypeBuilder<MoveHint>& t);

private:
    host::vec3 handHome_{0, 0, 0};
    float time_ = 0;
};
