/*
 * Runs a trainer's hauling loop as a state machine stepped once per frame. Arrivals reported by
 * the walker drive the switch in onFrame, while loading at the storage and leaving the idle step
 * run every frame without one. The load decides the route: a full bar leads to a machine search, a
 * nearly empty one back through Idle to the storage. The walker shares the `moving` flag and
 * clears it on each arrival, so a step that waits for another arrival has to set it again. A
 * machine is claimed through its `trainerGoingToFill` flag until the trainer is done with it.
 */
#include "characters/Trainer.h"

#include "host/Host.h"
#include "host/scene/FieldCodec.h"
#include "host/scene/Scene.h"
#include "stations/BarbellStorage.h"
#include "stations/Equipment.h"

void Trainer::onCreate() {
    agent = getComponent<host::NavAgent>();
    const host::SceneNode* model = node().child(0);
    const host::SceneNode* rig = model ? model->child(0) : nullptr;
    anim = rig ? rig->getComponent<host::Animator>() : nullptr;
    if (!agent) host().log().error(node().path() + ": a trainer needs a NavAgent on its own node to walk");
    if (!anim)
        host().log().warning(node().path() +
                             ": no Animator at child 0 of child 0; the trainer is not animated");
    // Comes after the Animator lookup because the stack is handed that pointer, which is null when
    // the model has none.
    stack.TakeRig(barbellRoot.get(), anim.get());
}

void Trainer::onBegin() {
    barbellStorage = scene().findFirst<BarbellStorage>();
    CheckBarbellHold();
    // Idle is left by the frame step without an arrival, so the first onFrame can already send the
    // trainer to the storage.
    currentState = State::Idle;
}

void Trainer::onFrame(float dt) {
    UpdateSpeed();
    // Arrived() clears `moving` when it returns true, so a case that neither sets nor re-arms it
    // gets no further turn.
    if (walker.Arrived()) {
        switch (currentState) {
            case State::GoingToStorage:
                ChangeState(State::ReachedStorage);
                walker.ArmLater();
                break;
            case State::ReachedStorage:
                walker.ArmLater();
                break;
            case State::GoingToEquipment:
                ChangeState(State::ReachedEquipment);
                walker.ArmLater();
                break;
            case State::SearchingForEquipment:
                if (SearchForEquipment()) {
                    // Claims the machine so that other trainers' searches skip it; ServeEquipment
                    // releases the claim when the machine is full or the plates run out.
                    currentEquipment->trainerGoingToFill = true;
                    WalkAndArm(currentEquipment->node().position());
                    ChangeState(State::GoingToEquipment);
                } else {
                    GoTo(idlePos);
                    ChangeState(State::Idle);
                }
                break;
            case State::ReachedEquipment:
                ServeEquipment();
                break;
            case State::Idle:
                break;
        }
    }
    // Tested after the switch, so a state entered there is acted on in the same frame: a trainer
    // that ServeEquipment sends to Idle can set off for the storage at once.
    if (currentState == State::ReachedStorage)
        LoadPlates(dt);
    else if (currentState == State::Idle)
        LeaveIdle();
}

void Trainer::ServeEquipment() {
    Equipment* machine = currentEquipment.get();
    if (!machine) {
        ReturnToIdle();  // the machine is gone; whatever is left of the load goes elsewhere
        return;
    }
    if (machine->equipmentReady) {
        machine->trainerGoingToFill = false;
        // With one plate left the trainer goes to top up; with two it tries another machine first.
        if (pickedPlatesAmount() < kPlatesWorthAnotherMachine) {
            ReturnToIdle();
        } else {
            ChangeState(State::SearchingForEquipment);
            // The search runs only on an arrival. The trainer still stands at its last
            // destination, so arming the watch lets the next frame search.
            moving = true;
        }
    } else if (hasPlate()) {
        machine->AddPlate(*this);
        moving = true;  // one plate per frame while the trainer stands there
    } else {
        // The load ran out before the machine was full: free the machine for the others (the
        // player can still fill it) and top up at the storage.
        machine->trainerGoingToFill = false;
        ReturnToIdle();
    }
}

// Adds up frame time until the pick-up interval is reached, then loads one plate and starts over.
// With an interval of 0.2 and frames of 0.1, two frames only add time and the third loads.
void Trainer::LoadPlates(float dt) {
    const GlobalVariables* registry = GlobalVariables::instance.get();
    BarbellStorage* source = storage();
    if (!registry) return;
    if (!source) {
        ReturnToIdle();
        return;
    }
    // The test comes before the addition, and the timer is not reset when the load fills up, so
    // the first plate of every later visit comes in the frame of arrival.
    if (timeSpent < registry->playerPickUpTime) {
        timeSpent += dt;
        return;
    }
    // PickUpPlate needs room on the bar: LeaveIdle sets out for the storage only with room, and
    // the step ends once the load reaches the maximum.
    PickUpPlate(source->node().position());
    if (pickedPlatesAmount() < registry->trainerMaxPlates) {
        timeSpent = 0;
        return;
    }
    ChangeState(State::SearchingForEquipment);
    moving = true;
}

// Called in each idle frame, so a trainer without a storage keeps looking for one until it
// appears.
void Trainer::LeaveIdle() {
    if (isCapacityFull()) {
        ChangeState(State::SearchingForEquipment);
        moving = true;
        return;
    }
    BarbellStorage* source = storage();
    if (!source) return;  // waits where it stands (its idle point) until a storage shows
    host::Random& random = host().random();
    const float across = random.range(-kStorageSpreadX, kStorageSpreadX);
    const float before = random.range(0.0f, kStorageSpreadZ);
    const host::vec3 at = source->node().position();
    // A storage at x 10, z 5 with draws of 0.5 and 0.25 gives the point x 9.5, z 4.75; the height
    // stays the storage's own.
    WalkAndArm(host::vec3(at.x - across, at.y, at.z - before));
    ChangeState(State::GoingToStorage);
}

void Trainer::ReturnToIdle() {
    GoTo(idlePos);
    ChangeState(State::Idle);
}

BarbellStorage* Trainer::storage() {
    if (!barbellStorage || !barbellStorage->node().activeInHierarchy())
        barbellStorage = scene().findFirst<BarbellStorage>();
    // Logged once per trainer, since this is asked for in every idle frame.
    if (!barbellStorage && !toldNoStorage) {
        toldNoStorage = true;
        host().log().info(node().path() +
                          ": no plate storage is active; the trainer waits at its idle point");
    }
    return barbellStorage.get();
}

void Trainer::ChangeState(State state) {
    if (currentState != state) currentState = state;
}

void Trainer::UpdateSpeed() {
    const GlobalVariables* registry = GlobalVariables::instance.get();
    if (!agent || !registry) return;
    const float speed = registry->trainerWalkSpeed;
    // Compared every frame, so a changed walk speed reaches a trainer already under way. At
    // exactly 3 the walking animation value is still used; anything above switches to running.
    if (agent->speed != speed) {
        agent->speed = speed;
        if (anim)
            anim->setFloat("speed",
                           speed > kRunAnimationThreshold ? kRunAnimationSpeed : kWalkAnimationSpeed);
    }
    const bool walking = glm::length(agent->velocity()) > kWalkingVelocity;
    // An empty `walkingShown` equals neither true nor false, so the first comparison writes the
    // parameter whatever the trainer does.
    if (anim && walkingShown != walking) {
        anim->setBool("isWalking", walking);
        walkingShown = walking;
    }
}

bool Trainer::SearchForEquipment() {
    // These are raw pointers that may outlive their machines, so the last search's candidates are
    // dropped before anything is read.
    availableEquipments.clear();
    // Runs at every arrival of a loaded trainer with nothing to fill, often every frame: the scan
    // visits the machines in scan order without building a list of them first.
    scene().forEachLive<Equipment>([&](Equipment& machine) {
        if (!machine.equipmentReserved && !machine.trainerGoingToFill && !machine.equipmentReady &&
            machine.isUnlocked())
            availableEquipments.push_back(&machine);
    });
    // Returning here leaves `currentEquipment` at the earlier machine, so callers may use it only
    // after a true result.
    if (availableEquipments.empty()) return false;
    const int pick = host().random().range(static_cast<int>(availableEquipments.size()));
    currentEquipment = availableEquipments[static_cast<size_t>(pick)];
    return true;
}

// The order matters: GoTo sets `moving` and ArmLater clears it again. Reversed, the watch would be
// armed while the new path is still pending.
void Trainer::WalkAndArm(host::vec3 pos) {
    walker.GoTo(pos);
    walker.ArmLater();
}

// MovingTrue has to be registered under the walker's name for it, as ArmLater schedules the call
// by that name.
void Trainer::declare(host::TypeBuilder<Trainer>& t) {
    using T = Trainer;
    t.field("barbellRoot", &T::barbellRoot)
        .state("currentState", &T::currentState)
        .state<int>("pickedPlatesAmount", [](const T& trainer) { return trainer.pickedPlatesAmount(); })
        .state("currentEquipment", &T::currentEquipment)
        .state("idlePos", &T::idlePos)
        .state<float>("agentSpeed",
                      [](const T& trainer) { return trainer.agent ? trainer.agent->speed : 0.0f; })
        .state("moving", &T::moving)
        .state("timeSpent", &T::timeSpent)
        .method(NavWalker::kMovingTrue, &T::MovingTrue);
}
