#pragma once
// One customer's visit: it claims a ready machine, walks there, trains while its body turns
// muscular, frees the machine, queues for a drink, drinks when served, pays and walks out.
#include <array>
#include <cstdint>
#include <vector>

#include "characters/NavWalker.h"
#include "host/Math.h"
#include "host/devices/Animation.h"
#include "host/navigation/Navigation.h"
#include "host/scene/Component.h"
#include "host/scene/Fields.h"
#include "host/scene/Object.h"
#include "host/scene/SceneNode.h"
#include "host/scene/Sequence.h"
#include "stations/VendingVisitor.h"

class Equipment;
class VendingMachine;

class Customer : public VendingVisitor {
public:
    /// Steps of the visit.
    enum class State : int32_t {
        Default,
        GoingToEquipment,
        Training,
        GoingToVending,
        InVendingQuee,
        Drinking,
        Leaving
    };

    /// Training time of the first customers of a run, who bring the first cash in quickly.
    static constexpr float kShortTrainingDuration = 6;
    /// Training time of everyone else.
    static constexpr float kTrainingDuration = 12;
    /// How many customers of a run train for the short time.
    static constexpr int kShortTrainingCustomers = 2;
    /// Seconds a drink takes.
    static constexpr float kDrinkingDuration = 2;
    /// Full weight of a blend shape.
    static constexpr float kFullShape = 100;
    /// Blend shapes of the body mesh.
    static constexpr int kMuscularShape = 0;
    static constexpr int kFatShape = 1;
    static constexpr int kSkinnyShape = 2;

    // What every frame reads comes first, next to what the frame pass reads to call it.
    /// Current step of the visit.
    State currentState = State::GoingToEquipment;
    /// The arrival watch is armed.
    bool moving = false;
    /// Seconds of training left.
    float timeLeft = 0;
    /// The navigation agent on the customer's own node.
    host::Ref<host::NavAgent> agent;
    /// The body mesh (child 0 -> child 0 -> child 1) whose blend shapes are muscular, fat, skinny.
    host::Ref<host::SkinnedMesh> skinnedMeshRenderer;
    /// Where the customer stood when it reached its machine.
    host::vec3 enterPos{0, 0, 0};
    /// Candidates of the one machine choice.
    std::vector<host::Ref<Equipment>> availableEquipments;
    /// Candidates of the one vending-machine choice.
    std::vector<host::Ref<VendingMachine>> availableVendingMachines;
    /// Template: the props held while training, each named after the kind of machine it goes with
    /// (`equipmentType`); a kind without one shows none.
    std::vector<host::Ref<host::SceneNode>> gadgets;
    /// Template: the drink bottle, shown only while drinking.
    host::Ref<host::SceneNode> bottle;
    /// The machine this customer reserved.
    host::Ref<Equipment> currentEquipment;
    /// The vending machine this customer queues at.
    host::Ref<VendingMachine> currentVendingMachine;
    /// Training is over: it walks the muscular walk.
    bool muscular = false;
    /// The customer's animation controller (child 0 -> child 0).
    host::Ref<host::Animator> anim;
    /// Seconds of training.
    float trainingDuration = kTrainingDuration;
    /// Seconds of drinking.
    float drinkingDuration = kDrinkingDuration;
    /// Customers begun since the game started (not saved).
    static inline int customerNumber = 0;
    /// Set by the spawner: the spawn point, where it leaves the gym.
    host::vec3 endPos{0, 0, 0};
    /// Set by the vending machine: the queue spot it assigned.
    host::Ref<host::SceneNode> target;
    /// Starting body type: true = fat, false = skinny.
    bool fat = false;
    /// Starting body type of the last customer begun, and how many in a row after the first of
    /// the current run had it (shared by every customer of the game run).
    static inline bool lastFat = false;
    static inline int lastSame = 0;
    /// Puts the counters above (`customerNumber`, `lastFat`, `lastSame`) back where a game starts.
    static void StartOfGame();

    void onBegin() override;
    void onFrame(float dt) override;

    /// Writes `currentState` when `state` differs from it.
    void ChangeState(State state);
    /// Claims one ready, free machine at random and walks to it.
    void ChooseRandomEquipment();
    /// Reserves `equipment` and walks to it.
    void ReserveEquipment(Equipment& equipment);
    /// Walks to the navmesh point nearest `pos`, with the arrival watch armed.
    void GoTo(host::vec3 pos);
    /// Walks to the node's position.
    void GoTo(const host::SceneNode& node) override;
    /// Re-arms the arrival watch (a delayed call).
    void MovingTrue();
    /// The agent has (almost) no walk left.
    bool ReachedDestination() const { return walker.ReachedDestination(); }
    /// Begins training on `equipment`.
    void UseEquipment(Equipment& equipment);
    /// Shows or hides the machine's prop, painting its plates like the machine's.
    void SetGadget(bool enable);
    /// Ends training and frees the machine.
    void FinishFromEquipment();
    /// Joins the queue of a vending machine with room, or leaves.
    void GoToVending();
    /// The drink, run by the vending machine that serves it.
    host::Sequence UseVending() override;
    host::Ref<host::SceneNode>& queueSlot() override { return target; }
    /// Walks back to the spawn point, where it is removed.
    void LeaveGym();

    /// Chooses the starting body type.
    void StartRandom();
    void StartFat();
    void StartSkinny();
    /// Tween one blend shape to `value` over `time` seconds.
    void SetMuscular(float value, float time);
    void SetFat(float value, float time);
    void SetSkinny(float value, float time);

    static void declare(host::TypeBuilder<Customer>& t);
    /// Registers with the renderer's motion table how the animation triggers customers fire move
    /// the body: walking, the muscular walk, standing and drinking.
    static void registerMotions();

private:
    /// Walks on the navigation mesh through `moving` and `agent`.
    NavWalker walker{*this, moving, agent};

    void TweenShape(int shape, float value, float time);
};

namespace host {
/// The state dump names the steps of the visit.
template <>
struct EnumNames<Customer::State> {
    static constexpr std::array names{"Default",       "GoingToEquipment", "Training", "GoingToVending",
                                      "InVendingQuee", "Drinking",         "Leaving"};
};
}  // namespace host
