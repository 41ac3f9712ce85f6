#pragma once
// A drinks vending machine: customers queue at its slots, drink when served, and pay into it; the
// player collects the takings. All but the one with the cashier system are bought first.
#include <string>
#include <vector>

#include "core/GlobalVariables.h"
#include "core/PaysPlayer.h"
#include "host/devices/Hud.h"
#include "host/scene/Component.h"
#include "host/scene/Fields.h"
#include "host/scene/Object.h"
#include "host/scene/SceneNode.h"
#include "stations/PriceZone.h"
#include "stations/VendingVisitor.h"

class VendingMachine : public host::Component, public PaysPlayer {
public:
    /// Scene: the machine that can get a cashier; it has no price.
    bool hasCashierSystem = false;
    /// Customers only choose unlocked machines; priced machines rewrite it from their slot.
    bool unlocked = false;
    /// Scene: the locked look (price sign), shown while locked.
    host::Ref<host::SceneNode> emptyIndicator;
    /// Scene: shows the remaining price followed by "$".
    host::Ref<host::UIText> priceText;
    /// Scene: cash needed to unlock.
    int unlockPrice = 0;
    /// Scene default, then the registry slot: cash paid so far towards `unlockPrice`.
    int spentAmount = 0;
    /// Scene: the machine's model, shown while unlocked.
    host::Ref<host::SceneNode> vendingMachine;
    /// The machine serves its queue without the player (the cashier is bought).
    bool automatic = false;
    /// A further customer may reserve a queue slot.
    bool hasFreeSpot = true;
    /// Scene: its children are the queue slots, front first.
    host::Ref<host::SceneNode> queePositions;
    /// Scene: its children are banknote visuals, one shown per drink; the collected cash flies from it.
    host::Ref<host::SceneNode> cashHolder;
    /// Scene: where the player is put once the machine is paid off; drinkers face its rotation.
    host::Ref<host::SceneNode> interactionTransform;
    /// Scene: the cashier figure, shown once the machine is automatic.
    host::Ref<host::SceneNode> cashier;
    /// Scene: the serve-zone marker, hidden once the machine is automatic.
    host::Ref<host::SceneNode> HOLO;
    /// Reservations not yet ended; also the slot the next reservation gets.
    int currentQuee = 0;
    /// Index of the next banknote visual to show.
    int cashSpot = 0;
    /// No customer of this machine is drinking.
    bool canServe = true;
    /// Customers that have reached their slot, in order of arrival; the first is served next.
    std::vector<host::Ref<VendingVisitor>> customers;
    /// Takings waiting for the player.
    int collectedCash = 0;

    void onBegin() override;
    /// Adds to `problems` every way its queue has come apart: more customers at their slots than
    /// reservations, a customer queued twice, takings or a banknote below nothing.
    void validate(std::vector<std::string>& problems) const;
    void onBodyStay(host::SceneNode& other) override;

    /// Whether the registry's paid amount for this machine covers its price; false (logged)
    /// without a slot.
    bool isUnlocked() const;
    /// Applies the lock state to `unlocked`, the price sign and the model.
    void CheckIfLocked();
    /// Takes the paid amount from the registry slot and shows the remaining price.
    void LoadSpentAmount();
    /// Serves on its own once the cashier is bought.
    void CheckForCashier();
    /// Gives `customer` the next queue slot and sends it there.
    void ReserveForCustomer(VendingVisitor& customer);
    /// `customer` has reached its slot: it waits to be served.
    void AddCustomer(VendingVisitor& customer);
    /// Starts the first waiting customer's drink, unless one is drinking.
    void ServeCustomer();
    /// `customer` has drunk: it leaves the queue and the others move up.
    void RemoveCustomer(VendingVisitor& customer);
    /// Moves every arrived customer one slot forward.
    void MoveCustomers();
    /// One drink's takings.
    void GenerateMoney();
    /// The takings have been collected: nothing waits, and the banknote visuals hide.
    void ClearMoney();

    /// What the player collects here: the takings, flying from `cashHolder`; collecting them
    /// clears them (`ClearMoney`).
    int cashWaiting() const override { return collectedCash; }
    host::vec3 cashOrigin() const override { return cashHolder ? cashHolder->position() : node().position(); }
    void CashTaken() override { ClearMoney(); }

    static void declare(host::TypeBuilder<VendingMachine>& t);

private:
    /// Buying a priced machine, one unit of cash per physics step into its `vendingMachinesSpent`
    /// slot; its lock test reads that slot itself.
    PriceZone priceZone{
        spentAmount, unlockPrice, priceText,
        PriceZoneStyle{.spentList = &GlobalVariables::vendingMachinesSpent,
                       .slot = [this](const GlobalVariables& g) { return g.vendingMachineSlot(*this); },
                       .labelPrefix = "",
                       .paysOnlyWithSlot = true,
                       .onPaid = [this] { OpenPaidOffMachine(); },
                       .onPaidBeforeBegin = {}}};

    /// The price is paid: the player is put at the counter and the machine opens.
    void OpenPaidOffMachine();
    /// Shows the next banknote visual, while any is left to show.
    void ShowNextBanknote();
    /// The takings as the registry keeps them for this machine's slot; null without one.
    int* SavedTakings() const;
    /// Writes the takings into the machine's slot, so the save keeps them.
    void SaveTakings();
    /// Takes the takings a loaded save left in the machine, with their banknote visuals.
    void ShowSavedTakings();
    /// Customers removed from the scene while they queued or drank give up their slots as if they
    /// had drunk and left: the queue count drops, a drink that ended with its drinker frees the
    /// counter, and the others move up.
    void DropVanishedCustomers();
};
