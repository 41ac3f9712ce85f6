/*
 * Runs a camera focus as one timed sequence: loosen the framing, follow the goal, refresh the
 * progress machines midway, follow the player again, then tighten the framing. The rig's parts are
 * looked up at begin and may be missing; the timing and the refresh still run without them.
 */
#include "guidance/CamManager.h"

#include "core/HandedDown.h"
#include "core/Singleton.h"
#include "host/scene/FieldCodec.h"
#include "host/scene/Scene.h"
#include "player/PlayerController.h"

namespace {
/// The gates are re-applied half-way through a focus, while the camera rests on the goal.
constexpr float kHalfWay = 0.5f;
}  // namespace

void CamManager::onCreate() {
    claimSingleton(instance, *this);
}

void CamManager::onBegin() {
    virtualCamera = getComponent<host::VirtualCamera>();
    framingBody = getComponent<host::FramingBody>();
}

void CamManager::FocusOnObject(host::Ref<host::SceneNode> target, float focusDuration) {
    startSequence(Focus(target, focusDuration));
}

host::Sequence CamManager::Focus(host::Ref<host::SceneNode> target, float focusDuration) {
    // Comes before the target changes: the normal framing has no damping, and the camera would
    // jump to the goal.
    applyFraming(kFocusFraming);
    co_await host::endOfFrame();
    if (virtualCamera) virtualCamera->follow = target;
    // For a focus of 2 s the refresh comes after 1 s, the turn back after 2 s and the normal
    // framing after 4 s.
    co_await host::wait(focusDuration * kHalfWay);
    if (handedDown().refreshProgressMachines) handedDown().refreshProgressMachines();
    co_await host::wait(focusDuration * kHalfWay);
    if (virtualCamera && PlayerController::instance)
        virtualCamera->follow = &PlayerController::instance->node();
    co_await host::wait(kReturnTime);
    // Held back until now so that the way back to the player is damped as well.
    applyFraming(kNormalFraming);
}

void CamManager::applyFraming(const Framing& framing) {
    if (!framingBody) return;
    framingBody->xDamping = framing.damping;
    framingBody->yDamping = framing.damping;
    framingBody->zDamping = framing.damping;
    framingBody->lookaheadTime = framing.lookaheadTime;
    framingBody->lookaheadSmoothing = framing.lookaheadSmoothing;
    framingBody->unlimitedSoftZone = framing.unlimitedSoftZone;
}

void CamManager::declare(host::TypeBuilder<CamManager>& t) {
    t.state("virtualCamera", &CamManager::virtualCamera).state("framingBody", &CamManager::framingBody);
}
