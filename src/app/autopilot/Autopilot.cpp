#include "app/autopilot/Autopilot.h"

#include <climits>
#include <cmath>

#include "app/input/TapTarget.h"
#include "core/GlobalVariables.h"
#include "host/scene/Scene.h"
#include "player/PlayerController.h"
#include "player/UIManager.h"
#include "stations/AreaUnlocker.h"
#include "stations/BarbellStorage.h"
#include "stations/Equipment.h"
#include "stations/ServeCustomer.h"
#include "stations/UpgradeMachine.h"
#include "stations/VendingMachine.h"

namespace app {

namespace {

bool shown(const host::Component* c) {
    return c && c->node().activeInHierarchy() && !c->node().pendingDestroy();
}

bool machineUnlocked(const GlobalVariables& g, const Equipment& e) {
    const int slot = g.findEquipmentSlot(e);
    return slot >= 0 && g.equipmentUnlocks[slot];
}

/// The machine at entry `i` of the registry's list is bought: the unlock in its slot, which
/// `slots` holds as the registry finds it (the first entry naming the machine).
bool machineUnlocked(const GlobalVariables& g, const std::vector<int>& slots, size_t i) {
    const auto slot = static_cast<size_t>(slots[i]);
    return slot < g.equipmentUnlocks.size() && slot < g.equipmentSpent.size() && g.equipmentUnlocks[slot];
}

/// Priced vending machines are bought; the one with the cashier system never has a price.
bool vendingLocked(const VendingMachine& v) {
    return v.unlockPrice > 0 && v.spentAmount < v.unlockPrice;
}

bool zoneLocked(const AreaUnlocker& z) {
    return z.spentAmount < z.unlockPrice;
}

/// Plates the unlocked, shown machines still miss.
int platesWanted(const GlobalVariables& g, const std::vector<int>& slots) {
    int wanted = 0;
    for (size_t i = 0; i < g.equipments.size(); ++i)
        if (const Equipment* e = g.equipments[i].get();
            shown(e) && machineUnlocked(g, slots, i) && !e->equipmentReady)
            wanted += e->amountNeeded - e->amountAcquired;
    return wanted;
}

float flatDistance(host::vec3 a, host::vec3 b) {
    return glm::length(host::vec2(a.x - b.x, a.z - b.z));
}

/// What the next step of a row costs; 0 once it shows MAX.
float priceNow(const UpgradeItem& row, const GlobalVariables& g) {
    return UpgradeItem::priceOf(row.upgradeType, UpgradeItem::stepOf(row.upgradeType, g));
}

/// The order rows are bought in: the cashier, the trainers, then the levels.
int rank(const UpgradeItem& row) {
    switch (row.upgradeType) {
        case UpgradeItem::UpgradeType::cashier:
            return 0;
        case UpgradeItem::UpgradeType::trainer:
            return 1;
        default:
            return 2;
    }
}

}  // namespace

Autopilot::Autopilot(GameInput& input)
    : host_(input.host()),
      tap_([&input](host::UIButton& button) { TapTarget::tapAt(input, TapTarget::rectOf(button).center); }) {}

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
        case Errand::Leave:
            return "leave";
    }
    return "?";
}

const std::vector<host::Ref<UpgradeItem>>& Autopilot::rows() const {
    if (!rows_) {
        // Rows are scene data under a menu that is hidden most of the time.
        rows_.emplace();
        for (host::Component* c : host_.scene().components())
            if (auto* row = dynamic_cast<UpgradeItem*>(c); row && !row->node().pendingDestroy())
                rows_->emplace_back(row);
    }
    return *rows_;
}

const std::vector<int>& Autopilot::machineSlots(const GlobalVariables& g) const {
    // The registry's list of machines is scene data, fixed once the scene is loaded: each
    // machine's slot is found once, not by a search of the list at every look.
    if (slotsOf_.get() != &g) {
        slotsOf_ = &g;
        machineSlots_.clear();
        for (size_t i = 0; i < g.equipments.size(); ++i) {
            size_t first = 0;
            while (g.equipments[first].get() != g.equipments[i].get()) ++first;
            machineSlots_.push_back(static_cast<int>(first));
        }
    }
    return machineSlots_;
}

UpgradeItem* Autopilot::nextRow() const {
    const GlobalVariables* g = GlobalVariables::instance.get();
    if (!g) return nullptr;
    UpgradeItem* best = nullptr;
    float bestPrice = 0;
    for (const auto& ref : rows()) {
        UpgradeItem* row = ref.get();
        const float price = row ? priceNow(*row, *g) : 0;
        if (price <= 0) continue;
        if (!best || rank(*row) < rank(*best) || (rank(*row) == rank(*best) && price < bestPrice)) {
            best = row;
            bestPrice = price;
        }
    }
    return best;
}

bool Autopilot::menuShown() const {
    const UIManager* ui = UIManager::instance.get();
    const host::SceneNode* menu = ui ? ui->upgradeMenu.get() : nullptr;
    return menu && menu->activeInHierarchy() && !menu->pendingDestroy();
}

bool Autopilot::stationsLeft() const {
    const GlobalVariables* g = GlobalVariables::instance.get();
    if (!g) return false;
    const std::vector<int>& slots = machineSlots(*g);
    for (size_t i = 0; i < g->equipments.size(); ++i)
        if (shown(g->equipments[i].get()) && !machineUnlocked(*g, slots, i)) return true;
    for (const auto& v : g->vendingMachines)
        if (shown(v.get()) && vendingLocked(*v)) return true;
    for (const auto& z : g->areaUnlockers)
        if (shown(z.get()) && zoneLocked(*z)) return true;
    return false;
}

host::UIButton* Autopilot::buttonToTap() const {
    const GlobalVariables* g = GlobalVariables::instance.get();
    UpgradeItem* row = nextRow();
    host::UIButton* button = row ? row->itemButton.get() : nullptr;
    // The button is what the player sees: enabled when the menu last refreshed it affordable.
    if (!g || !button || priceNow(*row, *g) > static_cast<float>(g->cashAmount) || !button->interactable ||
        !button->isActiveAndEnabled())
        return nullptr;
    return button;
}

bool Autopilot::boughtEverything() const {
    const GlobalVariables* g = GlobalVariables::instance.get();
    if (!g || !boughtTheGym()) return false;
    for (const auto& row : rows())
        if (row && priceNow(*row, *g) > 0) return false;
    return true;
}

bool Autopilot::boughtTheGym() const {
    const GlobalVariables* g = GlobalVariables::instance.get();
    if (!g) return false;
    // Nothing bought is ever sold back: a gym found bought stays bought for its registry.
    if (gymBoughtFor_.get() == g) return true;
    // The registry's slots, not the stations' own amounts: a zone hidden since its area opened in
    // an earlier game never begins and never reads its slot.
    const std::vector<int>& slots = machineSlots(*g);
    for (size_t i = 0; i < g->equipments.size(); ++i)
        if (g->equipments[i] && !machineUnlocked(*g, slots, i)) return false;
    for (size_t i = 0; i < g->vendingMachines.size(); ++i) {
        const VendingMachine* v = g->vendingMachines[i].get();
        if (v && v->unlockPrice > 0 &&
            (i >= g->vendingMachinesSpent.size() || g->vendingMachinesSpent[i] < v->unlockPrice))
            return false;
    }
    for (size_t i = 0; i < g->areaUnlockers.size(); ++i) {
        const AreaUnlocker* z = g->areaUnlockers[i].get();
        if (z && (i >= g->areaUnlockersSpent.size() || g->areaUnlockersSpent[i] < z->unlockPrice))
            return false;
    }
    gymBoughtFor_ = g;
    return true;
}

host::Joystick* Autopilot::joystick() const {
    // The pad found before stays the first with its tag while it is shown: a node made later comes
    // after it in the scan. Only once it is hidden, retagged or gone is the scene searched again.
    if (host::SceneNode* pad = pad_.get();
        pad && pad->activeInHierarchy() && !pad->pendingDestroy() && pad->compareTag("Joystick")) {
        // Its joystick too, while it lasts on that node.
        if (host::Joystick* stick = stick_.get(); stick && &stick->node() == pad) return stick;
        stick_ = pad->getComponent<host::Joystick>();
        return stick_.get();
    }
    host::SceneNode* pad = host_.scene().findWithTag("Joystick");
    pad_ = pad;
    stick_ = pad ? pad->getComponent<host::Joystick>() : nullptr;
    return stick_.get();
}

void Autopilot::start(Errand errand, host::SceneNode& target) {
    errand_ = errand;
    shopping_ = false;
    target_ = &target;
    walk_.emplace(target, target.path());
    detouring_ = false;
    detours_ = 0;
    startedAt_ = host_.time();
    arrivedAt_ = -1;
}

void Autopilot::walkEnded(host::vec3 at) {
    walk_.reset();
    host::SceneNode* target = target_.get();
    if (!target) return;
    if (detouring_) {
        detouring_ = false;
        walk_.emplace(*target, target->path());
        return;
    }
    const host::vec3 goal = target->position();
    // Near enough counts as there: a station's own model may stand between its centre and the avatar.
    if (flatDistance(at, goal) <= kNearEnough) {
        arrivedAt_ = host_.time();
        return;
    }
    if (detours_ >= kMaxDetours) return;
    const host::vec2 ahead = glm::normalize(host::vec2(goal.x - at.x, goal.z - at.z));
    const float side = detours_ % 2 == 0 ? 1.0f : -1.0f;
    const float reach = kDetourStep * static_cast<float>(1 + detours_ / 2);
    // Sideways and a little back, away from whatever stands across the way.
    const host::vec2 step = (host::vec2(-ahead.y, ahead.x) * side - ahead * 0.5f) * reach;
    ++detours_;
    detouring_ = true;
    walk_.emplace(host::vec3(at.x + step.x, at.y, at.z + step.y), target->path() + " (stepping aside)");
}

bool Autopilot::finished() const {
    const GlobalVariables* g = GlobalVariables::instance.get();
    const PlayerController* player = PlayerController::instance.get();
    host::SceneNode* target = target_.get();
    if (errand_ == Errand::None) return true;
    if (!g || !player || !target || target->pendingDestroy() || !target->activeInHierarchy()) return true;
    if (host_.time() - startedAt_ > kErrandTimeout) return true;
    // A walk that gave up short of the target (stuck against a wall) ends the errand.
    if (!walk_ && arrivedAt_ < 0) return true;
    switch (errand_) {
        case Errand::Serve: {
            const auto* v = target->getComponent<ServeCustomer>();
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
            if (g->cashAmount <= 0) return true;
            if (const auto* e = target->getComponent<Equipment>()) return machineUnlocked(*g, *e);
            if (const auto* v = target->getComponent<VendingMachine>()) return !vendingLocked(*v);
            if (const auto* z = target->getComponent<AreaUnlocker>()) return !zoneLocked(*z);
            return true;
        }
        case Errand::Load:
            return player->isCapacityFull() ||
                   player->pickedPlatesAmount() >= platesWanted(*g, machineSlots(*g));
        case Errand::Fill: {
            const auto* e = target->getComponent<Equipment>();
            return !e || !player->hasPlate() || e->equipmentReady;
        }
        case Errand::Upgrade:
            // Shopping ends once the open menu has nothing left the wallet covers.
            if (shopping_) return arrivedAt_ >= 0 && menuShown() && !buttonToTap();
            return g->firstPickUp || (arrivedAt_ >= 0 && host_.time() - arrivedAt_ >= kUpgradeVisitSeconds);
        case Errand::Leave:
            return !menuShown();
        case Errand::None:
            return true;
    }
    return true;
}

void Autopilot::choose() {
    errand_ = Errand::None;
    walk_.reset();
    target_ = {};
    GlobalVariables* g = GlobalVariables::instance.get();
    PlayerController* player = PlayerController::instance.get();
    if (!g || !player) return;
    const host::vec3 at = player->node().position();
    VendingMachine* richest = nullptr;
    for (const auto& v : g->vendingMachines)
        if (shown(v.get()) && v->collectedCash > 0 && (!richest || v->collectedCash > richest->collectedCash))
            richest = v.get();
    // Cash first (banknotes close by, then takings worth the walk), then what it buys, then the
    // plates; small takings wait until there is nothing else to do.
    (void)(serveAWaitingCustomer() || pickUpTheNearestNote(*g, at) ||
           collectTakings(richest, kTakingsWorthAWalk) || buyTheCheapestStation(*g) ||
           shopInTheUpgradeMenu(*g) || fillTheNearestEmptyMachine(*g, *player, at) ||
           loadPlates(*g, *player) || visitTheUpgradeMachine(*g) || collectTakings(richest, 0) ||
           leaveTheMenu());
}

bool Autopilot::serveAWaitingCustomer() {
    for (ServeCustomer* zone : host_.scene().findAll<ServeCustomer>()) {
        VendingMachine* v = zone->vendingMachine.get();
        if (v && shown(v) && v->unlocked && !v->automatic && !v->customers.empty()) {
            start(Errand::Serve, zone->node());
            return true;
        }
    }
    return false;
}

bool Autopilot::pickUpTheNearestNote(const GlobalVariables& g, host::vec3 at) {
    host::SceneNode* note = nullptr;
    for (const auto& e : g.equipments) {
        if (!shown(e.get()) || !e->moneyContainer) continue;
        for (host::SceneNode* n : e->moneyContainer->children())
            if (n->compareTag("Cash") && n->activeInHierarchy() && !n->pendingDestroy() &&
                (!note || flatDistance(at, n->position()) < flatDistance(at, note->position())))
                note = n;
    }
    if (!note) return false;
    start(Errand::PickUpNote, *note);
    return true;
}

bool Autopilot::collectTakings(VendingMachine* richest, int least) {
    if (!richest || richest->collectedCash < least) return false;
    start(Errand::Collect, richest->node());
    return true;
}

bool Autopilot::buyTheCheapestStation(const GlobalVariables& g) {
    // Machines earn most, so they win a tie. Locked machines take cash once the guidance opens
    // buying; the rest of the gym once it has shown the second stage.
    host::Component* buy = nullptr;
    int cheapest = INT_MAX;
    auto consider = [&](host::Component* c, int remaining) {
        if (remaining > 0 && remaining <= g.cashAmount && remaining < cheapest) {
            cheapest = remaining;
            buy = c;
        }
    };
    if (g.firstUnlock) {
        const std::vector<int>& slots = machineSlots(g);
        for (size_t i = 0; i < g.equipments.size(); ++i)
            if (Equipment* e = g.equipments[i].get(); shown(e) && !machineUnlocked(g, slots, i))
                consider(e, e->unlockPrice - e->spentAmount);
    }
    if (g.progress1 || g.firstPickUp) {
        for (const auto& v : g.vendingMachines)
            if (shown(v.get()) && vendingLocked(*v)) consider(v.get(), v->unlockPrice - v->spentAmount);
        for (const auto& z : g.areaUnlockers)
            if (shown(z.get()) && zoneLocked(*z)) consider(z.get(), z->unlockPrice - z->spentAmount);
    }
    if (!buy) return false;
    start(Errand::Buy, buy->node());
    return true;
}

bool Autopilot::shopInTheUpgradeMenu(const GlobalVariables& g) {
    UpgradeMachine* upgrades = host_.scene().findFirst<UpgradeMachine>();
    if (!upgrades || !g.firstPickUp || stationsLeft()) return false;
    const UpgradeItem* row = nextRow();
    if (!row || priceNow(*row, g) > static_cast<float>(g.cashAmount)) return false;
    // A menu open since before shows the buttons of that moment: step off and back on.
    if (leaveTheMenu()) return true;
    start(Errand::Upgrade, upgrades->node());
    shopping_ = true;
    return true;
}

bool Autopilot::fillTheNearestEmptyMachine(const GlobalVariables& g, const PlayerController& player,
                                           host::vec3 at) {
    if (!player.hasPlate()) return false;
    Equipment* closest = nullptr;
    const std::vector<int>& slots = machineSlots(g);
    for (size_t i = 0; i < g.equipments.size(); ++i)
        if (Equipment* e = g.equipments[i].get();
            shown(e) && machineUnlocked(g, slots, i) && !e->equipmentReady &&
            (!closest ||
             flatDistance(at, e->node().position()) < flatDistance(at, closest->node().position())))
            closest = e;
    if (!closest) return false;
    start(Errand::Fill, closest->node());
    return true;
}

bool Autopilot::loadPlates(const GlobalVariables& g, const PlayerController& player) {
    BarbellStorage* storage = host_.scene().findFirst<BarbellStorage>();
    if (!storage || player.isCapacityFull() ||
        player.pickedPlatesAmount() >= platesWanted(g, machineSlots(g)))
        return false;
    start(Errand::Load, storage->node());
    return true;
}

bool Autopilot::visitTheUpgradeMachine(const GlobalVariables& g) {
    UpgradeMachine* upgrades = host_.scene().findFirst<UpgradeMachine>();
    if (!g.progress1 || g.firstPickUp || upgradeVisited_ || !upgrades) return false;
    upgradeVisited_ = true;
    start(Errand::Upgrade, upgrades->node());
    return true;
}

bool Autopilot::leaveTheMenu() {
    BarbellStorage* storage = host_.scene().findFirst<BarbellStorage>();
    if (!menuShown() || !storage) return false;
    start(Errand::Leave, storage->node());
    return true;
}

void Autopilot::beforeFrame() {
    if (!toldBoughtEverything_ && boughtEverything()) {
        toldBoughtEverything_ = true;
        host_.log().info("autopilot: everything is bought, every upgrade row at MAX, after " +
                         std::to_string(static_cast<long long>(host_.time())) + " s of game time");
    }
    host::Joystick* stick = joystick();
    if (!stick) return;
    if (finished()) choose();
    const PlayerController* player = PlayerController::instance.get();
    if (errand_ == Errand::None || !player) {
        stick->setAxes(0, 0);
        return;
    }
    if (walk_ && !walk_->steer(host_, player->node(), *stick)) {
        walkEnded(player->node().position());
        // A new walk sets off in the next frame.
        if (walk_) stick->setAxes(0, 0);
    }
    // Standing still is what the stations wait for: price zones take cash, storages load.
    if (!walk_) stick->setAxes(0, 0);
    // In the menu, one tap a frame, as a finger would.
    if (errand_ == Errand::Upgrade && shopping_ && menuShown())
        if (host::UIButton* button = buttonToTap()) {
            tap_(*button);
            ++taps_;
        }
}

}  // namespace app
