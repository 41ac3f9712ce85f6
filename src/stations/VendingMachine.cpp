/*
 * Runs a vending machine from purchase to takings. Payments go through the price zone, and the
 * amount stored in the registry decides whether the machine is open. Customers reserve a slot,
 * join the queue on arrival and are served one at a time from the front; canServe is the gate,
 * closed when a drink starts and reopened when the drinker is removed or has vanished. Takings are
 * mirrored into the registry at each change and shown again at begin.
 */
#include "stations/VendingMachine.h"

#include <algorithm>
#include <string>

#include "core/AudioManager.h"
#include "core/Money.h"
#include "core/Show.h"
#include "guidance/FocusAndPoint.h"
#include "host/Host.h"
#include "host/devices/Haptics.h"
#include "host/scene/FieldCodec.h"
#include "player/PlayerController.h"

void VendingMachine::onBegin() {
    // Comes before the early return because both kinds of machine keep takings. A cashier machine
    // skips the lock and the price, so its scene state decides whether it is open.
    ShowSavedTakings();
    CheckForCashier();
    if (hasCashierSystem) return;
    CheckIfLocked();
    LoadSpentAmount();
}

// A machine without a slot could never open, so its zone takes none of the player's cash.
void VendingMachine::onBodyStay(host::SceneNode& other) {
    if (!hasCashierSystem && other.compareTag(PlayerController::kTag)) priceZone.PaymentStep();
}

void VendingMachine::OpenPaidOffMachine() {
    // Beside the machine it bought, at its own height: the spot is on the floor, the avatar's
    // centre stands above it.
    if (interactionTransform && PlayerController::instance) {
        host::SceneNode& avatar = PlayerController::instance->node();
        const host::vec3 spot = interactionTransform->position();
        avatar.setPosition({spot.x, avatar.position().y, spot.z});
    }
    // Reads the paid amount from the registry, so the last payment has to be stored before this
    // runs; PaymentStep stores first and opens afterwards.
    CheckIfLocked();
}

bool VendingMachine::isUnlocked() const {
    const GlobalVariables* registry = GlobalVariables::instance.get();
    if (!registry) return false;
    const int slot = registry->vendingMachineSlot(*this);
    // Compares the stored amount, not the spentAmount field: a payment that never reached the
    // registry does not open the machine. Without a slot it stays locked.
    return slot >= 0 && registry->vendingMachinesSpent[slot] >= unlockPrice;
}

void VendingMachine::CheckIfLocked() {
    unlocked = isUnlocked();
    show(emptyIndicator, !unlocked);
    show(vendingMachine, unlocked);
}

void VendingMachine::LoadSpentAmount() {
    priceZone.LoadSpentAmount();
}

void VendingMachine::CheckForCashier() {
    const GlobalVariables* registry = GlobalVariables::instance.get();
    if (!hasCashierSystem || !registry || !registry->cashier) return;
    show(cashier, true);
    show(HOLO, false);
    // Besides chaining the queue by itself, this flag makes the serve zone stop calling and leaves
    // out the sound and haptics of serving by hand.
    automatic = true;
}

void VendingMachine::ReserveForCustomer(VendingVisitor& customer) {
    // The reservation count doubles as the index of the next free slot. With 3 slots and 2
    // reservations the customer gets child 2, the count becomes 3 and hasFreeSpot turns false.
    const int slots = queePositions ? static_cast<int>(queePositions->childCount()) : 0;
    // Customers only reserve while `hasFreeSpot`, so the slot exists.
    host::SceneNode* slot = queePositions ? queePositions->child(currentQuee) : nullptr;
    customer.queueSlot() = slot;
    if (slot) customer.GoTo(*slot);
    ++currentQuee;
    hasFreeSpot = currentQuee < slots;
}

void VendingMachine::AddCustomer(VendingVisitor& customer) {
    // Guidance: the first customer ever to queue shows the player where to serve.
    if (GlobalVariables* registry = GlobalVariables::instance.get();
        registry && !registry->firstVendingServed) {
        // Set before anything else happens, so later customers do not trigger the guidance again.
        registry->firstVendingServed = true;
        focusAndPoint(&node(), HOLO);
    }
    customers.emplace_back(customer);
    // Starts an idle machine at once. If a drink is under way the call does nothing, and
    // RemoveCustomer goes on with the queue.
    if (automatic) ServeCustomer();
}

void VendingMachine::ServeCustomer() {
    // Must run first: the front entry is dereferenced below and could otherwise be null.
    DropVanishedCustomers();
    if (!canServe || customers.empty()) return;
    // Stays false for the whole drink, while the drinker keeps its place at the front of the list.
    // This is what makes repeated calls from the serve zone harmless.
    canServe = false;
    VendingVisitor& first = *customers.front();
    host().startSequence(*this, first.UseVending(), {host::Ref<host::Component>(&first)});
    if (automatic) return;
    if (AudioManager* audio = AudioManager::instance.get())
        audio->PlaySound(audio->sfxVitaminBar, AudioManager::kFullVolume, false, nullptr);
    host().haptics().pulse(host::HapticType::HeavyImpact);
}

void VendingMachine::RemoveCustomer(VendingVisitor& customer) {
    DropVanishedCustomers();
    canServe = true;
    // The customer has to be out of the list before MoveCustomers, or it would be sent to a queue
    // slot again. The next serving comes last, once the queue has moved up.
    std::erase_if(customers, [&](const host::Ref<VendingVisitor>& c) { return c.get() == &customer; });
    --currentQuee;
    MoveCustomers();
    if (automatic) ServeCustomer();
}

void VendingMachine::DropVanishedCustomers() {
    const auto vanished = [](const host::Ref<VendingVisitor>& c) { return !c; };
    if (std::none_of(customers.begin(), customers.end(), vanished)) return;
    // While a drink is on, the first entry is the drinker: its drink ended with it.
    if (!canServe && !customers.front()) canServe = true;
    const auto gone = static_cast<int>(std::erase_if(customers, vanished));
    // Vanished customers give back their reservations: 3 reservations with 2 gone leave 1. The
    // clamp keeps the count from going below 0.
    currentQuee = std::max(0, currentQuee - gone);
    // One call moves the queue up by a single slot, so it runs once for each customer gone.
    for (int i = 0; i < gone; ++i) MoveCustomers();
}

void VendingMachine::MoveCustomers() {
    // Callers lower currentQuee before calling, so at least one slot has just come free.
    hasFreeSpot = true;
    for (const host::Ref<VendingVisitor>& customer : customers) {
        if (!customer) continue;
        host::Ref<host::SceneNode>& assigned = customer->queueSlot();
        host::SceneNode* slot = assigned.get();
        // Only a slot of this machine's own queue is moved up: child 2 becomes child 1, and child
        // 0 stays where it is. Customers who have reserved but not yet arrived are not in the list
        // and are not moved here.
        if (slot && queePositions && slot->parent() == queePositions.get() && slot->siblingIndex() != 0)
            assigned = queePositions->child(slot->siblingIndex() - 1);
        if (assigned) customer->GoTo(*assigned);
    }
}

void VendingMachine::GenerateMoney() {
    const GlobalVariables* registry = GlobalVariables::instance.get();
    collectedCash = saturatingSum(collectedCash, registry ? registry->cashValue : 0);
    SaveTakings();
    ShowNextBanknote();
}

void VendingMachine::ClearMoney() {
    // Both counters go back to 0 together, so the next drink shows the first banknote again, and
    // saving the 0 keeps collected money from returning at the next begin.
    cashSpot = 0;
    collectedCash = 0;
    SaveTakings();
    if (cashHolder)
        for (host::SceneNode* note : cashHolder->children()) note->setActive(false);
}

void VendingMachine::ShowNextBanknote() {
    // Once every banknote is out, further takings still count in collectedCash but show nothing
    // new.
    if (!cashHolder || cashSpot >= static_cast<int>(cashHolder->childCount())) return;
    cashHolder->child(cashSpot)->setActive(true);
    ++cashSpot;
}

// Points into the registry's list, so use it at once and do not keep it: a resize of the list
// would invalidate it. Null means no registry, no slot or a cash list too short for the slot.
int* VendingMachine::SavedTakings() const {
    GlobalVariables* registry = GlobalVariables::instance.get();
    const int slot = registry ? registry->findVendingMachineSlot(*this) : -1;
    if (slot < 0 || static_cast<size_t>(slot) >= registry->vendingMachinesCash.size()) return nullptr;
    return &registry->vendingMachinesCash[slot];
}

void VendingMachine::SaveTakings() {
    if (int* saved = SavedTakings()) *saved = collectedCash;
}

void VendingMachine::ShowSavedTakings() {
    const int* saved = SavedTakings();
    if (!saved || *saved <= 0) return;
    collectedCash = *saved;
    // One visual per drink's worth, as the drinks showed them.
    const int cashValue = GlobalVariables::instance->cashValue;
    // Rounds up, so a partial amount still gets a note: takings of 25 at 10 a drink give (25 + 10
    // - 1) / 10 = 3. Without a positive cash value a single note stands for the whole sum.
    const long long drinks = cashValue > 0 ? (collectedCash + cashValue - 1LL) / cashValue : 1;
    const int visuals = cashHolder ? static_cast<int>(cashHolder->childCount()) : 0;
    while (cashSpot < visuals && cashSpot < drinks) ShowNextBanknote();
}

void VendingMachine::declare(host::TypeBuilder<VendingMachine>& t) {
    using V = VendingMachine;
    t.field("hasCashierSystem", &V::hasCashierSystem)
        .field("unlocked", &V::unlocked)
        .field("emptyIndicator", &V::emptyIndicator)
        .field("priceText", &V::priceText)
        .field("unlockPrice", &V::unlockPrice)
        .field("spentAmount", &V::spentAmount)
        .field("vendingMachine", &V::vendingMachine)
        .field("automatic", &V::automatic)
        .field("queePositions", &V::queePositions)
        .field("cashHolder", &V::cashHolder)
        .field("interactionTransform", &V::interactionTransform)
        .field("cashier", &V::cashier)
        .field("HOLO", &V::HOLO)
        .state<int>("registryIndex",
                    [](const V& machine) {
                        const GlobalVariables* registry = GlobalVariables::instance.get();
                        return registry ? registry->findVendingMachineSlot(machine) : -1;
                    })
        .state("hasFreeSpot", &V::hasFreeSpot)
        .state("currentQuee", &V::currentQuee)
        .state("canServe", &V::canServe)
        .state("customers", &V::customers)
        .state("collectedCash", &V::collectedCash)
        .state("cashSpot", &V::cashSpot);
}

void VendingMachine::validate(std::vector<std::string>& problems) const {
    const std::string name = "vending machine \"" + node().name() + "\": ";
    // More reservations than queued customers is normal, since some are still walking to their
    // slot; the reverse means that the count was lowered too often.
    if (currentQuee < 0 || customers.size() > static_cast<size_t>(currentQuee))
        problems.push_back(name + std::to_string(customers.size()) + " customers at their slots for " +
                           std::to_string(currentQuee) + " reservations");
    for (size_t i = 0; i < customers.size(); ++i)
        for (size_t j = i + 1; j < customers.size(); ++j)
            if (customers[i] && customers[i].get() == customers[j].get())
                problems.push_back(name + "a customer is queued twice");
    // Null entries are left out of the pair test above, as two vanished customers would compare
    // equal. Neither counter checked here may drop below 0, and cashSpot also serves as a child
    // index.
    if (collectedCash < 0 || cashSpot < 0) problems.push_back(name + "takings or a banknote below nothing");
}
