/*
 * Takes one machine round a cycle: locked and collecting cash, open and collecting plates, full
 * and calling a customer, then emptied with a banknote laid on its pile. onBodyStay drives the
 * player's side and AddPlate the trainers'; both end in RefreshCompletion, which decides whether
 * the machine is ready. Unlock flags, paid amounts and pile cash are kept in GlobalVariables under
 * the machine's slot, while plates and notes are scene nodes. onBegin therefore starts with no
 * plates and lays the notes out again from the saved sum.
 */
#include "stations/Equipment.h"

#include <algorithm>
#include <string>

#include "core/AudioManager.h"
#include "core/GameAssets.h"
#include "core/GlobalVariables.h"
#include "core/HandedDown.h"
#include "core/Money.h"
#include "core/Show.h"
#include "guidance/ArrowIndicator.h"
#include "guidance/FocusAndPoint.h"
#include "host/Host.h"
#include "host/devices/Haptics.h"
#include "host/devices/Material.h"
#include "host/scene/FieldCodec.h"
#include "player/PlayerController.h"
#include "stations/Banknote.h"
#include "stations/UnlockManager.h"

namespace {
constexpr const char* kRevertTrigger = "Revert";
}  // namespace

void Equipment::onBegin() {
    amountNeeded = platePositions ? static_cast<int>(platePositions->childCount()) : 0;
    amountAcquired = 0;
    acquiredPlates.clear();
    trainerGoingToFill = false;
    equipmentReady = false;
    equipmentReserved = false;
    anim = getComponent<host::Animator>();
    // Read before a paid-off save can set `equipmentUnlocked`: only the scene's own unlocked
    // machines start filled.
    const bool startsFilled = equipmentUnlocked && equipmentStartsReady;

    // The order matters. For a price of 100 with 40 paid, CheckIfLocked writes 100 on the label,
    // LoadSpentAmount replaces it with 60, and only then can OpenIfPriceWentDown judge the loaded
    // amount against the price.
    CheckIfLocked();
    LoadSpentAmount();
    priceZone.OpenIfPriceWentDown();

    if (flipPriceText && priceText) {
        host::SceneNode& label = priceText->node();
        // Multiplying on the right turns the label half a circle about its own z axis, however the
        // scene has it lying.
        label.setRotation(label.rotation() * glm::angleAxis(glm::pi<float>(), host::vec3(0, 0, 1)));
    }

    ShowSavedPile();

    if (startsFilled) {
        // These plates keep the template's own random colouring.
        GameAssets* assets = GameAssets::instance(host());
        // platePositions needs no null test here: without it amountNeeded is 0 and the loop never
        // runs. RefreshCompletion sees a full machine only after the last plate, so the loop
        // schedules one customer, not one per plate.
        for (int i = 0; assets && i < amountNeeded; ++i) {
            const host::SceneNode& slot = *platePositions->child(i);
            host::SceneNode* plate = scene().instantiate(assets->weightPlate, slot.position(),
                                                         slot.rotation(), plateContainer.get());
            if (!plate) break;
            acquiredPlates.emplace_back(plate);
            ++amountAcquired;
            RefreshCompletion();
        }
    }
}

void Equipment::onBodyStay(host::SceneNode& other) {
    if (!other.compareTag(PlayerController::kTag) || preventSpend) return;
    if (isUnlocked())
        TakePlate();
    else
        TakePayment();
}

void Equipment::TakePlate() {
    PlayerController* player = PlayerController::instance.get();
    if (!player || !player->hasPlate() || amountAcquired >= amountNeeded) return;
    // The list's length picks the slot: with two plates listed, child 2, the third slot, is next.
    // Nothing here appends the new plate; the list is handed to SpendPlate through plateReceiver.
    host::SceneNode* target = platePositions->child(acquiredPlates.size());
    if (!target) return;
    ++amountAcquired;
    player->SpendPlate(*target, plateReceiver());
    // Only the plate that fills the last slot goes on to the guidance step and the sound.
    if (!RefreshCompletion()) return;
    FilledByHand();
    if (AudioManager* audio = AudioManager::instance.get())
        audio->PlaySound(audio->givingStuff, AudioManager::kFullVolume, false, nullptr);
}

void Equipment::TakePayment() {
    // Buying starts only once the guidance has reached its machine-unlock step. A machine without
    // a slot could never unlock, so its zone takes none of the player's cash.
    const GlobalVariables* registry = GlobalVariables::instance.get();
    if (registry && registry->firstUnlock) priceZone.PaymentStep();
}

// The registry's flag decides, not the equipmentUnlocked field, so code that opens a machine has
// to write the flag; MarkUnlocked writes both.
bool Equipment::isUnlocked() const {
    const GlobalVariables* registry = GlobalVariables::instance.get();
    if (!registry) return false;
    const int slot = registry->equipmentSlot(*this);
    return slot >= 0 && registry->equipmentUnlocks[slot];
}

void Equipment::CheckIfLocked() {
    if (isUnlocked()) {
        show(priceText, false);
        show(equipment, true);
    } else {
        show(priceText, true);
        // This is the whole price, without what has been paid. onBegin corrects it by calling
        // LoadSpentAmount straight after.
        priceZone.ShowPrice(unlockPrice);
        show(equipment, false);
    }
    RefreshCompletion();
}

void Equipment::LoadSpentAmount() {
    priceZone.LoadSpentAmount();
}

// More than a query: each call that finds the machine full schedules another customer, so call it
// only after the plate count or the lock state has changed.
bool Equipment::RefreshCompletion() {
    if (amountAcquired < amountNeeded) {
        show(emptyIndicator, true);
        equipmentReady = false;
        return false;
    }
    show(emptyIndicator, false);
    equipmentReady = true;
    // The call is made by name, so the text has to match the method registered in declare.
    scheduleCall("SpawnCustomer", host().random().range(0.0f, kMaxCustomerDelay));
    return true;
}

// Only a hand-over runs this step: a machine that starts filled is full at every start, and a
// restart in the middle of the guidance must leave the goals still ahead where they were.
void Equipment::FilledByHand() {
    GlobalVariables* registry = GlobalVariables::instance.get();
    // Acts once per guidance: firstFill must be reached and firstUnlock not yet. Setting
    // firstUnlock is also what lets TakePayment accept cash, at this machine and the others alike.
    if (!registry || !registry->firstFill || registry->firstUnlock) return;
    registry->firstUnlock = true;
    if (UnlockManager* manager = UnlockManager::instance.get()) {
        manager->RefreshProgressMachines();
        focusAndPoint(manager->toUnlockForIndicator);
    }
}

void Equipment::UnlockEquipment() {
    GlobalVariables* registry = GlobalVariables::instance.get();
    if (!registry) return;
    const int slot = registry->equipmentSlot(*this);
    if (slot < 0) return;

    // Guidance: the first machine bought reveals the second stage and the upgrade machine.
    if (registry->firstFill && registry->firstUnlock && !registry->firstPickUp) {
        registry->progress1 = true;
        if (UnlockManager* manager = UnlockManager::instance.get())
            focusAndPoint(manager->upgradeMachine, ArrowIndicator::kRevealDelay,
                          ArrowIndicator::kRevealOffset);
    }

    preventSpend = true;
    scheduleCall("ActivateSpend", kSpendPause);
    // The flag must be set before CheckIfLocked, which reads it back through isUnlocked; the other
    // way round the price label would be shown again and the model would stay hidden.
    MarkUnlocked(slot);
    CheckIfLocked();

    host().haptics().pulse(host::HapticType::Success);
    if (AudioManager* audio = AudioManager::instance.get())
        audio->PlaySound(audio->openMachine, AudioManager::kFullVolume, false, nullptr);
    if (starParticle) starParticle->play();
}

// Does not compare the count with amountNeeded itself; it stops only when there is no slot node
// left. Unlike TakePlate it plays no sound.
void Equipment::AddPlate(PlateCarrier& trainer) {
    host::SceneNode* target = platePositions ? platePositions->child(acquiredPlates.size()) : nullptr;
    if (!target) return;
    ++amountAcquired;
    trainer.SpendPlate(*target, plateReceiver());
    if (RefreshCompletion()) FilledByHand();
}

void Equipment::ActivateSpend() {
    preventSpend = false;
}

void Equipment::FinishedFromEquipment() {
    // Both the count and the list must be emptied before RefreshCompletion. A count left at full
    // would call another customer to a bare machine, and a list left filled would point the next
    // plate past the last slot.
    amountAcquired = 0;
    for (const auto& plate : acquiredPlates)
        if (plate) scene().destroy(*plate);
    acquiredPlates.clear();
    GenerateMoney();
    RefreshCompletion();
    RevertAnimation();
}

void Equipment::GenerateMoney() {
    if (!moneyPositions || moneyPositions->childCount() == 0) return;
    const GlobalVariables* registry = GlobalVariables::instance.get();
    const int value = registry ? registry->cashValue : 0;
    LayOnPile(NextMoneySpot(), value);
    // The note carries the cash for the player and the registry the sum a later start rebuilds the
    // pile from, so both take the same value.
    if (int* amount = PileAmount()) *amount = saturatingSum(*amount, value);
}

void Equipment::NotePaid(int value) {
    // Stops at zero, so a payment of 60 against a recorded 50 leaves 0, not a debt.
    if (int* amount = PileAmount()) *amount = std::max(0, *amount - value);
}

// Wraps before use: three spots give 0, 1, 2, 0. Callers have to make sure first that
// moneyPositions exists and has a child.
int Equipment::NextMoneySpot() {
    if (static_cast<size_t>(cashSpot) >= moneyPositions->childCount()) cashSpot = 0;
    return cashSpot++;
}

void Equipment::LayOnPile(int spot, int value) {
    // References to notes that are gone read as null and must be dropped before the loop below
    // dereferences them.
    std::erase_if(pileNotes, [](const host::Ref<Banknote>& note) { return !note; });
    Banknote* top = nullptr;
    int stacked = 0;
    // Notes on their way to the player stay listed but no longer take up room in the stack.
    for (const host::Ref<Banknote>& note : pileNotes)
        if (note->spot == spot && note->lying()) {
            ++stacked;
            if (!top || note->layer > top->layer) top = note.get();
        }
    // With four notes of 10 on the spot, a fifth drop makes the top one worth 20 and creates no
    // node.
    if (top && stacked >= kNotesPerSpot) {
        top->value = saturatingSum(top->value, value);
        return;
    }
    GameAssets* assets = GameAssets::instance(host());
    if (!assets) return;
    const host::SceneNode& at = *moneyPositions->child(spot);
    // The offset follows the spot's own up direction; with two notes lying, the third is placed
    // 0.12 above the spot.
    const host::vec3 position = at.position() + at.rotation() * host::vec3(0, kNoteHeight * stacked, 0);
    host::SceneNode* made = scene().instantiate(assets->cash, position, at.rotation(), moneyContainer.get());
    if (!made) return;
    Banknote& note = made->addComponent<Banknote>();
    note.value = value;
    // Captures a reference that can turn null rather than the bare pointer, since a note may be
    // paid after its machine is gone.
    note.onPaid = [pile = host::Ref<Equipment>(this)](int paid) {
        if (pile) pile->NotePaid(paid);
    };
    note.spot = spot;
    note.layer = stacked;
    pileNotes.emplace_back(note);
}

// Leaves the registry's sum alone, because this cash is already counted there. A non-null
// PileAmount also proves that the registry exists.
void Equipment::ShowSavedPile() {
    const int* amount = PileAmount();
    if (!amount || *amount <= 0 || !moneyPositions || moneyPositions->childCount() == 0) return;
    const int cashValue = GlobalVariables::instance->cashValue;
    const int most = kNotesPerSpot * static_cast<int>(moneyPositions->childCount());
    int left = *amount;
    for (int note = 1; left > 0; ++note) {
        // With three spots, a cashValue of 10 and 150 saved, most is 12: eleven notes carry 10 and
        // the twelfth the remaining 40. A cashValue of zero or less puts everything on one note,
        // as subtracting nothing would never end the loop.
        const int part = note == most || cashValue <= 0 ? left : std::min(left, cashValue);
        LayOnPile(NextMoneySpot(), part);
        left -= part;
    }
}

// The pointer leads into the registry's own list, so use it at once and don't keep it across a
// change of that list's size.
int* Equipment::PileAmount() const {
    GlobalVariables* registry = GlobalVariables::instance.get();
    const int slot = registry ? registry->findEquipmentSlot(*this) : -1;
    if (slot < 0 || static_cast<size_t>(slot) >= registry->equipmentCash.size()) return nullptr;
    return &registry->equipmentCash[slot];
}

// Plates that are gone or have no renderer are skipped, so the result can be shorter than
// acquiredPlates and its indexes need not match the slots.
const std::vector<host::Color>& Equipment::GetPlateColors() {
    plateColors.clear();
    for (const auto& plate : acquiredPlates)
        if (plate)
            if (const auto* renderer = plate->getComponent<host::Renderer>())
                plateColors.push_back(renderer->color);
    return plateColors;
}

void Equipment::StartAnimation() {
    if (anim) anim->setTrigger(equipmentAnimation);
}

void Equipment::RevertAnimation() {
    if (anim) anim->setTrigger(kRevertTrigger);
}

void Equipment::SpawnCustomer() {
    if (handedDown().spawnCustomer) handedDown().spawnCustomer();
}

void Equipment::UnlockPaidOffMachine() {
    GlobalVariables* registry = GlobalVariables::instance.get();
    const int slot = registry ? registry->findEquipmentSlot(*this) : -1;
    // A machine bought earlier also counts as paid off at begin; this return leaves it as it is.
    if (slot < 0 || registry->equipmentUnlocks[slot]) return;
    MarkUnlocked(slot);
    CheckIfLocked();
}

// Needs a live registry and a valid slot; both callers check these first.
void Equipment::MarkUnlocked(int slot) {
    equipmentUnlocked = true;
    GlobalVariables::instance->equipmentUnlocks[slot] = true;
}

namespace {
// A static inside the function is built on first use, so kinds can be added whatever the order of
// static initialisation.
std::vector<std::string>& knownKinds() {
    static std::vector<std::string> kinds;
    return kinds;
}
}  // namespace

const std::vector<std::string>& Equipment::kinds() {
    return knownKinds();
}

void Equipment::AddKind(const std::string& name) {
    std::vector<std::string>& kinds = knownKinds();
    if (std::find(kinds.begin(), kinds.end(), name) == kinds.end()) kinds.push_back(name);
}

/// A machine's kind reads as its name, and only a known kind's: a misspelt kind is refused with the
/// scene's place rather than playing a machine whose customers hold nothing.
template <>
struct host::FieldCodec<Equipment::EquipmentType> {
    static std::string expected() {
        std::string s = "one of";
        for (const std::string& n : Equipment::kinds()) s += " \"" + n + "\"";
        return s;
    }
    static void read(const host::Json& j, Equipment::EquipmentType& v, const host::ReadContext& c) {
        const std::vector<std::string>& kinds = Equipment::kinds();
        // The type is tested first so that a number or object is never read as a string.
        if (!j.is_string() || std::find(kinds.begin(), kinds.end(), j.get<std::string>()) == kinds.end())
            c.fail(expected(), j);
        v.name = j.get<std::string>();
    }
    static host::Json write(const Equipment::EquipmentType& v) { return v.name; }
};

void Equipment::declare(host::TypeBuilder<Equipment>& t) {
    using E = Equipment;
    t.field("equipmentAnimation", &E::equipmentAnimation)
        .field("equipmentType", &E::equipmentType)
        .field("equipmentStartsReady", &E::equipmentStartsReady)
        .field("equipmentUnlocked", &E::equipmentUnlocked)
        .field("flipPriceText", &E::flipPriceText)
        .field("unlockPrice", &E::unlockPrice)
        .field("spentAmount", &E::spentAmount)
        .field("priceText", &E::priceText)
        .field("equipment", &E::equipment)
        .field("plateContainer", &E::plateContainer)
        .field("platePositions", &E::platePositions)
        .field("emptyIndicator", &E::emptyIndicator)
        .field("moneyPositions", &E::moneyPositions)
        .field("moneyContainer", &E::moneyContainer)
        .field("animationPos", &E::animationPos)
        .field("starParticle", &E::starParticle)
        .state<bool>("unlocked",
                     [](const E& machine) {
                         // Reports the registry's flag, as isUnlocked does, rather than the scene
                         // field.
                         const GlobalVariables* registry = GlobalVariables::instance.get();
                         const int slot = registry ? registry->findEquipmentSlot(machine) : -1;
                         return slot >= 0 && registry->equipmentUnlocks[slot];
                     })
        .state("amountAcquired", &E::amountAcquired)
        .state("amountNeeded", &E::amountNeeded)
        .state("equipmentReady", &E::equipmentReady)
        .state("equipmentReserved", &E::equipmentReserved)
        .state("trainerGoingToFill", &E::trainerGoingToFill)
        .state("cashSpot", &E::cashSpot)
        .state("preventSpend", &E::preventSpend)
        .method("SpawnCustomer", &E::SpawnCustomer)
        .method("ActivateSpend", &E::ActivateSpend);
}
