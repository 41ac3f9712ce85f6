// Long play under the autopilot (ctest label "long", run by ./gym soak and in CI for one game hour):
// the cash ledger holds through every autosave, the scene does not grow, memory stays flat, a
// game killed at any moment restarts from a complete save no older than the last one it wrote,
// and a fresh gym is played to the end, every station bought and every upgrade row at MAX.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "app/ChildRun.h"
#include "app/run/StateDump.h"
#include "core/GlobalVariables.h"
#include "core/SaveManager.h"
#include "core/SaveSlots.h"
#include "host/save/SaveStore.h"
#include "stations/UpgradeItem.h"
#include "support/AutopilotGym.h"
#include "support/TempDir.h"

namespace {

/// Game time of the soak unless PLATEHOUSE_SOAK_SECONDS says otherwise: eight hours.
constexpr double kDefaultSoakSeconds = 8 * 3600;
/// Memory and node counts are compared from this share of the run on, or from the moment the gym
/// stops growing if that comes later: every station bought and the staff hired (what the menu
/// still sells adds a few plates at most).
constexpr double kSettledShare = 0.25;
/// Resident memory may grow this much after the gym has settled, KiB (allocator noise).
constexpr long kMemoryGrowthKiB = 4096;
/// In the last quarter of the run (from kLateShare on) the scene may hold this many times the nodes
/// it held at its busiest in the quarter after it settled.
constexpr double kNodeGrowth = 1.25;
constexpr double kLateShare = 0.75;

double soakSeconds() {
    const char* text = std::getenv("PLATEHOUSE_SOAK_SECONDS");
    const double s = text ? std::strtod(text, nullptr) : 0;
    return s > 0 ? s : kDefaultSoakSeconds;
}

/// Kills of the reload check, and the range of moments each comes at, milliseconds of real time.
constexpr int kKills = 4;
constexpr int kEarliestKillMs = 150;
constexpr int kLatestKillMs = 1200;
/// Longest wait for a first save to exist, seconds of real time, and how often to look, ms.
constexpr int kFirstSaveSeconds = 120;
constexpr int kPollMs = 20;
/// Seed of the kill moments, printed so a failure can be replayed.
constexpr unsigned kKillSeed = 14;

/// The slots of a save file, read without the game (and without writing to it).
struct SavedSlots {
    /// Every registry slot the game writes was there.
    bool complete = false;
    int cash = 0;
    /// Cash plus everything paid into price zones and the upgrade menu since a new game: only ever
    /// grows from one autosave to the next.
    long long earned = 0;
};

/// The upgrade a save key holds the level (or the cashier, or the trainers hired) of.
std::optional<UpgradeItem::UpgradeType> upgradeSavedAs(const std::string& key) {
    const auto& names = host::EnumNames<UpgradeItem::UpgradeType>::names;
    for (size_t t = 0; t < names.size(); ++t) {
        const auto type = static_cast<UpgradeItem::UpgradeType>(t);
        const bool staff =
            type == UpgradeItem::UpgradeType::cashier || type == UpgradeItem::UpgradeType::trainer;
        if (key == std::string(names[t]) + (staff ? "" : "Level")) return type;
    }
    return std::nullopt;
}

/// What a new game pays in the menu to take `type` to `step`.
long long paidForUpgrade(UpgradeItem::UpgradeType type, int step) {
    const bool staff = type == UpgradeItem::UpgradeType::cashier || type == UpgradeItem::UpgradeType::trainer;
    long long paid = 0;
    for (int s = staff ? 0 : GlobalVariables::kMinLevel; s < step; ++s)
        paid += static_cast<long long>(UpgradeItem::priceOf(type, s));
    return paid;
}

SavedSlots readSave(const std::string& path) {
    SavedSlots slots;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return slots;
    }
    sqlite3_busy_timeout(db, 1000);
    sqlite3_stmt* query = nullptr;
    size_t count = 0;
    if (sqlite3_prepare_v2(db, "SELECT key, value FROM slots", -1, &query, nullptr) == SQLITE_OK) {
        while (sqlite3_step(query) == SQLITE_ROW) {
            const std::string key = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
            if (findSaveSlot(key)) ++count;
            const std::string value = reinterpret_cast<const char*>(sqlite3_column_text(query, 1));
            if (key == "cashAmount") {
                slots.cash = std::stoi(value);
                slots.earned += slots.cash;
            } else if (key.ends_with("Spent")) {
                for (const auto& n : app::StateDump::Json::parse(value)) slots.earned += n.get<int>();
            } else if (const auto type = upgradeSavedAs(key)) {
                const auto saved = app::StateDump::Json::parse(value);
                slots.earned +=
                    paidForUpgrade(*type, saved.is_boolean() ? saved.get<bool>() : saved.get<int>());
            }
        }
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    slots.complete = count == kSaveSlots.size();
    return slots;
}

/// Seconds until the save manager's next autosave.
float autosaveCountdown() {
    const SaveManager* saves = SaveManager::instance.get();
    const host::FieldInfo* counter =
        saves && saves->typeInfo() ? saves->typeInfo()->field("counter") : nullptr;
    return counter ? counter->write(*saves).get<float>() : 0;
}

/// Checks the save on disk at every autosave of a game played in this process: complete, never
/// negative, and earned (cash plus all paid out) never shrinking nor passing what was collected.
class AutosaveWatch {
public:
    explicit AutosaveWatch(AutopilotGym& gym) : gym_(gym) {}
    /// Call before each frame: looks at the save if the frame before wrote one.
    void beforeFrame() {
        const float countdown = autosaveCountdown();
        if (countdown > lastCountdown_) check();
        lastCountdown_ = countdown;
    }
    int autosaves() const { return autosaves_; }

private:
    AutopilotGym& gym_;
    float lastCountdown_ = std::numeric_limits<float>::infinity();
    long long lastEarned_ = 0;
    int autosaves_ = 0;

    void check() {
        ++autosaves_;
        // The store writes on a thread of its own: the autosave is in the file once it has finished.
        gym_.host().saveStore().flush();
        const SavedSlots saved = readSave(gym_.savePath());
        const app::Report::Ledger& ledger = gym_.report().ledger;
        const double at = gym_.host().time();
        EXPECT_TRUE(saved.complete) << at;
        EXPECT_GE(saved.cash, 0) << at;
        EXPECT_GE(saved.earned, lastEarned_) << at;
        EXPECT_LE(saved.earned, ledger.start + ledger.takings + ledger.banknotes) << at;
        lastEarned_ = saved.earned;
    }
};

TEST(Soak, LongPlayKeepsTheLedgerTheSceneAndTheMemoryFlat) {
    const double seconds = soakSeconds();
    AutopilotGym gym;
    // The ledger is checked after every frame; the save on disk is checked at every autosave.
    AutosaveWatch watch(gym);
    gym.playUntil(seconds, [&watch] {
        watch.beforeFrame();
        return false;
    });
    // An autosave comes every interval and the frame that notices it is due.
    EXPECT_GE(watch.autosaves(),
              static_cast<int>(seconds / (SaveManager::kAutosaveInterval + AutopilotGym::kFrame)) - 1);
    const app::Report& report = gym.report();
    ASSERT_FALSE(report.ledgerBreak) << "at " << report.ledgerBreak->time << " s the wallet held "
                                     << report.ledgerBreak->cash << ", the ledger "
                                     << report.ledgerBreak->expected;
    EXPECT_EQ(GlobalVariables::instance->cashAmount, report.ledger.expected());
    EXPECT_LE(report.ledger.expected(), INT_MAX);
    EXPECT_TRUE(gym.autopilot().boughtTheGym());

    // The gym grows with every station and every hire (more customers come, trainers and the
    // cashier join): it has settled after the last of them.
    double grown = 0;
    for (const auto& p : report.purchases)
        if (p.kind != "upgrade" || p.row == "cashier" || p.row == "trainer") grown = std::max(grown, p.time);
    const double settled = std::max(seconds * kSettledShare, grown), late = seconds * kLateShare;
    ASSERT_LT(settled, late) << "the gym grew until " << grown << " s, too late in a soak of " << seconds
                             << " s to compare";
    // Its busiest in the quarter of the run after it settled (cut short where the last quarter begins).
    const double baselineEnd = std::min(settled + seconds * kSettledShare, late);
    size_t earlyNodes = 0, lateNodes = 0;
    long settledKiB = 0, lastKiB = 0;
    for (const auto& s : report.samples) {
        EXPECT_GE(s.cash, 0) << s.time;
        if (s.time < settled) continue;
        if (!settledKiB) settledKiB = s.rssKiB;
        lastKiB = s.rssKiB;
        if (s.time < baselineEnd) earlyNodes = std::max(earlyNodes, s.nodes);
        if (s.time >= late) lateNodes = std::max(lateNodes, s.nodes);
    }
    EXPECT_LE(static_cast<double>(lateNodes), earlyNodes * kNodeGrowth);
    EXPECT_LE(lastKiB - settledKiB, kMemoryGrowthKiB);
    std::cout << "soak: " << seconds << " s of game, " << report.customersServed
              << " customers served, nodes at most " << earlyNodes << " once settled and " << lateNodes
              << " in the last quarter, resident " << settledKiB << " KiB settled, " << lastKiB
              << " KiB at the end; ledger " << report.ledger.start << " + " << report.ledger.takings
              << " takings + " << report.ledger.banknotes << " banknotes - " << report.ledger.spent
              << " spent = " << report.ledger.expected() << '\n';
}

/// Game time a fresh gym may take the autopilot to the last upgrade, whatever the soak's length;
/// it needs about six hours with seed 1.
constexpr double kWholeGameDeadline = 12 * 3600;

TEST(Soak, AFreshGymIsPlayedToTheLastUpgrade) {
    AutopilotGym gym;
    AutosaveWatch watch(gym);
    gym.playUntil(kWholeGameDeadline, [&] {
        watch.beforeFrame();
        return gym.autopilot().boughtEverything();
    });
    const app::Report& report = gym.report();
    ASSERT_TRUE(gym.autopilot().boughtEverything()) << "after " << gym.host().time() << " s";
    ASSERT_TRUE(report.boughtEverythingAt);
    EXPECT_FALSE(report.ledgerBreak);
    EXPECT_EQ(GlobalVariables::instance->cashAmount, report.ledger.expected());

    // Every step of every row once, each at the price the row showed.
    std::map<std::string, int> steps;
    double guidanceDone = 0;
    for (const auto& f : report.flags)
        if (f.name == "firstPickUp") guidanceDone = f.time;
    for (const auto& p : report.purchases) {
        if (p.kind != "upgrade") continue;
        const bool staff = p.row == "cashier" || p.row == "trainer";
        EXPECT_EQ(++steps[p.row], p.level - (staff ? 0 : GlobalVariables::kMinLevel)) << p.row;
    }
    EXPECT_EQ(steps["cashier"], 1);
    EXPECT_EQ(steps["trainer"], UpgradeItem::kMaxTrainers);
    for (const char* row :
         {"playerWalkSpeed", "playerMaxPlates", "playerPickUpTime", "trainerWalkSpeed", "trainerMaxPlates"})
        EXPECT_EQ(steps[row], GlobalVariables::kMaxLevel - GlobalVariables::kMinLevel) << row;
    double gymBought = 0;
    for (const auto& p : report.purchases)
        if (p.kind != "upgrade") gymBought = p.time;
    std::cout << "whole game: guidance done at " << guidanceDone << " s, the gym bought at " << gymBought
              << " s, the last upgrade at " << *report.boughtEverythingAt << " s; " << report.customersServed
              << " customers served, idle " << report.idleSeconds << " s, " << watch.autosaves()
              << " autosaves checked\n";
}

/// Starts the game on `save` under the autopilot for far longer than it will be allowed to run.
pid_t startAutopilot(const std::string& save, int seed) {
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string seedText = std::to_string(seed);
        // What the game prints is not part of the check.
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execl(PLATEHOUSE_BINARY, PLATEHOUSE_BINARY, "--headless", "--autopilot", "--save", save.c_str(),
              "--seconds", "1000000", "--seed", seedText.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

}  // namespace

TEST(Soak, AGameKilledAtAnyMomentRestartsFromItsLastAutosave) {
    TempDir dir;
    const std::string save = dir.file("save.db");
    std::mt19937 random(kKillSeed);
    std::uniform_int_distribution<int> moment(kEarliestKillMs, kLatestKillMs);
    long long lastEarned = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        const pid_t pid = startAutopilot(save, kill + 1);
        ASSERT_GT(pid, 0);
        // The first save is written ten game seconds in; a busy machine may take a while to get there.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(kFirstSaveSeconds);
        while (!readSave(save).complete && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
        // The last autosave known to be written before the kill.
        const SavedSlots before = readSave(save);
        ::kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status))
            << "kill " << kill << " (seed " << kKillSeed << "): the game ended early";

        const SavedSlots after = readSave(save);
        ASSERT_TRUE(after.complete) << "kill " << kill << " (seed " << kKillSeed << ")";
        EXPECT_GE(after.earned, before.earned) << "kill " << kill << ": an older save than the last autosave";
        EXPECT_GE(after.earned, lastEarned) << "kill " << kill << ": progress lost across restarts";
        lastEarned = after.earned;

        // The game itself loads it whole: no slot missing, nothing moved aside as corrupt.
        const ChildResult check =
            runPlatehouse({"--headless", "--save", save, "--seconds", "0.1", "--state-json"});
        ASSERT_EQ(check.status, 0) << check.err;
        const auto state = app::StateDump::Json::parse(check.out);
        EXPECT_EQ(state["registry"]["cashAmount"], after.cash) << "kill " << kill;
        EXPECT_EQ(check.err.find("corrupt"), std::string::npos) << check.err;
    }
}
