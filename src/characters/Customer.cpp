/*
 * Drives a gym visit as a state machine. onBegin picks the machine and the starting body; from
 * then on onFrame moves the visit along, on arrivals reported by the walker and on the training
 * timer. The end of training leads through GoToVending to a vending machine's queue, where the
 * machine runs UseVending: it waits out the drink, generates the money and sends the customer off.
 * When no training or vending machine is available, the visit goes straight to LeaveGym, and
 * arrival there destroys the node. The counters for customers and body types are static, so
 * StartOfGame has to reset them for a new game.
 */
#include "characters/Customer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "characters/Alternation.h"
#include "core/GlobalVariables.h"
#include "guidance/ArrowIndicator.h"
#include "guidance/FocusAndPoint.h"
#include "host/Host.h"
#include "host/devices/Material.h"
#include "host/devices/Motions.h"
#include "host/scene/FieldCodec.h"
#include "host/scene/Scene.h"
#include "stations/Equipment.h"
#include "stations/UnlockManager.h"
#include "stations/VendingMachine.h"

namespace {

// The same constants fire the triggers and name the motions in registerMotions, so the two cannot
// drift apart.
constexpr const char* kIdle = "Idle";
constexpr const char* kWalk = "Walk";
constexpr const char* kWalkMuscular = "WalkMuscular";
constexpr const char* kDrink = "Drink";
/// Two-way draws at or above this take the first option.
constexpr float kHalf = 0.5f;

/// The drink: the right hand holds the bottle up to the mouth, the left arm rests.
std::optional<glm::mat4> drinkingArm(float t, float side) {
    if (side < 0) return std::nullopt;
    // The arm sways between 125 and 145 degrees, one full sway for every 1.57 or so that t
    // advances.
    return host::pose::swingForward(glm::radians(135.0f) + glm::radians(10.0f) * std::sin(t * 4));
}

/// Child 0 -> child 0 of `node`, where the customer's rig sits.
host::SceneNode* rig(const host::SceneNode& node) {
    host::SceneNode* model = node.child(0);
    return model ? model->child(0) : nullptr;
}

}  // namespace

void Customer::StartOfGame() {
    customerNumber = 0;
    lastFat = false;
    // With lastFat false, even the first skinny draw counts as a repeat, so a game can open with
    // at most two skinny customers in a row, while a later run can reach three.
    lastSame = 0;
}

void Customer::onBegin() {
    // The counter is raised before the test: customers 1 and 2 train for 6 seconds, and from the
    // third on the default 12 stays.
    if (++customerNumber <= kShortTrainingCustomers) trainingDuration = kShortTrainingDuration;
    ChangeState(State::GoingToEquipment);
    // The lookups come first because ChooseRandomEquipment already starts a walk with its
    // animation, and StartRandom writes to the mesh. endPos must be set by now too, since a
    // customer who finds no machine leaves from within this method.
    agent = getComponent<host::NavAgent>();
    host::SceneNode* body = rig(node());
    anim = body ? body->getComponent<host::Animator>() : nullptr;
    host::SceneNode* mesh = body ? body->child(1) : nullptr;
    skinnedMeshRenderer = mesh ? mesh->getComponent<host::SkinnedMesh>() : nullptr;
    ChooseRandomEquipment();
    StartRandom();
}

void Customer::onFrame(float dt) {
    if (walker.Arrived()) {
        if (anim) anim->setTrigger(kIdle);
        switch (currentState) {
            case State::Leaving:
                scene().destroy(node());
                // The node has just been given up for destruction, so nothing further may run on
                // this customer.
                return;
            case State::GoingToVending:
                ChangeState(State::InVendingQuee);
                if (currentVendingMachine) currentVendingMachine->AddCustomer(*this);
                break;
            case State::GoingToEquipment:
                // This switches the state to Training, so the check below passes and the first dt
                // is deducted in the same frame.
                if (currentEquipment) UseEquipment(*currentEquipment);
                break;
            default:
                break;
        }
    }
    if (currentState != State::Training) return;
    if (timeLeft > 0) timeLeft -= dt;
    if (timeLeft <= 0) {
        // Set before the call below, because GoTo picks the walk animation by this flag.
        muscular = true;
        FinishFromEquipment();
    }
}

void Customer::ChangeState(State state) {
    if (currentState != state) currentState = state;
}

void Customer::ChooseRandomEquipment() {
    scene().forEachLive<Equipment>([&](Equipment& equipment) {
        if (!equipment.equipmentReserved && equipment.equipmentReady)
            availableEquipments.emplace_back(&equipment);
    });
    if (availableEquipments.empty()) {
        // Called for a machine another customer has claimed since: nothing to train on.
        host().log().info("customer found no ready machine and leaves");
        LeaveGym();
        return;
    }
    const int pick = host().random().range(static_cast<int>(availableEquipments.size()));
    currentEquipment = availableEquipments[pick];
    ReserveEquipment(*currentEquipment);
}

void Customer::ReserveEquipment(Equipment& equipment) {
    // Claimed when chosen, not on arrival, so customers who choose while this one is still walking
    // pass the machine over.
    equipment.equipmentReserved = true;
    if (equipment.animationPos)
        GoTo(*equipment.animationPos);
    else
        GoTo(equipment.node());
    ChangeState(State::GoingToEquipment);
    walker.ArmLater();
}

void Customer::GoTo(host::vec3 pos) {
    if (anim) anim->setTrigger(muscular ? kWalkMuscular : kWalk);
    walker.GoTo(pos);
}

void Customer::GoTo(const host::SceneNode& node) {
    GoTo(node.position());
}

// Reached through the name NavWalker::kMovingTrue, under which declare registers it.
void Customer::MovingTrue() {
    moving = true;
}

void Customer::UseEquipment(Equipment& equipment) {
    // Saved before the node is placed on the machine, so that FinishFromEquipment can bring the
    // customer back here.
    enterPos = node().position();
    if (agent) agent->setEnabled(false);
    ChangeState(State::Training);
    timeLeft = trainingDuration;
    SetMuscular(kFullShape, trainingDuration);
    // Only the starting shape has weight to lose; StartFat or StartSkinny has set the other to 0.
    // The tweens last as long as the training, so the body is done when the timer is.
    if (fat)
        SetFat(0, trainingDuration);
    else
        SetSkinny(0, trainingDuration);
    if (equipment.animationPos) {
        node().setPosition(equipment.animationPos->position());
        node().setRotation(equipment.animationPos->rotation());
    }
    if (anim) anim->setTrigger(equipment.equipmentAnimation);
    equipment.StartAnimation();
    SetGadget(true);
}

void Customer::SetGadget(bool enable) {
    if (!currentEquipment) return;
    const auto named = std::find_if(gadgets.begin(), gadgets.end(), [&](const host::Ref<host::SceneNode>& g) {
        return g && g->name() == currentEquipment->equipmentType.name;
    });
    if (named == gadgets.end()) return;
    host::SceneNode& gadget = **named;
    gadget.setActive(enable);
    const std::vector<host::Color>& colors = currentEquipment->GetPlateColors();
    // Colours go to the prop's children by index; a position without a child or without a Renderer
    // is skipped.
    for (size_t i = 0; i < colors.size(); ++i)
        if (host::SceneNode* plate = gadget.child(i))
            if (auto* renderer = plate->getComponent<host::Renderer>()) renderer->color = colors[i];
}

void Customer::FinishFromEquipment() {
    // The node returns to a point on the navigation mesh before the agent is switched on again,
    // since the training pose may lie off the mesh.
    node().setPosition(host().navigation().nearestPoint(enterPos, NavWalker::kMeshSearchRadius));
    if (agent) agent->setEnabled(true);
    if (currentEquipment) {
        currentEquipment->equipmentReserved = false;
        currentEquipment->FinishedFromEquipment();
    }
    GoToVending();
    // This still finds the prop because currentEquipment keeps pointing at the machine after it is
    // freed.
    SetGadget(false);
}

void Customer::GoToVending() {
    scene().forEachLive<VendingMachine>([&](VendingMachine& machine) {
        if (machine.hasFreeSpot && machine.unlocked) availableVendingMachines.emplace_back(&machine);
    });
    if (availableVendingMachines.empty()) {
        LeaveGym();
        return;
    }
    const int pick = host().random().range(static_cast<int>(availableVendingMachines.size()));
    currentVendingMachine = availableVendingMachines[pick];
    currentVendingMachine->ReserveForCustomer(*this);
    walker.ArmLater();
    ChangeState(State::GoingToVending);
}

host::Sequence Customer::UseVending() {
    if (anim) anim->setTrigger(kDrink);
    if (bottle) bottle->setActive(true);
    ChangeState(State::Drinking);
    if (currentVendingMachine && currentVendingMachine->interactionTransform)
        node().setRotation(currentVendingMachine->interactionTransform->rotation());
    co_await host::wait(drinkingDuration);

    if (bottle) bottle->setActive(false);
    LeaveGym();
    // Tested again after the wait, as the machine may have gone in the meantime. The customer is
    // already in the Leaving state when the machine removes it.
    if (currentVendingMachine) {
        currentVendingMachine->GenerateMoney();
        currentVendingMachine->RemoveCustomer(*this);
    }
    // Guidance: the first drink of a saved game reveals the plate storage.
    GlobalVariables* registry = GlobalVariables::instance.get();
    if (!registry || registry->barbellStorage) co_return;
    // Set before pointing at the storage, so every later drink ends at the check above.
    registry->barbellStorage = true;
    if (UnlockManager* manager = UnlockManager::instance.get())
        focusAndPoint(manager->barbellStorage, ArrowIndicator::kRevealDelay, ArrowIndicator::kRevealOffset);
}

void Customer::LeaveGym() {
    GoTo(endPos);
    walker.ArmLater();
    ChangeState(State::Leaving);
}

void Customer::StartRandom() {
    const bool drawFat = host().random().value() >= kHalf;
    // Decide reads lastFat before StartFat or StartSkinny overwrites it below. After three fat
    // customers lastSame is 2; a fourth fat draw raises it to 3, so the result is skinny and the
    // count returns to 0.
    fat = Alternation::Decide(drawFat, lastFat, lastSame);
    if (fat)
        StartFat();
    else
        StartSkinny();
}

void Customer::StartFat() {
    lastFat = true;
    SetMuscular(0, 0);
    SetFat(kFullShape, 0);
    SetSkinny(0, 0);
}

void Customer::StartSkinny() {
    lastFat = false;
    SetMuscular(0, 0);
    SetFat(0, 0);
    SetSkinny(kFullShape, 0);
}

void Customer::SetMuscular(float value, float time) {
    TweenShape(kMuscularShape, value, time);
}
void Customer::SetFat(float value, float time) {
    TweenShape(kFatShape, value, time);
}
void Customer::SetSkinny(float value, float time) {
    TweenShape(kSkinnyShape, value, time);
}

// Tweens already running on the same shape go on: the latest one started writes last. Each
// tween writes its own weight straight into the mesh and stops with the customer.
void Customer::TweenShape(int shape, float value, float time) {
    host().tweens().value(
        *this,
        [this, shape] {
            // Without a mesh the weight reads as 0 and the writer below does nothing, so the visit
            // runs on unchanged.
            return skinnedMeshRenderer ? skinnedMeshRenderer->getBlendShapeWeight(shape) : 0.0f;
        },
        [this, shape](float v) {
            if (skinnedMeshRenderer) skinnedMeshRenderer->setBlendShapeWeight(shape, v);
        },
        value, time);
}

void Customer::declare(host::TypeBuilder<Customer>& t) {
    using C = Customer;
    auto shape = [](int index) {
        // The index is captured by value because the getter is called after shape has returned.
        return std::function<float(const C&)>([index](const C& c) {
            return c.skinnedMeshRenderer ? c.skinnedMeshRenderer->getBlendShapeWeight(index) : 0.0f;
        });
    };
    t.field("gadgets", &C::gadgets)
        .field("bottle", &C::bottle)
        .state<std::string>("template", [](const C& c) { return c.node().name(); })
        .state("currentState", &C::currentState)
        .state("fat", &C::fat)
        .state("muscular", &C::muscular)
        .state("moving", &C::moving)
        .state("timeLeft", &C::timeLeft)
        .state("trainingDuration", &C::trainingDuration)
        .state("endPos", &C::endPos)
        .state("currentEquipment", &C::currentEquipment)
        .state("currentVendingMachine", &C::currentVendingMachine)
        .state("muscularShape", shape(kMuscularShape))
        .state("fatShape", shape(kFatShape))
        .state("skinnyShape", shape(kSkinnyShape))
        .method(NavWalker::kMovingTrue, &C::MovingTrue);
}

void Customer::registerMotions() {
    host::Motions& motions = host::Motions::all();
    motions.add(kWalk, {.kind = host::MotionPose::Kind::Walk});
    // Both walks share one motion kind, so this table moves the body alike for either trigger.
    motions.add(kWalkMuscular, {.kind = host::MotionPose::Kind::Walk});
    motions.add(kIdle, {.kind = host::MotionPose::Kind::Stand});
    motions.add(kDrink, {.arm = drinkingArm});
}
