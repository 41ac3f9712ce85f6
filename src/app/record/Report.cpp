/*
 * Watches a run and gathers flags, purchases, earnings and samples into a JSON report. onBegin()
 * takes a baseline from GlobalVariables, so that what the player already had is not counted as
 * new; afterFrame() then compares the game with the values last seen and adds up the differences.
 * Money is followed twice: `earned` grows when it appears in a machine or on a pile, `ledger` when
 * it is collected or spent. checkLedger() holds the ledger against the player's cash, so it must
 * come after the observers. If onBegin() finds no GlobalVariables, afterFrame() does nothing.
 */
#include "app/record/Report.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <numeric>

#include "app/WholeFile.h"
#include "app/run/StateDump.h"
#include "core/GlobalVariables.h"
#include "host/scene/Scene.h"
#include "stations/AreaUnlocker.h"
#include "stations/Equipment.h"
#include "stations/UpgradeItem.h"
#include "stations/VendingMachine.h"

namespace app {

namespace {

/// The guidance flags of the registry, in the order a new game meets them.
struct GuidanceFlag {
    const char* name;
    bool GlobalVariables::*field;
};
// flagSeen_ has one entry for each row, at the same index: onBegin() fills it in this order and
// afterFrame() reads it by position.
constexpr GuidanceFlag kGuidanceFlags[] = {
    {"firstVendingServed", &GlobalVariables::firstVendingServed},
    {"barbellStorage", &GlobalVariables::barbellStorage},
    {"firstFill", &GlobalVariables::firstFill},
    {"firstUnlock", &GlobalVariables::firstUnlock},
    {"progress1", &GlobalVariables::progress1},
    {"firstPickUp", &GlobalVariables::firstPickUp},
    {"upgradeMachine", &GlobalVariables::upgradeMachine},
};

int64_t sum(const std::vector<int>& values) {
    // The type of the starting value is the type of the running total, so int64_t{0} makes the
    // addition 64-bit although the elements are int.
    return std::accumulate(values.begin(), values.end(), int64_t{0});
}

/// Everything paid into price zones so far, as the registry keeps it.
int64_t paidIntoZones(const GlobalVariables& g) {
    return sum(g.equipmentSpent) + sum(g.areaUnlockersSpent) + sum(g.vendingMachinesSpent);
}

// Counts the node itself and everything below it; the recursion goes as deep as the tree.
void countNodes(const host::SceneNode& node, size_t& n) {
    ++n;
    for (const host::SceneNode* child : node.children()) countNodes(*child, n);
}

}  // namespace

Report& Report::attach(host::Host& host) {
    return host.scene().createNode(kNodeName).addComponent<Report>();
}

size_t Report::nodeCount(const host::Scene& scene) {
    size_t n = 0;
    for (const host::SceneNode* root : scene.roots()) countNodes(*root, n);
    return n;
}

long Report::residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    // The first two fields of statm are the total and the resident size, both in pages. With
    // 4096-byte pages each page is 4 KiB, so 2500 resident pages give 10000. Where the file cannot
    // be read the result is 0.
    if (!(statm >> pages >> resident)) return 0;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void Report::onBegin() {
    const GlobalVariables* g = GlobalVariables::instance.get();
    if (!g) return;
    begun_ = true;
    ledger.start = g->cashAmount;
    // What was paid before this run is in the starting cash already.
    paidAtStart_ = paidIntoZones(*g);
    for (const GuidanceFlag& f : kGuidanceFlags) {
        flagSeen_.push_back(g->*f.field);
        if (g->*f.field) flagsAtStart.push_back(f.name);
    }
    // The seen lists are still empty, so this first look only notes what is bought and lists no
    // purchase.
    observePurchases();
    // Upgrades bought before the run are in the starting cash already.
    const auto& names = host::EnumNames<UpgradeItem::UpgradeType>::names;
    // The enum's names stand in for upgrade types that have no row in the scene; the loop below
    // replaces the others with the name of the row's node.
    rowNames_.assign(names.begin(), names.end());
    for (size_t t = 0; t < names.size(); ++t)
        upgradeSeen_.push_back(UpgradeItem::stepOf(static_cast<UpgradeItem::UpgradeType>(t), *g));
    for (const host::Component* c : host().scene().components())
        if (const auto* row = dynamic_cast<const UpgradeItem*>(c))
            rowNames_[static_cast<size_t>(row->upgradeType)] = row->node().name();
    // Takings and banknotes waiting at the start were earned before this run.
    for (const auto& v : g->vendingMachines) takingsSeen_.push_back(v ? v->collectedCash : 0);
    // These notes are followed but not added to `earned`. They still reach the ledger when
    // collected, because their value is not yet in the starting cash.
    for (const auto& e : g->equipments)
        if (e) e->forEachNoteOnPile([&](const Banknote& note) { notes_.push_back({&note, note.value}); });
}

void Report::onFrame(float) {
    // A second look in each frame, besides the one in afterFrame(), leaves less time for changes
    // to run together. Each look stores what it saw, so nothing is added twice.
    if (begun_) observeTakings();
}

void Report::observeTakings() {
    const GlobalVariables* g = GlobalVariables::instance.get();
    if (!g) return;
    // A machine that joins the list during the run starts from 0.
    takingsSeen_.resize(g->vendingMachines.size(), 0);
    for (size_t i = 0; i < g->vendingMachines.size(); ++i) {
        const VendingMachine* v = g->vendingMachines[i].get();
        const int now = v ? v->collectedCash : 0;
        // Between two looks takings only grow by drinks sold, one cash value each, or drop to
        // nothing when collected. A drink is counted where it is paid for: the drink that starts in
        // the same call that ends the one before leaves no other trace.
        if (now < takingsSeen_[i]) {
            // The amount last seen is what was collected: takings that go from 30 to 0 credit 30
            // to the ledger.
            ledger.takings += takingsSeen_[i];
        } else {
            earned.takings += now - takingsSeen_[i];
            // With a cashValue of 5, takings that go from 20 to 30 add 10 to the earnings and 2
            // customers. The test keeps a cashValue of 0 from being divided by.
            if (g->cashValue > 0) customersServed += (now - takingsSeen_[i]) / g->cashValue;
        }
        takingsSeen_[i] = now;
    }
}

void Report::observePurchases() {
    const GlobalVariables* g = GlobalVariables::instance.get();
    if (!g) return;
    const double now = begun_ && !flagSeen_.empty() ? host().time() : 0;
    // Lists a purchase when an item goes from not bought to bought between two looks. The first
    // look at an index only sets its baseline, which holds for onBegin() and also for an item
    // whose index appears later.
    auto look = [&](std::vector<bool>& seen, size_t i, bool bought, const char* kind,
                    const host::Component* c, int price) {
        if (seen.size() <= i) {
            // Bought before the run: not a purchase of this one.
            seen.resize(i + 1, false);
            seen[i] = bought;
            return;
        }
        // try_emplace keeps the first time an unbought item was seen active; later looks do not
        // move it. An item never seen that way before its purchase gets no shownAt.
        if (c && !bought && c->node().activeInHierarchy()) shownAt_.try_emplace(c, now);
        if (bought && !seen[i]) {
            const auto shown = shownAt_.find(c);
            purchases.push_back({kind,
                                 c ? c->node().name() : "?",
                                 now,
                                 price,
                                 {},
                                 0,
                                 shown == shownAt_.end() ? std::nullopt : std::optional(shown->second)});
        }
        seen[i] = bought;
    };
    // The two lists are matched by index, and the loop stops at the shorter one so neither is read
    // past its end.
    for (size_t i = 0; i < g->equipments.size() && i < g->equipmentUnlocks.size(); ++i) {
        const Equipment* e = g->equipments[i].get();
        look(machineBought_, i, g->equipmentUnlocks[i], "machine", e, e ? e->unlockPrice : 0);
    }
    for (size_t i = 0; i < g->vendingMachines.size() && i < g->vendingMachinesSpent.size(); ++i) {
        const VendingMachine* v = g->vendingMachines[i].get();
        // The machine is bought once the money paid in reaches its price: at a price of 100, 99 is
        // not enough. One priced 0 was never for sale and does not count as bought.
        const bool bought = v && v->unlockPrice > 0 && g->vendingMachinesSpent[i] >= v->unlockPrice;
        look(vendingBought_, i, bought, "vendingMachine", v, v ? v->unlockPrice : 0);
    }
    for (size_t i = 0; i < g->areaUnlockers.size() && i < g->areaUnlockersSpent.size(); ++i) {
        const AreaUnlocker* z = g->areaUnlockers[i].get();
        // Unlike a vending machine, a zone priced 0 counts as bought at the first look, so it
        // becomes part of the baseline and is not listed.
        const bool bought = z && g->areaUnlockersSpent[i] >= z->unlockPrice;
        look(zoneBought_, i, bought, "zone", z, z ? z->unlockPrice : 0);
    }
}

void Report::observeUpgrades() {
    const GlobalVariables* g = GlobalVariables::instance.get();
    if (!g) return;
    const auto& names = host::EnumNames<UpgradeItem::UpgradeType>::names;
    for (size_t t = 0; t < upgradeSeen_.size(); ++t) {
        const auto type = static_cast<UpgradeItem::UpgradeType>(t);
        const int now = UpgradeItem::stepOf(type, *g);
        // Each step up was one tap on the row, at the price the row showed for it; a step down
        // is no purchase (nothing in the game sells one).
        for (int& seen = upgradeSeen_[t]; seen < now; ++seen) {
            const int price = static_cast<int>(UpgradeItem::priceOf(type, seen));
            paidForUpgrades_ += price;
            purchases.push_back(
                {"upgrade", rowNames_[t], host().time(), price, names[t], seen + 1, std::nullopt});
        }
        // Has an effect only after a step down, which the loop skips; a later rise is then counted
        // from the lower step.
        upgradeSeen_[t] = now;
    }
}

void Report::observeNotes() {
    const GlobalVariables* g = GlobalVariables::instance.get();
    if (!g) return;
    // A note the player touched flies to it and is credited as it is destroyed, with the value it
    // had when it was taken (a full pile adds to the notes still lying).
    std::erase_if(notes_, [&](SeenNote& seen) {
        // An entry goes through three stages. While the note lies, its value is followed and
        // growth is earned: from 10 to 15 adds 5. Once taken, it keeps the last value seen lying.
        // When the note is gone, that value goes to the ledger and the entry is dropped.
        if (seen.note) {
            if (seen.note->lying()) {
                earned.banknotes += seen.note->value - seen.value;
                seen.value = seen.note->value;
            }
            return false;
        }
        ledger.banknotes += seen.value;
        return true;
    });
    for (const auto& e : g->equipments) {
        if (!e) continue;
        e->forEachNoteOnPile([&](const Banknote& note) {
            // Notes are told apart by identity, not value, so two notes of equal worth both count
            // and each is earned once, when first seen.
            const bool known = std::any_of(notes_.begin(), notes_.end(),
                                           [&](const SeenNote& seen) { return seen.note.get() == &note; });
            if (known) return;
            notes_.push_back({&note, note.value});
            earned.banknotes += note.value;
        });
    }
}

void Report::checkLedger() {
    const GlobalVariables* g = GlobalVariables::instance.get();
    // Keeps the first break only; from then on ledger.spent is no longer brought up to date, so it
    // shows the spending at the break.
    if (!g || ledgerBreak) return;
    // The registry holds zone payments since the game began, so the part from before the run is
    // taken off. With 300 at the start, 450 now and 80 paid for upgrades, 230 was spent.
    ledger.spent = paidIntoZones(*g) - paidAtStart_ + paidForUpgrades_;
    // Negative cash is a break even when the ledger agrees with it.
    if (g->cashAmount != ledger.expected() || g->cashAmount < 0)
        ledgerBreak = Break{host().time(), ledger.expected(), g->cashAmount};
}

void Report::sample() {
    const GlobalVariables* g = GlobalVariables::instance.get();
    const size_t nodes = nodeCount(host().scene());
    // Nodes are counted only when a sample is taken, so a rise and fall between two samples does
    // not show in the peak.
    peakNodes = std::max(peakNodes, nodes);
    samples.push_back({host().time(), g ? g->cashAmount : 0, nodes, residentKiB(), earned.takings,
                       earned.banknotes, idleSeconds});
}

void Report::afterFrame(double dt, bool idle, bool boughtEverything) {
    if (!begun_) return;
    const GlobalVariables* g = GlobalVariables::instance.get();
    if (!g) return;
    if (idle) idleSeconds += dt;
    const int64_t earnedBefore = earned.total();
    for (size_t i = 0; i < std::size(kGuidanceFlags); ++i) {
        const bool on = g->*kGuidanceFlags[i].field;
        if (on && !flagSeen_[i]) flags.push_back({kGuidanceFlags[i].name, host().time()});
        flagSeen_[i] = on;
    }
    // The observers bring takings, notes and upgrade payments up to this frame before
    // checkLedger() compares them. Checked earlier, money that moved in this frame would look like
    // a break.
    observeTakings();
    observePurchases();
    observeUpgrades();
    observeNotes();
    checkLedger();
    (idle ? earned.whileIdle : earned.whilePlaying) += earned.total() - earnedBefore;
    // Keeps the first time only, even though the caller may pass true on every later frame.
    if (boughtEverything && !boughtEverythingAt) boughtEverythingAt = host().time();
    // The epsilon keeps rounding in the summed time from putting a sample off by a frame. The mark
    // moves one interval at a time: with an interval of 10 and the mark at 10, a jump to 35 gives
    // a sample now and one in each of the next two frames.
    if (host().time() + host::Host::kTimeEpsilon >= nextSample_) {
        sample();
        nextSample_ += kSampleInterval;
    }
}

std::string Report::json() const {
    using Json = StateDump::Json;
    Json j = Json::object();
    Json f = Json::array();
    for (const Flag& flag : flags) f.push_back({{"flag", flag.name}, {"time", flag.time}});
    j["flags"] = f;
    j["flagsAtStart"] = flagsAtStart;
    Json p = Json::array();
    for (const Purchase& b : purchases) {
        Json entry = {{"kind", b.kind}, {"node", b.node}, {"time", b.time}, {"price", b.price}};
        // Only upgrades fill in `row`, so machines and zones are written without a row or level.
        if (!b.row.empty()) {
            entry["row"] = b.row;
            entry["level"] = b.level;
        }
        if (b.shownAt) entry["shownAt"] = *b.shownAt;
        p.push_back(entry);
    }
    j["purchases"] = p;
    Json s = Json::array();
    for (const Sample& x : samples)
        s.push_back({{"time", x.time},
                     {"cash", x.cash},
                     {"nodes", x.nodes},
                     {"rssKiB", x.rssKiB},
                     {"takings", x.takings},
                     {"banknotes", x.banknotes},
                     {"idleSeconds", x.idleSeconds}});
    j["cash"] = s;
    j["customersServed"] = customersServed;
    j["earned"] = {{"takings", earned.takings},
                   {"banknotes", earned.banknotes},
                   {"whileIdle", earned.whileIdle},
                   {"whilePlaying", earned.whilePlaying}};
    j["idleSeconds"] = idleSeconds;
    // The key is written even when the moment never came, as null, whereas an unknown shownAt is
    // left out of its purchase.
    j["boughtEverythingAt"] = boughtEverythingAt ? Json(*boughtEverythingAt) : Json(nullptr);
    j["peakNodes"] = peakNodes;
    j["ledger"] = {{"start", ledger.start}, {"takings", ledger.takings},     {"banknotes", ledger.banknotes},
                   {"spent", ledger.spent}, {"expected", ledger.expected()}, {"holds", !ledgerBreak}};
    // The break's details appear only when there was one; `holds` is there in both cases.
    if (ledgerBreak)
        j["ledger"]["break"] = {
            {"time", ledgerBreak->time}, {"expected", ledgerBreak->expected}, {"cash", ledgerBreak->cash}};
    j["time"] = host().time();
    return j.dump(1);
}

bool Report::write(const std::string& path, std::string& problem) const {
    return writeOutput(path, json() + '\n', problem, "the report");
}

}  // namespace app
