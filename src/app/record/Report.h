#pragma once
// The balance report of a run: when each guidance flag was set, every purchase with its time and
// price, the cash (and the scene's node count and the process's memory) every 10 seconds, the
// customers served, the time spent idle, and a cash ledger checked after every frame: the wallet
// must always equal the starting cash plus every takings and banknote collected minus everything
// paid into price zones and the upgrade menu.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/Host.h"
#include "host/scene/Component.h"
#include "host/scene/Object.h"
#include "host/scene/SceneNode.h"

class Banknote;

namespace app {

class Report : public host::Component {
public:
    /// Name of the root node the report watches from.
    static constexpr const char* kNodeName = "Report";
    /// Seconds between two cash samples.
    static constexpr double kSampleInterval = 10;

    /// A guidance flag turned on.
    struct Flag {
        std::string name;
        double time;
    };
    /// A station bought, or a step of an upgrade row.
    struct Purchase {
        std::string kind;
        std::string node;
        double time;
        int price;
        /// Upgrades: what the row sells ("playerWalkSpeed") and the level it reached (the cashier
        /// 1, the trainers the number hired).
        std::string row;
        int level = 0;
        /// Stations: when it first showed in the gym, unbought (0 when it showed at the start).
        std::optional<double> shownAt;
    };
    /// The state every kSampleInterval.
    struct Sample {
        double time;
        int cash;
        size_t nodes;
        long rssKiB;
        /// What the gym has earned so far by source (see Earned), and the seconds idled so far.
        int64_t takings;
        int64_t banknotes;
        double idleSeconds;
    };
    /// What the gym earned (drinks paid into the vending machines, banknotes dropped on the piles),
    /// collected or not, and whether the player had something to do in the frame it was earned.
    struct Earned {
        int64_t takings = 0;
        int64_t banknotes = 0;
        int64_t whileIdle = 0;
        int64_t whilePlaying = 0;
        int64_t total() const { return takings + banknotes; }
    };
    /// The cash ledger, in 64 bits so that no sum of it can overflow.
    struct Ledger {
        int64_t start = 0;
        int64_t takings = 0;
        int64_t banknotes = 0;
        int64_t spent = 0;
        /// What the wallet should hold.
        int64_t expected() const { return start + takings + banknotes - spent; }
    };
    /// The first frame whose wallet broke the ledger (or went negative).
    struct Break {
        double time;
        int64_t expected;
        int cash;
    };

    /// Flags set during the run, in order.
    std::vector<Flag> flags;
    /// Flags already set when the run began (a loaded save).
    std::vector<std::string> flagsAtStart;
    std::vector<Purchase> purchases;
    std::vector<Sample> samples;
    Ledger ledger;
    std::optional<Break> ledgerBreak;
    Earned earned;
    /// Drinks sold (paid into a vending machine), served by the player or a cashier.
    int customersServed = 0;
    /// Seconds with nothing to do.
    double idleSeconds = 0;
    /// When every station was bought and every upgrade row showed MAX, if that happened.
    std::optional<double> boughtEverythingAt;
    /// The most nodes the scene held at a sample.
    size_t peakNodes = 0;

    /// Creates the report on a root node of `host`'s loaded scene.
    static Report& attach(host::Host& host);

    void onBegin() override;
    /// Between the physics steps and the sequences: takings collected in the steps are counted
    /// before a drink that ends later in the frame refills the machine.
    void onFrame(float dt) override;
    /// After each frame: flags, purchases, banknotes, the ledger and the samples. `idle`: the
    /// player had nothing to do in it; `boughtEverything`: nothing is left to buy.
    void afterFrame(double dt, bool idle, bool boughtEverything);

    /// The report as JSON text.
    std::string json() const;
    /// Writes it to `path`; false with the reason in `problem` when the file cannot be written.
    bool write(const std::string& path, std::string& problem) const;

    /// Nodes in the scene, hidden ones included.
    static size_t nodeCount(const host::Scene& scene);
    /// Resident memory of this process, KiB; 0 where the system does not tell.
    static long residentKiB();

private:
    /// Per vending machine slot: takings seen at the last look.
    std::vector<int> takingsSeen_;
    /// Per slot: bought at the last look.
    std::vector<bool> machineBought_, vendingBought_, zoneBought_;
    /// Flag values at the last look.
    std::vector<bool> flagSeen_;
    /// A banknote seen lying on a machine's pile and not yet credited, with its value when last
    /// seen lying.
    struct SeenNote {
        host::Ref<const Banknote> note;
        int value;
    };
    std::vector<SeenNote> notes_;
    /// Paid into price zones before the run.
    int64_t paidAtStart_ = 0;
    /// Paid in the upgrade menu during the run.
    int64_t paidForUpgrades_ = 0;
    /// Per upgrade type: how far it had gone at the last look, and the name of the menu row
    /// selling it.
    std::vector<int> upgradeSeen_;
    std::vector<std::string> rowNames_;
    double nextSample_ = 0;
    /// When each station first showed unbought.
    std::map<const host::Component*, double> shownAt_;
    bool begun_ = false;

    void observeTakings();
    void observePurchases();
    void observeUpgrades();
    void observeNotes();
    void checkLedger();
    void sample();
};

}  // namespace app
