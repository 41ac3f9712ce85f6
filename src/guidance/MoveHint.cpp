/*
 * Sweeps a hand around its starting position until the avatar moves, then deactivates its own
 * node, taking the hand below it along.
 */
#include "guidance/MoveHint.h"

#include <cmath>

#include "core/GlobalVariables.h"
#include "host/scene/FieldCodec.h"
#include "player/PlayerController.h"

void MoveHint::onBegin() {
    if (hand) handHome_ = hand->localPosition();
    const GlobalVariables* g = GlobalVariables::instance.get();
    if (g && g->firstVendingServed) node().setActive(false);
}

void MoveHint::onFrame(float dt) {
    const PlayerController* player = PlayerController::instance.get();
    if (player && player->isMoving) {
        node().setActive(false);
        return;
    }
    time_ += dt;
    // Swings around the home position: 80 to the right at 0.4 s, back home at 0.8 s, 80 to the
    // left at 1.2 s.
    if (hand)
        hand->setLocalPosition(
            handHome_ + host::vec3(kSweep * std::sin(time_ * glm::two_pi<float>() / kSweepSeconds), 0, 0));
}

void MoveHint::declare(host::TypeBuilder<MoveHint>& t) {
    t.field("hand", &MoveHint::hand);
}
