/*
 * Turns the on-screen stick into a walking avatar and collects money the avatar touches. Each
 * frame fixes the direction, the walking flag, the facing and the pose of the carried barbell rig;
 * the physics step then reads the direction and flag to set the body's horizontal velocity. Body
 * contacts take banknotes by way of a short tween and machine takings at once, both paid in
 * through the wallet. Plate handling is passed on to the stack, which receives the rig and
 * animator at creation.
 */
#include "player/PlayerController.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/GlobalVariables.h"
#include "core/PaysPlayer.h"
#include "core/Singleton.h"
#include "core/Wallet.h"
#include "host/Host.h"
#include "host/devices/Haptics.h"
#include "host/scene/FieldCodec.h"
#include "host/scene/Scene.h"

// A component that fails to claim the singleton returns before any lookup, and a scene may lack
// the body, animator or stick, so the later methods test these pointers before using them.
void PlayerController::onCreate() {
    if (!claimSingleton(instance, *this)) return;
    rb = getComponent<host::RigidBody>();
    if (!rb) host().log().warning(node().path() + ": the player has no RigidBody, so it cannot walk");
    host::SceneNode* armature = node().child(0) ? node().child(0)->child(0) : nullptr;
    host::SceneNode* animated = armature ? armature->child(0) : nullptr;
    animator = animated ? animated->getComponent<host::Animator>() : nullptr;
    if (!animator) host().log().warning(node().path() + ": no Animator at child 0 of child 0 of child 0");
    host::SceneNode* stick = scene().findWithTag("Joystick");
    joystick = stick ? stick->getComponent<host::Joystick>() : nullptr;
    if (!joystick) host().log().warning("no Joystick on a node tagged \"Joystick\"; the player stands still");
    stack.TakeRig(barbellRoot.get(), animator.get());
}

// Both subscriptions are keyed by this component, which lets onDisabled drop them with a single
// call.
void PlayerController::onEnabled() {
    host().input().onFingerSet(*this, [this](const host::Finger& f) { OnFingerSet(f); });
    host().input().onFingerUp(*this, [this](const host::Finger& f) { OnFingerUp(f); });
}

void PlayerController::onDisabled() {
    host().input().unsubscribe(*this);
}

void PlayerController::onBegin() {
    // Face into the gym (world -Z) until first steered, whatever the scene's rotation.
    lastRotation = host::lookRotation(-host::vec3(0, 0, 1));
    CheckBarbellHold();
}

// The order matters: input settles direction and isMoving, ChooseDirection copies the direction
// into world axes, and ChooseRotation faces along it. While canMove is false the old direction
// stays, but isMoving is cleared, so it neither turns nor drives the avatar.
void PlayerController::onFrame(float dt) {
    if (canMove) {
        if (rb) rb->isKinematic = false;
        DetectInput();
    } else {
        isMoving = false;
        ShowWalking(false);
    }
    ChooseDirection();
    ChooseRotation();
    FollowBarbellRoot(dt);
}

void PlayerController::DetectInput() {
    const host::vec2 stick =
        joystick ? host::vec2(joystick->horizontal(), joystick->vertical()) : host::vec2(0, 0);
    const float length = glm::length(stick);
    // Past the dead length only the stick's angle counts, not its tilt: (0.3, 0.4) has length 0.5
    // and becomes (0.6, 0.8), so a half-pushed stick walks at full speed.
    direction = length > kStickDeadLength ? stick / length : host::vec2(0, 0);
    if (direction.x == 0 && direction.y == 0) {
        isMoving = false;
        ShowWalking(false);
        return;
    }
    isMoving = true;
    ShowWalking(true);
    const float speed = walkSpeed() > kRunAnimationThreshold ? kRunAnimationSpeed : kWalkAnimationSpeed;
    // The animator hears a speed only when it differs from the last one sent.
    if (animator && speedShown != speed) {
        animator->setFloat("speed", speed);
        speedShown = speed;
    }
}

void PlayerController::ShowWalking(bool walking) {
    if (!animator || walkingShown == walking) return;
    animator->setBool("isWalking", walking);
    walkingShown = walking;
}

void PlayerController::ChooseDirection() {
    targetDirection = host::vec3(direction.x, 0, direction.y);
}

void PlayerController::ChooseRotation() {
    // Standing still reapplies the last facing. Returning here also keeps a zero direction, which
    // has no facing, away from lookRotation.
    if (!isMoving) {
        node().setRotation(lastRotation);
        return;
    }
    // Compared bit for bit: -0 and +0 make look rotations whose zeros differ in sign.
    if (std::memcmp(&targetDirection, &facedDirection, sizeof targetDirection) != 0) {
        facedDirection = targetDirection;
        facing = host::lookRotation(targetDirection);
    }
    node().setRotation(facing);
    lastRotation = node().rotation();
}

void PlayerController::FollowBarbellRoot(float dt) {
    const host::Ref<host::SceneNode>& target = _hasPlate ? HoldedbarbellRootPos : OrgbarbellRootPos;
    if (!barbellRoot || !target) return;
    // The share of the remaining gap closed this frame: a product of 0.2 leaves 0.8 of it, then
    // 0.64 after a second such frame. The clamp makes a long frame land on the target instead of
    // overshooting.
    const float k = std::clamp(kBarbellFollowRate * dt, 0.0f, 1.0f);
    // q and -q are one rotation; blending toward the nearer sign keeps the blend from passing
    // through zero.
    auto blend = [k](host::quat from, host::quat to) {
        // Without the flip, blending (1, 0, 0, 0) with (-1, 0, 0, 0) at k = 0.5 would give a zero
        // quaternion, which cannot be normalised.
        if (glm::dot(from, to) < 0) to = -to;
        return glm::normalize(from * (1 - k) + to * k);
    };
    // Two root nodes also match, both parents being null; a root's local pose is its world pose.
    if (barbellRoot->parent() == target->parent()) {
        // Under one parent (the avatar) the blend of the world poses is the blend of the local
        // ones: the parent's placing is affine and its turn linear and length-keeping. So the rig
        // eased into its pose asks for no world pose while the avatar walks, and moves nothing.
        barbellRoot->setLocalPosition(glm::mix(barbellRoot->localPosition(), target->localPosition(), k));
        barbellRoot->setLocalRotation(blend(barbellRoot->localRotation(), target->localRotation()));
        return;
    }
    barbellRoot->setPosition(glm::mix(barbellRoot->position(), target->position(), k));
    barbellRoot->setRotation(blend(barbellRoot->rotation(), target->rotation()));
}

// Vertical velocity is carried over so falling goes on undisturbed, while the horizontal part is
// overwritten at every step. With direction (0.6, 0, 0.8) and speed 5 the body gets 3 along x and
// 4 along z.
void PlayerController::onPhysicsStep() {
    if (!rb) return;
    const host::vec3 v = rb->velocity();
    const float speed = walkSpeed();
    if (isMoving)
        rb->setVelocity(host::vec3(targetDirection.x * speed, v.y, targetDirection.z * speed));
    else
        rb->setVelocity(host::vec3(0, v.y, 0));
}

// Without the registry the speed is 0: the avatar can still turn but stays in place.
float PlayerController::walkSpeed() const {
    return GlobalVariables::instance ? GlobalVariables::instance->playerWalkSpeed : 0;
}

void PlayerController::PickUpPlate(host::vec3 origin) {
    stack.PickUpPlate(origin);
}

void PlayerController::SpendPlate(host::SceneNode& target, const PlateReceiver& receiver) {
    stack.SpendPlate(target, receiver);
}

void PlayerController::onBodyEnter(host::SceneNode& other) {
    if (!other.compareTag(PaysPlayer::kBanknoteTag)) return;
    host().haptics().pulse(host::HapticType::HeavyImpact);
    // Untagged and without a collider, the note cannot be taken a second time while it flies.
    other.setTag("Untagged");
    if (auto* collider = other.getComponent<host::Collider>()) collider->setEnabled(false);
    // As a child of the player, kept at its world pose, the note starts its flight from where it
    // lay and follows the avatar while it walks.
    other.setParent(&node(), true);
    host::Ref<host::SceneNode> note(other);
    // Starting this move ends any position tween still running on the note, and that one's
    // completion does not run. The completion below is likewise dropped if the player or the note
    // is destroyed first, so the note is alive when it is dereferenced.
    host()
        .tweens()
        .moveLocal(other, kCashPullPoint, kCashPullSeconds)
        .ownedBy(*this)
        .onComplete([this, note] {
            const GlobalVariables* registry = GlobalVariables::instance.get();
            PaysPlayer* payer = note->getComponent<PaysPlayer>();
            const host::vec3 at = payer ? payer->cashOrigin() : note->position();
            // A note no machine laid (one placed in the scene) is worth one banknote.
            const int value = payer ? payer->cashWaiting() : registry ? registry->cashValue : 0;
            // The amount and origin are read before this call and before the destroy, since both
            // come from the payer.
            if (payer) payer->CashTaken();
            scene().destroy(*note);
            if (registry) AddCash(value, at);
        });
}

// Contact is reported repeatedly while it lasts, so a machine with nothing waiting is left alone
// until it has takings again.
void PlayerController::onBodyStay(host::SceneNode& other) {
    if (!other.compareTag(PaysPlayer::kVendingTag)) return;
    PaysPlayer* machine = other.getComponent<PaysPlayer>();
    if (!machine) {
        host().log().warning(other.path() + " is tagged VendingMachine but has no VendingMachine");
        return;
    }
    const int takings = machine->cashWaiting();
    if (takings <= 0) return;
    AddCash(takings, machine->cashOrigin());
    machine->CashTaken();
}

void PlayerController::AddCash(int amount, host::vec3 pos) {
    Wallet::AddCash(host(), amount, pos);
}

bool PlayerController::SpendCash(int amount) {
    return Wallet::SpendCash(amount);
}

// This lasts only until the next onFrame, which sets isMoving anew from the stick or canMove; a
// physics step that comes before then already acts on it.
void PlayerController::OnFingerSet(const host::Finger&) {
    isMoving = true;
}

void PlayerController::OnFingerUp(const host::Finger&) {
    isMoving = false;
}

// The plate count is registered through a lambda because it is computed by a method, whereas
// isMoving is read straight from its member.
void PlayerController::declare(host::TypeBuilder<PlayerController>& t) {
    t.field("barbellRoot", &PlayerController::barbellRoot)
        .field("OrgbarbellRootPos", &PlayerController::OrgbarbellRootPos)
        .field("HoldedbarbellRootPos", &PlayerController::HoldedbarbellRootPos)
        .state<int>("pickedPlatesAmount", [](const PlayerController& p) { return p.pickedPlatesAmount(); })
        .state("isMoving", &PlayerController::isMoving);
}
