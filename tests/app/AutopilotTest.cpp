// The autopilot plays a fresh default gym through the joystick alone: through the whole guidance
// in the order it is meant to be met, and on until everything is bought, the same way for the same
// seed, with the wallet matching every takings, banknote and payment on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/StateDump.h"
#include "core/GlobalVariables.h"
#include "support/AutopilotGym.h"

namespace {

/// Game time the guidance may take the autopilot at most; it needs about a minute.
constexpr double kGuidanceDeadline = 300;
/// Game time buying the whole gym may take at most; it needs about a quarter of an hour.
constexpr double kEverythingDeadline = 3600;

std::vector<std::string> flagOrder(const app::Report& report) {
    std::vector<std::string> order;
    for (const auto& f : report.flags) order.push_back(f.name);
    return order;
}

TEST(Autopilot, PlaysTheGuidanceOfAFreshGymInOrder) {
    AutopilotGym gym;
    gym.playUntil(kGuidanceDeadline,
                  [] { return GlobalVariables::instance && GlobalVariables::instance->firstPickUp; });
    const app::Report& report = gym.report();
    EXPECT_EQ(flagOrder(report),
              (std::vector<std::string>{"firstVendingServed", "barbellStorage", "firstFill", "firstUnlock",
                                        "progress1", "firstPickUp"}));
    EXPECT_TRUE(report.flagsAtStart.empty());
    // Buying the first machine is what opens the second stage.
    ASSERT_FALSE(report.purchases.empty());
    EXPECT_EQ(report.purchases.front().kind, "machine");
    EXPECT_EQ(report.purchases.front().time, report.flags[4].time);
    EXPECT_GE(report.customersServed, 1);
    EXPECT_FALSE(report.ledgerBreak) << "cash " << report.ledgerBreak->cash << " expected "
                                     << report.ledgerBreak->expected;
}

/// The report of a game of `seed` played until everything is bought, with the ledger's state.
struct FullGame {
    std::string json;
    bool boughtEverything = false;
    bool ledgerHolds = false;
    bool walletMatchesLedger = false;
    std::vector<std::string> kinds;
};

FullGame playFullGame(uint64_t seed) {
    AutopilotGym gym(seed);
    gym.playUntil(kEverythingDeadline, [&gym] { return gym.autopilot().boughtEverything(); });
    // The process's memory is the one figure a second game may see differently.
    app::StateDump::Json json = app::StateDump::Json::parse(gym.report().json());
    for (auto& sample : json["cash"]) sample.erase("rssKiB");
    FullGame game{json.dump(1),
                  gym.autopilot().boughtEverything(),
                  !gym.report().ledgerBreak,
                  GlobalVariables::instance->cashAmount == gym.report().ledger.expected(),
                  {}};
    for (const auto& p : gym.report().purchases) game.kinds.push_back(p.kind);
    return game;
}

TEST(Autopilot, BuysEverythingAndTheSameSeedPlaysTheSameGame) {
    const FullGame first = playFullGame(7);
    ASSERT_TRUE(first.boughtEverything);
    EXPECT_TRUE(first.ledgerHolds);
    EXPECT_TRUE(first.walletMatchesLedger);
    for (const char* kind : {"machine", "vendingMachine", "zone"})
        EXPECT_NE(std::find(first.kinds.begin(), first.kinds.end(), kind), first.kinds.end()) << kind;
    EXPECT_EQ(playFullGame(7).json, first.json) << "same seed, same game";
}

TEST(Autopilot, TheCommandLineRunWritesAReportAPersonCanRead) {
    TempDir dir;
    const std::string path = dir.file("report.json");
    const char* argv[] = {"platehouse", "--headless", "--fresh",  "--autopilot",
                          "--seconds",  "120",        "--report", path.c_str()};
    std::ostringstream out, err;
    ASSERT_EQ(app::App::main(8, argv, out, err), 0) << err.str();
    std::ifstream file(path);
    const app::StateDump::Json report = app::StateDump::Json::parse(file);
    EXPECT_EQ(report["flags"][0]["flag"], "firstVendingServed");
    EXPECT_EQ(report["purchases"][0]["kind"], "machine");
    EXPECT_EQ(report["cash"].size(), static_cast<size_t>(120 / app::Report::kSampleInterval) + 1)
        << "one sample at the start, then every 10 s";
    EXPECT_EQ(report["ledger"]["holds"], true);
    EXPECT_GT(report["customersServed"], 0);
    EXPECT_LT(report["idleSeconds"], 120);
}

}  // namespace
