/*
 * Plays the game through its on-screen joystick, one errand at a time. Before a frame, beforeFrame
 * asks finished whether the current errand is over, and if so choose picks the next by a fixed
 * priority and start records its target, walk and start time. The walk steers the stick until it
 * ends; then the player stands still while the station works, until finished sees the result in
 * the game's state. That state is read afresh from the global objects, so nothing here tracks
 * money or plates itself.
 */
#include "app/Autopilot.h"

#include <climits>
#include <cmath>

#include "core/GlobalVariables.h"
#include "host/Scene.h"
#include "player/PlayerController.h"
#include "stations/AreaUnlocker.h"
#include "stations/BarbellStorage.h"
#include "stations/Equipment.h"
#include "stations/ServeCustomer.h"
#include "stations/UpgradeMachine.h"
#include "stations/VendingMachine.h"

namespace app {

namespace {

// A null component counts as not shown, so callers may pass an empty reference's pointer and
// dereference it after this test.
bool shown(const host::Component* c) {
    return c && c->node().activeInHierarchy() && !c->node().pendingDestroy();
}

bool machineUnlocked(const GlobalVariables& g, const Equipment& e) {
    // A negative slot, for a machine the table does not hold, reads as locked and never indexes
    // the unlock table.
    const int slot = g.findEquipmentSlot(e);
    return slot >= 0 && g.equipmentUnlocks[slot];
}

/// Priced vending machines are bought; the one with the cashier system never has a price.
bool vendingLocked(const VendingMachine& v) {
    return v.unlockPrice > 0 && v.spentAmount < v.unlockPrice;
}

bool zoneLocked(const AreaUnlocker& z) {
    return z.spentAmount < z.unlockPrice;
}

/// Plates the unlocked, shown machines still miss.
int platesWanted(const GlobalVariables& g) {
    // One machine needing 4 plates with 1 on it and another needing 2 with none give 3 + 2 = 5.
    // Plates the player carries are not subtracted; callers compare the sum with them.
    int wanted = 0;
    for (const auto& e : g.equipments)
        if (shown(e.get()) && machineUnlocked(g, *e) && !e->equipmentReady)
            wanted += e->amountNeeded - e->amountAcquired;
    return wanted;
}

// Height is left out, so a target above or below the player's origin is not counted as farther
// away.
float flatDistance(host::vec3 a, host::vec3 b) {
    return glm::length(host::vec2(a.x - b.x, a.z - b.z));
}

}  // namespace

Autopilot::Autopilot(host::Host& host) : host_(host) {}

const char* Autopilot::name(Errand errand) {
    switch (errand) {
        case Errand::None:
            return "idle";
        case Errand::Serve:
            return "serve";
        case Errand::Collect:
            return "collect";
        case Errand::PickUpNote:
            return "banknote";
        case Errand::Buy:
            return "buy";
        case Errand::Load:
            return "load";
        case Errand::Fill:
            return "fill";
        case Errand::Upgrade:
            return "upgrade";
    }
    return "?";
}

// Stations not shown yet still count, so this stays false while a locked one is hidden; empty
// entries are skipped.
bool Autopilot::boughtEverything() const {
    const GlobalVariables* g = GlobalVariables::instance.get();
    if (!g) return false;
    for (const auto& e : g->equipments)
        if (e && !machineUnlocked(*g, *e)) return false;
    for (const auto& v : g->vendingMachines)
        if (v && vendingLocked(*v)) return false;
    for (const auto& z : g->areaUnlockers)
        if (z && zoneLocked(*z)) return false;
    return true;
}

host::Joystick* Autopilot::joystick() const {
    host::SceneNode* pad = host_.scene().findWithTag("Joystick");
    return pad ? pad->getComponent<host::Joystick>() : nullptr;
}

void Autopilot::start(Errand errand, host::SceneNode& target) {
    errand_ = errand;
    target_ = &target;
    walk_.emplace(target, target.path());
    startedAt_ = host_.time();
    // Negative means not arrived yet. Together with an empty walk_ it tells finished that the walk
    // failed, so the walk must be set here too.
    arrivedAt_ = -1;
}

bool Autopilot::finished() const {
    const GlobalVariables* g = GlobalVariables::instance.get();
    const PlayerController* player = PlayerController::instance.get();
    host::SceneNode* target = target_.get();
    if (errand_ == Errand::None) return true;
    // These tests come before the switch, whose cases dereference all three pointers unchecked.
    if (!g || !player || !target || target->pendingDestroy() || !target->activeInHierarchy()) return true;
    // The limit covers the walk and the wait at the station together.
    if (host_.time() - startedAt_ > kErrandTimeout) return true;
    // A walk that gave up short of the target (stuck against a wall) ends the errand.
    if (!walk_ && arrivedAt_ < 0) return true;
    switch (errand_) {
        case Errand::Serve: {
            const auto* v = target->getComponent<ServeCustomer>();
            // An empty queue is not enough: canServe must hold again too, or the player would
            // leave early.
            return !v || !v->vendingMachine || v->vendingMachine->automatic ||
                   (v->vendingMachine->customers.empty() && v->vendingMachine->canServe);
        }
        case Errand::Collect: {
            const auto* v = target->getComponent<VendingMachine>();
            return !v || v->collectedCash <= 0;
        }
        case Errand::PickUpNote:
            return !target->compareTag("Cash");
        case Errand::Buy: {
            // An empty wallet ends the errand even with the price partly paid; choose later weighs
            // only what remains.
            if (g->cashAmount <= 0) return true;
            if (const auto* e = target->getComponent<Equipment>()) return machineUnlocked(*g, *e);
            if (const auto* v = target->getComponent<VendingMachine>()) return !vendingLocked(*v);
            if (const auto* z = target->getComponent<AreaUnlocker>()) return !zoneLocked(*z);
            return true;
        }
        case Errand::Load:
            // The exact opposite of the condition under which choose starts loading; if the two
            // drift apart, the errand could end at once and be chosen again.
            return player->isCapacityFull() || player->pickedPlatesAmount() >= platesWanted(*g);
        case Errand::Fill: {
            const auto* e = target->getComponent<Equipment>();
            return !e || !player->hasPlate() || e->equipmentReady;
        }
        case Errand::Upgrade:
            // The arrival test keeps the -1 of a walk still under way from being taken for a time.
            return g->firstPickUp || (arrivedAt_ >= 0 && host_.time() - arrivedAt_ >= kUpgradeVisitSeconds);
        case Errand::None:
            return true;
    }
    return true;
}

// Clears the old errand first, so falling through every case leaves the autopilot idle. The cases
// run in order of priority and the first that fits returns.
void Autopilot::choose() {
    errand_ = Errand::None;
    walk_.reset();
    target_ = {};
    GlobalVariables* g = GlobalVariables::instance.get();
    PlayerController* player = PlayerController::instance.get();
    if (!g || !player) return;
    host::Scene& scene = host_.scene();
    const host::vec3 at = player->node().position();

    // A waiting customer pays only once served, and holds up the queue behind it.
    for (ServeCustomer* zone : scene.findAll<ServeCustomer>()) {
        VendingMachine* v = zone->vendingMachine.get();
        if (v && shown(v) && v->unlocked && !v->automatic && !v->customers.empty())
            return start(Errand::Serve, zone->node());
    }
    // Banknotes close by, then takings worth the walk.
    host::SceneNode* note = nullptr;
    // Notes of all shown machines compete, and the one nearest the player wins.
    for (const auto& e : g->equipments) {
        if (!shown(e.get()) || !e->moneyContainer) continue;
        for (host::SceneNode* n : e->moneyContainer->children())
            if (n->compareTag("Cash") && n->activeInHierarchy() && !n->pendingDestroy() &&
                (!note || flatDistance(at, n->position()) < flatDistance(at, note->position())))
                note = n;
    }
    if (note) return start(Errand::PickUpNote, *note);
    // Remembered even when below the threshold, for the last resort at the end.
    VendingMachine* richest = nullptr;
    for (const auto& v : g->vendingMachines)
        if (shown(v.get()) && v->collectedCash > 0 && (!richest || v->collectedCash > richest->collectedCash))
            richest = v.get();
    if (richest && richest->collectedCash >= kTakingsWorthAWalk)
        return start(Errand::Collect, richest->node());

    // The cheapest station the wallet covers: machines earn most, so they win a tie. Locked
    // machines take cash once the guidance opens buying; the rest of the gym once it has shown
    // the second stage.
    host::Component* buy = nullptr;
    int cheapest = INT_MAX;
    auto consider = [&](host::Component* c, int remaining) {
        // The whole remainder must fit the wallet, and the strict comparison lets the first of
        // equals win. With 100 in cash, a machine lacking 80 beats a zone also lacking 80, and a
        // station lacking 120 is passed over.
        if (remaining > 0 && remaining <= g->cashAmount && remaining < cheapest) {
            cheapest = remaining;
            buy = c;
        }
    };
    if (g->firstUnlock)
        for (const auto& e : g->equipments)
            if (shown(e.get()) && !machineUnlocked(*g, *e))
                consider(e.get(), e->unlockPrice - e->spentAmount);
    if (g->progress1 || g->firstPickUp) {
        for (const auto& v : g->vendingMachines)
            if (shown(v.get()) && vendingLocked(*v)) consider(v.get(), v->unlockPrice - v->spentAmount);
        for (const auto& z : g->areaUnlockers)
            if (shown(z.get()) && zoneLocked(*z)) consider(z.get(), z->unlockPrice - z->spentAmount);
    }
    if (buy) return start(Errand::Buy, buy->node());

    // Plates: empty machines first get what is carried, then the storage fills the barbell.
    if (player->hasPlate()) {
        Equipment* closest = nullptr;
        for (const auto& e : g->equipments)
            if (shown(e.get()) && machineUnlocked(*g, *e) && !e->equipmentReady &&
                (!closest ||
                 flatDistance(at, e->node().position()) < flatDistance(at, closest->node().position())))
                closest = e.get();
        // With plates in hand but no machine to take them, the choice goes on to the storage.
        if (closest) return start(Errand::Fill, closest->node());
    }
    BarbellStorage* storage = scene.findFirst<BarbellStorage>();
    if (storage && !player->isCapacityFull() && player->pickedPlatesAmount() < platesWanted(*g))
        return start(Errand::Load, storage->node());

    // The guidance's last goal: stepping onto the upgrade machine.
    UpgradeMachine* upgrades = scene.findFirst<UpgradeMachine>();
    if (g->progress1 && !g->firstPickUp && !upgradeVisited_ && upgrades) {
        // Set when the visit starts, not when it succeeds, so one that times out or gets stuck is
        // not tried again.
        upgradeVisited_ = true;
        return start(Errand::Upgrade, upgrades->node());
    }
    // Small takings are fetched only when nothing else is left to do.
    if (richest) return start(Errand::Collect, richest->node());
}

void Autopilot::beforeFrame() {
    host::Joystick* stick = joystick();
    if (!stick) return;
    // Checked before steering, so a new errand's walk begins in the same frame the old one ends.
    if (finished()) choose();
    const PlayerController* player = PlayerController::instance.get();
    if (errand_ == Errand::None || !player) {
        stick->setAxes(0, 0);
        return;
    }
    if (walk_ && !walk_->steer(host_, player->node(), *stick)) {
        // Arrived, or stopped by something in the way: near enough counts as there.
        const bool there =
            target_ && flatDistance(player->node().position(), target_->position()) <= kNearEnough;
        // Dropped on either outcome. If the player stopped too far away, arrivedAt_ stays negative
        // and the next frame's finished ends the errand.
        walk_.reset();
        if (there) arrivedAt_ = host_.time();
    }
    // Standing still is what the stations wait for: price zones take cash, storages load.
    if (!walk_) stick->setAxes(0, 0);
}

}  // namespace app
