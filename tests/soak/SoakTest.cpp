// Long play under the autopilot (ctest label "long", run by ./gym soak and in CI for one game hour):
// the cash ledger holds through every autosave, the scene does not grow, memory stays flat, and a
// game killed at any moment restarts from a complete save no older than the last one it wrote.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "app/ChildRun.h"
#include "app/StateDump.h"
#include "core/GlobalVariables.h"
#include "support/AutopilotGym.h"
#include "support/TempDir.h"

namespace {

/// Game time of the soak unless PLATEHOUSE_SOAK_SECONDS says otherwise: eight hours.
constexpr double kDefaultSoakSeconds = 8 * 3600;
/// Memory and node counts are compared from this share of the run on: the gym is bought by then.
constexpr double kSettledShare = 0.25;
/// Resident memory may grow this much after the gym has settled, KiB (allocator noise).
constexpr long kMemoryGrowthKiB = 4096;
/// The settled scene may hold this many times the nodes it held at its busiest early moment.
constexpr double kNodeGrowth = 1.25;

double soakSeconds() {
    const char* text = std::getenv("PLATEHOUSE_SOAK_SECONDS");
    const double s = text ? std::strtod(text, nullptr) : 0;
    return s > 0 ? s : kDefaultSoakSeconds;
}

TEST(Soak, LongPlayKeepsTheLedgerTheSceneAndTheMemoryFlat) {
    const double seconds = soakSeconds();
    AutopilotGym gym;
    // The ledger is checked after every frame; the save on disk is checked at every autosave.
    gym.playUntil(seconds);
    const app::Report& report = gym.report();
    ASSERT_FALSE(report.ledgerBreak) << "at " << report.ledgerBreak->time << " s the wallet held "
                                     << report.ledgerBreak->cash << ", the ledger "
                                     << report.ledgerBreak->expected;
    EXPECT_EQ(GlobalVariables::instance->cashAmount, report.ledger.expected());
    EXPECT_LE(report.ledger.expected(), INT_MAX);
    EXPECT_TRUE(gym.autopilot().boughtEverything());

    const double settled = seconds * kSettledShare;
    size_t earlyNodes = 0, lateNodes = 0;
    long settledKiB = 0, lastKiB = 0;
    for (const auto& s : report.samples) {
        EXPECT_GE(s.cash, 0) << s.time;
        if (s.time < settled) {
            earlyNodes = std::max(earlyNodes, s.nodes);
        } else {
            lateNodes = std::max(lateNodes, s.nodes);
            if (!settledKiB) settledKiB = s.rssKiB;
            lastKiB = s.rssKiB;
        }
    }
    EXPECT_LE(static_cast<double>(lateNodes), earlyNodes * kNodeGrowth);
    EXPECT_LE(lastKiB - settledKiB, kMemoryGrowthKiB);
    std::cout << "soak: " << seconds << " s of game, " << report.customersServed
              << " customers served, nodes at most " << earlyNodes << " early and " << lateNodes
              << " late, resident " << settledKiB << " KiB settled, " << lastKiB << " KiB at the end; ledger "
              << report.ledger.start << " + " << report.ledger.takings << " takings + "
              << report.ledger.banknotes << " banknotes - " << report.ledger.spent
              << " spent = " << report.ledger.expected() << '\n';
}

/// Values the game keeps in its save.
constexpr int kSavedSlots = 20;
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
    /// Every slot the game writes was there.
    bool complete = false;
    int cash = 0;
    /// Cash plus everything paid into price zones: only ever grows from one autosave to the next.
    long long earned = 0;
};

SavedSlots readSave(const std::string& path) {
    SavedSlots slots;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return slots;
    }
    sqlite3_busy_timeout(db, 1000);
    sqlite3_stmt* query = nullptr;
    int count = 0;
    if (sqlite3_prepare_v2(db, "SELECT key, value FROM slots", -1, &query, nullptr) == SQLITE_OK) {
        while (sqlite3_step(query) == SQLITE_ROW) {
            ++count;
            const std::string key = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
            const std::string value = reinterpret_cast<const char*>(sqlite3_column_text(query, 1));
            if (key == "cashAmount") {
                slots.cash = std::stoi(value);
                slots.earned += slots.cash;
            } else if (key.ends_with("Spent")) {
                for (const auto& n : app::StateDump::Json::parse(value)) slots.earned += n.get<int>();
            }
        }
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    slots.complete = count == kSavedSlots;
    return slots;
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
