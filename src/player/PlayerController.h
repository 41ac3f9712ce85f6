#pragma once
// The player's avatar: steered by the on-screen joystick along the world axes, carrying plates on
// its barbell from the storage to the machines, and holding the wallet that banknotes and vending
// takings fill and the price zones drain.
#include <optional>

#include "carry/PlateStack.h"
#include "core/ColorChanger.h"
#include "core/GlobalVariables.h"
#include "host/Math.h"
#include "host/devices/Animation.h"
#include "host/devices/Input.h"
#include "host/physics/Physics.h"
#include "host/scene/Component.h"
#include "host/scene/Fields.h"
#include "host/scene/Object.h"
#include "host/scene/SceneNode.h"

class PlayerController : public host::Component, public PlateCarrier {
public:
    /// The one player of the scene; empty before it is created and once it is destroyed.
    static inline host::Ref<PlayerController> instance;

    /// Tag of the avatar's node: every trigger volume that serves the player tests it.
    static constexpr const char* kTag = "Player";
    /// Walk speeds above this play the running animation.
    static constexpr float kRunAnimationThreshold = 3;
    /// "speed" parameter while walking fast, and while walking at the base speed.
    static constexpr float kRunAnimationSpeed = 2;
    static constexpr float kWalkAnimationSpeed = 0;
    /// A stick deflection this short (or shorter) counts as centred.
    static constexpr float kStickDeadLength = 0.00001f;
    /// Fraction of the remaining way per second that the barbell rig eases toward its pose.
    static constexpr float kBarbellFollowRate = 5;
    /// Seconds a touched banknote takes to be drawn into the avatar before it is credited.
    static constexpr double kCashPullSeconds = 0.3;
    /// Where a touched banknote is drawn to, in the avatar's frame.
    static constexpr host::vec3 kCashPullPoint{0, 1, 0};

    /// Scene: root of the carried barbell rig (its six children are the stack's, in order).
    host::Ref<host::SceneNode> barbellRoot;
    /// Scene: the pose the rig eases to while nothing is carried.
    host::Ref<host::SceneNode> OrgbarbellRootPos;
    /// Scene: the pose the rig eases to while plates are carried.
    host::Ref<host::SceneNode> HoldedbarbellRootPos;
    /// The avatar is being steered; the price zones take cash only while it is false.
    bool isMoving = false;
    /// Whether the avatar follows the joystick; nothing in the game turns it off.
    bool canMove = true;

private:
    /// The on-screen joystick, on the node tagged "Joystick".
    host::Ref<host::Joystick> joystick;
    /// The avatar's body.
    host::Ref<host::RigidBody> rb;
    /// The avatar's animation controller, at child 0 of child 0 of child 0.
    host::Ref<host::Animator> animator;
    /// The "isWalking" and "speed" last written, so that a frame that changes nothing writes
    /// nothing.
    std::optional<bool> walkingShown;
    std::optional<float> speedShown;
    /// The stick's direction, unit length, or zero while centred.
    host::vec2 direction{0, 0};
    /// The heading in world axes: the stick's horizontal along +X, its vertical along +Z.
    host::vec3 targetDirection{0, 0, 0};
    /// The facing held while the avatar stands.
    host::quat lastRotation{1, 0, 0, 0};
    /// The heading the steered facing was last worked out for, and that facing: a stick held in
    /// one direction turns the avatar the same way every frame without working it out again.
    host::vec3 facedDirection{0, 0, 0};
    host::quat facing{1, 0, 0, 0};  // the look rotation of facedDirection (of zero: identity)
    /// Plates are carried; chooses the pose the barbell rig eases to.
    bool _hasPlate = false;
    /// The plates on the barbell.
    PlateStack stack{*this, CarrierStyle{.capacity = &GlobalVariables::playerMaxPlates,
                                         .pickUpFeedback = true,
                                         .cycleColors = true,
                                         .resetScaleOnHandOver = true,
                                         .onHoldCheck = [this](bool carrying) { _hasPlate = carrying; },
                                         .onPaint = &ColorChanger::KeepPaint}};

public:
    void onCreate() override;
    void onEnabled() override;
    void onDisabled() override;
    void onBegin() override;
    void onFrame(float dt) override;
    /// Move: the horizontal velocity is replaced outright, the vertical one is left to physics.
    void onPhysicsStep() override;
    /// Banknotes are drawn in and credited.
    void onBodyEnter(host::SceneNode& other) override;
    /// A vending machine's takings are collected.
    void onBodyStay(host::SceneNode& other) override;

    /// Creates a plate at world `origin` and flies it onto the bar; the caller has found
    /// `isCapacityFull()` false.
    void PickUpPlate(host::vec3 origin);
    /// Hands the most recent plate to a machine (`receiver`), onto its slot `target`; the caller
    /// has found `hasPlate()`.
    void SpendPlate(host::SceneNode& target, const PlateReceiver& receiver) override;
    /// The load has reached `playerMaxPlates`.
    bool isCapacityFull() const { return stack.isCapacityFull(); }
    bool hasPlate() const { return stack.hasPlate(); }
    int pickedPlatesAmount() const { return stack.pickedPlatesAmount(); }
    /// Puts the bar and "hasPlates" in line with the load.
    void CheckBarbellHold() { stack.CheckBarbellHold(); }
    const PlateStack& plateStack() const { return stack; }
    /// Lets the count by the carried plates show, or hides it where a station shows it instead.
    void ShowPlateCount(bool shown) { stack.ShowCount(shown); }

    /// Credits `amount` and flies a cash icon to the counter from world position `pos` (the
    /// wallet's, core/Wallet.h).
    void AddCash(int amount, host::vec3 pos);
    /// Takes `amount` from the wallet; false, with nothing changed, when the wallet holds less.
    bool SpendCash(int amount);

    /// A finger on the screen (every frame while it touches).
    void OnFingerSet(const host::Finger&);
    /// A finger left the screen.
    void OnFingerUp(const host::Finger&);

    static void declare(host::TypeBuilder<PlayerController>& t);

private:
    /// Reads the stick into `direction`, `isMoving` and the walking parameters.
    void DetectInput();
    /// Writes "isWalking" when it changes.
    void ShowWalking(bool walking);
    /// The heading in world axes from the stick's direction.
    void ChooseDirection();
    /// Snaps the facing to the heading while steered, holds it otherwise.
    void ChooseRotation();
    /// Eases the barbell rig toward the carrying or the resting pose.
    void FollowBarbellRoot(float dt);
    /// The registry's walk speed; 0 without a registry.
    float walkSpeed() const;
};
