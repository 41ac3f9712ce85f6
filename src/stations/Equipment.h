#pragma once
// One gym machine: plate slots filled by the player and trainers, a price to unlock it, banknotes
// dropped when a customer has trained on it.
#include <string>
#include <vector>

#include "carry/PlateStack.h"
#include "core/GlobalVariables.h"
#include "host/Math.h"
#include "host/devices/Animation.h"
#include "host/devices/Hud.h"
#include "host/devices/Particles.h"
#include "host/scene/Component.h"
#include "host/scene/Fields.h"
#include "host/scene/Object.h"
#include "host/scene/SceneNode.h"
#include "stations/Banknote.h"
#include "stations/PriceZone.h"

class Equipment : public host::Component {
public:
    /// Scene: trigger that starts the training animation, on this machine's controller and the customer's.
    std::string equipmentAnimation;
    /// A kind of machine, by its name: one of `kinds()`.
    struct EquipmentType {
        std::string name;
        bool operator==(const EquipmentType&) const = default;
    };
    /// Scene: the kind of machine [Limit: one of `kinds()`]; a customer training on it holds its
    /// gadget of that name.
    EquipmentType equipmentType{"ShoulderBarbell"};
    /// Scene: begins with every slot filled, if it is also unlocked in the scene.
    bool equipmentStartsReady = false;
    /// Scene: unlocked in the scene (the slot's first-run default); set once the machine is bought.
    bool equipmentUnlocked = false;
    /// Scene: the price label faces the other way.
    bool flipPriceText = false;
    /// Scene: cash needed to unlock.
    int unlockPrice = 0;
    /// Scene default, then the registry slot: cash paid so far towards `unlockPrice`.
    int spentAmount = 0;
    /// Scene: shows the remaining price followed by "$".
    host::Ref<host::UIText> priceText;
    /// Plates on the machine, in slot order.
    std::vector<host::Ref<host::SceneNode>> acquiredPlates;
    /// Scene: the machine's model, shown only while unlocked.
    host::Ref<host::SceneNode> equipment;
    /// Scene: parent of the plates placed on the machine.
    host::Ref<host::SceneNode> plateContainer;
    /// Scene: its children are the plate slots, in fill order.
    host::Ref<host::SceneNode> platePositions;
    /// Scene: shown while not every slot is filled.
    host::Ref<host::SceneNode> emptyIndicator;
    /// Scene: its children are the spots where banknotes are dropped, used in turn.
    host::Ref<host::SceneNode> moneyPositions;
    /// Scene: parent of dropped banknotes.
    host::Ref<host::SceneNode> moneyContainer;
    /// Scene: where the customer stands, and faces, while training.
    host::Ref<host::SceneNode> animationPos;
    /// Scene: played when the machine is bought.
    host::Ref<host::ParticleEffect> starParticle;
    /// The machine's own animation controller, found at begin.
    host::Ref<host::Animator> anim;
    /// Number of plate slots.
    int amountNeeded = 0;
    /// Plates on the machine.
    int amountAcquired = 0;
    /// Every slot is filled.
    bool equipmentReady = false;
    /// A customer has claimed the machine.
    bool equipmentReserved = false;
    /// A trainer is on its way to fill the machine.
    bool trainerGoingToFill = false;

    /// Seconds after a purchase during which the machine ignores the player, so the step that
    /// completes the price does not also take plates or more cash.
    static constexpr double kSpendPause = 0.5;
    /// Longest wait before a full machine's customer is called.
    static constexpr float kMaxCustomerDelay = 2;
    /// Notes one money spot stacks at most. A drop on a full stack adds its cash to the top note,
    /// so a pile left alone stops growing in nodes and still keeps every unit it earned.
    static constexpr int kNotesPerSpot = 4;
    /// How much higher each note of a stack lies than the one below, world units.
    static constexpr float kNoteHeight = 0.06f;

    void onBegin() override;
    void onBodyStay(host::SceneNode& other) override;

    /// The registry's unlock entry at this machine's slot; false (logged) without a slot.
    bool isUnlocked() const;
    /// Shows the price label or the machine's model, then checks completion.
    void CheckIfLocked();
    /// Takes the paid amount from the registry slot and shows the remaining price.
    void LoadSpentAmount();
    /// The ready test: true when every slot is filled (a full machine calls one more customer).
    bool RefreshCompletion();
    /// Unlocks the machine once its price is paid.
    void UnlockEquipment();
    /// Takes the top plate of `trainer`'s stack into the next slot; the trainer has found the
    /// machine not full and carries a plate.
    void AddPlate(PlateCarrier& trainer);
    /// Lets the trigger volume take plates and cash again.
    void ActivateSpend();
    /// The customer has finished training: plates go, a banknote drops, the slots are free again.
    void FinishedFromEquipment();
    /// Lays one banknote's cash on the next money spot.
    void GenerateMoney();
    /// A note of this machine's pile has been paid to the player: its value leaves the pile.
    void NotePaid(int value);
    /// Calls `visit` with every note lying on the pile (not those on their way to the player).
    template <class Visit>
    void forEachNoteOnPile(Visit visit) const {
        for (const host::Ref<Banknote>& note : pileNotes)
            if (note && note->lying()) visit(*note);
    }
    /// The colours of the plates on the machine, in slot order (the same list, rewritten each call).
    const std::vector<host::Color>& GetPlateColors();
    /// Where a carrier's plate stack hands this machine a plate.
    PlateReceiver plateReceiver() { return {node(), acquiredPlates, plateContainer.get()}; }
    /// Starts the machine's training animation.
    void StartAnimation();
    /// Plays the machine back to rest.
    void RevertAnimation();
    /// Calls one more customer into the gym.
    void SpawnCustomer();

    /// The kinds of machine a scene may name, as `AddMachineKind` (stations/Exercises.h) added
    /// them before the scene loads.
    static const std::vector<std::string>& kinds();
    /// Lets scenes name the kind `name` (a name already known stays once).
    static void AddKind(const std::string& name);
    static void declare(host::TypeBuilder<Equipment>& t);

private:
    /// Scratch list returned by `GetPlateColors`.
    std::vector<host::Color> plateColors;
    /// Index of the next banknote spot.
    int cashSpot = 0;
    /// The pile's notes, lying or on their way to the player, in the order they were laid.
    std::vector<host::Ref<Banknote>> pileNotes;
    /// The trigger volume ignores the player (just after a purchase).
    bool preventSpend = false;
    /// Buying the locked machine, one unit of cash per physics step into its `equipmentSpent` slot.
    PriceZone priceZone{
        spentAmount, unlockPrice, priceText,
        PriceZoneStyle{.spentList = &GlobalVariables::equipmentSpent,
                       .slot = [this](const GlobalVariables& g) { return g.equipmentSlot(*this); },
                       .labelPrefix = "",
                       .paysOnlyWithSlot = true,
                       .onPaid = [this] { UnlockEquipment(); },
                       .onPaidBeforeBegin = [this] { UnlockPaidOffMachine(); }}};

    /// The player hands over the top plate of the stack, if this machine has room for it.
    void TakePlate();
    /// The still player pays one unit of cash towards the price, once the guidance allows buying.
    void TakePayment();
    /// Guidance: the first machine filled by a hand-over (the player's or a trainer's) during the
    /// guidance opens the buying stage.
    void FilledByHand();
    /// A machine still locked whose price the loaded amount covers opens, without a purchase's
    /// feedback.
    void UnlockPaidOffMachine();
    /// Records the machine as unlocked in its slot and in the scene field.
    void MarkUnlocked(int slot);
    /// The money spot the next drop lands on; the spots are used in turn.
    int NextMoneySpot();
    /// Lays `value` on money spot `spot`: a new note on top of its stack, or onto the top note of
    /// a full stack.
    void LayOnPile(int spot, int value);
    /// The cash on the pile, as the registry keeps it for this machine's slot; null without one.
    int* PileAmount() const;
    /// Lays out the cash a loaded save left on the pile, a banknote's worth a note, the last note
    /// of a full pile carrying the rest.
    void ShowSavedPile();
};
