#pragma once
// A hired trainer: walks the navigation mesh doing the player's plate job on its own. It loads
// plates at the plate storage up to its capacity, picks a machine that still lacks plates, hands
// them over until the machine is full, then looks for the next machine or goes back to top up.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "carry/PlateStack.h"
#include "characters/NavWalker.h"
#include "core/GlobalVariables.h"
#include "host/Math.h"
#include "host/devices/Animation.h"
#include "host/navigation/Navigation.h"
#include "host/scene/Component.h"
#include "host/scene/Fields.h"
#include "host/scene/Object.h"
#include "host/scene/SceneNode.h"

class BarbellStorage;
class Equipment;

class Trainer : public host::Component, public PlateCarrier {
public:
    /// Steps of the hauling loop.
    enum class State : int32_t {
        Idle,
        GoingToStorage,
        ReachedStorage,
        GoingToEquipment,
        SearchingForEquipment,
        ReachedEquipment
    };

    /// Walk speeds above this play the running animation.
    static constexpr float kRunAnimationThreshold = 3;
    /// "speed" parameter while running, and while walking.
    static constexpr float kRunAnimationSpeed = 2;
    static constexpr float kWalkAnimationSpeed = 0;
    /// Faster than this counts as walking, world units per second.
    static constexpr float kWalkingVelocity = 0.1f;
    /// A trainer left with this many plates looks for another machine before topping up.
    static constexpr int kPlatesWorthAnotherMachine = 2;
    /// The storage point is drawn up to this far to either side of the storage along X, and up to
    /// this far before it along Z, so trainers do not all queue on one spot.
    static constexpr float kStorageSpreadX = 1;
    static constexpr float kStorageSpreadZ = 1;

    /// Current step of the hauling loop.
    State currentState = State::Idle;
    /// Moves the trainer (on its own node).
    host::Ref<host::NavAgent> agent;
    /// Parameters "hasPlates", "speed" and "isWalking" (child 0 of child 0 of the trainer).
    host::Ref<host::Animator> anim;
    /// The "isWalking" last written, so that a frame that changes nothing writes nothing.
    std::optional<bool> walkingShown;
    /// Template: root of the carried barbell (its six children are the stack's, in order).
    host::Ref<host::SceneNode> barbellRoot;
    /// Where plates are loaded: the first active plate storage.
    host::Ref<BarbellStorage> barbellStorage;
    /// Arrival is watched only while set.
    bool moving = false;
    /// Seconds since the last plate was loaded.
    float timeSpent = 0;
    /// The machine being filled.
    host::Ref<Equipment> currentEquipment;
    /// The trainer's own spawn point, where it waits with nothing to do.
    host::vec3 idlePos{0, 0, 0};

private:
    /// Walks on the navigation mesh through `moving` and `agent`.
    NavWalker walker{*this, moving, agent};
    /// The plates on the barbell; they keep the random colours of their own ColorChanger.
    PlateStack stack{*this, CarrierStyle{.capacity = &GlobalVariables::trainerMaxPlates}};
    /// Candidates of one machine search, kept between searches.
    std::vector<Equipment*> availableEquipments;
    /// The wait for an active plate storage has been logged.
    bool toldNoStorage = false;

public:
    void onCreate() override;
    void onBegin() override;
    void onFrame(float dt) override;

    /// Writes `state` when it differs from the current one.
    void ChangeState(State state);
    /// Follows the trainers' walk speed and shows whether the trainer walks.
    void UpdateSpeed();
    /// Chooses at random a machine that still lacks plates and nobody fills; false when none does.
    bool SearchForEquipment();
    /// Walks to the navigation-mesh point nearest `pos`.
    void GoTo(host::vec3 pos) { walker.GoTo(pos); }
    void GoTo(const host::SceneNode& target) { GoTo(target.position()); }
    /// Watches for arrival again.
    void MovingTrue() { moving = true; }
    /// The path left is shorter than the arrival distance.
    bool ReachedDestination() const { return walker.ReachedDestination(); }

    /// Creates a plate at world `origin` and flies it onto the bar; the caller has found
    /// `isCapacityFull()` false.
    void PickUpPlate(host::vec3 origin) { stack.PickUpPlate(origin); }
    /// Hands the most recent plate to a machine (`receiver`), onto its slot `target`; the caller
    /// has found `hasPlate()`.
    void SpendPlate(host::SceneNode& target, const PlateReceiver& receiver) override {
        stack.SpendPlate(target, receiver);
    }
    /// The load has reached `trainerMaxPlates`.
    bool isCapacityFull() const { return stack.isCapacityFull(); }
    bool hasPlate() const { return stack.hasPlate(); }
    int pickedPlatesAmount() const { return stack.pickedPlatesAmount(); }
    /// Puts the bar and "hasPlates" in line with the load.
    void CheckBarbellHold() { stack.CheckBarbellHold(); }
    const PlateStack& plateStack() const { return stack; }

    static void declare(host::TypeBuilder<Trainer>& t);

private:
    /// Walks to `pos` and watches for arrival only after the re-arm delay.
    void WalkAndArm(host::vec3 pos);
    /// Goes back to the idle point; the next step leaves it for the storage unless the load is full.
    void ReturnToIdle();
    /// Arrived at the machine: hands one plate over, or moves on once it is full.
    void ServeEquipment();
    /// At the storage: one plate per pick-up interval until the load is full.
    void LoadPlates(float dt);
    /// Leaves the idle step: to the storage to top up, or searching with a full load.
    void LeaveIdle();
    /// The storage plates are loaded at, found again once it has gone; null while none is active.
    BarbellStorage* storage();
};

namespace host {
/// The state dump names the hauling steps.
template <>
struct EnumNames<Trainer::State> {
    static constexpr std::array names{"Idle",
                                      "GoingToStorage",
                                      "ReachedStorage",
                                      "GoingToEquipment",
                                      "SearchingForEquipment",
                                      "ReachedEquipment"};
};
}  // namespace host
