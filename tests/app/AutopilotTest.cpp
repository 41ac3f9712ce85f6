// The autopilot plays a fresh default gym through the joystick alone: through the whole guidance
// in the order it is meant to be met, and on until the gym is bought, the same way for the same
// seed, with the wallet matching every takings, banknote and payment on the way; and with the gym
// bought and the cash for it, it taps every row of the upgrade menu up to MAX. (Playing a fresh
// gym to the last upgrade takes hours of game time: the soak does it.)
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/input/TapTarget.h"
#include "app/run/StateDump.h"
#include "core/GlobalVariables.h"
#include "player/UIManager.h"
#include "stations/AreaUnlocker.h"
#include "stations/Equipment.h"
#include "stations/UpgradeItem.h"
#include "stations/VendingMachine.h"
#include "support/AutopilotGym.h"

namespace {

/// Game time the guidance may take the autopilot at most; it needs about a minute.
constexpr double kGuidanceDeadline = 300;
/// Game time buying the whole gym may take at most; it needs about a quarter of an hour.
constexpr double kGymDeadline = 3600;
/// Game time a rich player may take to walk to the upgrade machine and buy the whole menu.
constexpr double kShoppingDeadline = 120;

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
    // The gym earns what the player collects and what still waits; each drink pays one cash value.
    const app::Report::Earned& earned = report.earned;
    EXPECT_GE(earned.takings, report.ledger.takings);
    EXPECT_GE(earned.banknotes, report.ledger.banknotes);
    EXPECT_EQ(earned.takings, report.customersServed * GlobalVariables::instance->cashValue);
    EXPECT_EQ(earned.whileIdle + earned.whilePlaying, earned.total());
    ASSERT_TRUE(report.purchases.front().shownAt);
    EXPECT_LE(*report.purchases.front().shownAt, report.purchases.front().time);
}

/// The report of a game of `seed` played until the gym is bought, with the ledger's state.
struct FullGame {
    std::string json;
    bool boughtTheGym = false;
    bool ledgerHolds = false;
    bool walletMatchesLedger = false;
    std::vector<std::string> kinds;
};

FullGame playFullGame(uint64_t seed) {
    AutopilotGym gym(seed);
    gym.playUntil(kGymDeadline, [&gym] { return gym.autopilot().boughtTheGym(); });
    // The process's memory is the one figure a second game may see differently.
    app::StateDump::Json json = app::StateDump::Json::parse(gym.report().json());
    for (auto& sample : json["cash"]) sample.erase("rssKiB");
    FullGame game{json.dump(1),
                  gym.autopilot().boughtTheGym(),
                  !gym.report().ledgerBreak,
                  GlobalVariables::instance->cashAmount == gym.report().ledger.expected(),
                  {}};
    for (const auto& p : gym.report().purchases) game.kinds.push_back(p.kind);
    return game;
}

TEST(Autopilot, BuysTheWholeGymAndTheSameSeedPlaysTheSameGame) {
    const FullGame first = playFullGame(7);
    ASSERT_TRUE(first.boughtTheGym);
    EXPECT_TRUE(first.ledgerHolds);
    EXPECT_TRUE(first.walletMatchesLedger);
    for (const char* kind : {"machine", "vendingMachine", "zone"})
        EXPECT_NE(std::find(first.kinds.begin(), first.kinds.end(), kind), first.kinds.end()) << kind;
    EXPECT_EQ(playFullGame(7).json, first.json) << "same seed, same game";
}

/// Everything the menu sells, from a new game to the last MAX.
int wholeMenuPrice() {
    int total = 0;
    for (size_t t = 0; t < host::EnumNames<UpgradeItem::UpgradeType>::names.size(); ++t) {
        const auto type = static_cast<UpgradeItem::UpgradeType>(t);
        const bool staff =
            type == UpgradeItem::UpgradeType::cashier || type == UpgradeItem::UpgradeType::trainer;
        for (int step = staff ? 0 : GlobalVariables::kMinLevel; UpgradeItem::priceOf(type, step) > 0; ++step)
            total += static_cast<int>(UpgradeItem::priceOf(type, step));
    }
    return total;
}

bool menuOpen() {
    return UIManager::instance && UIManager::instance->upgradeMenu &&
           UIManager::instance->upgradeMenu->activeInHierarchy();
}

TEST(Autopilot, WithTheGymBoughtItTapsEveryUpgradeRowToMaxThenWalksOff) {
    const int spare = 75;
    AutopilotGym gym(1, AutopilotGym::bought(wholeMenuPrice() + spare));
    ASSERT_FALSE(gym.autopilot().boughtEverything());
    gym.playUntil(kShoppingDeadline, [&gym] { return gym.autopilot().boughtEverything() && !menuOpen(); });
    const app::Report& report = gym.report();
    ASSERT_TRUE(gym.autopilot().boughtEverything());
    ASSERT_TRUE(report.boughtEverythingAt);
    EXPECT_FALSE(menuOpen()) << "the autopilot steps off the machine once nothing is left to buy";

    // One tap a step: the cashier, the two trainers, then the levels from the cheapest up.
    std::vector<std::string> rows;
    int lastLevelPrice = 0;
    for (const auto& p : report.purchases) {
        ASSERT_EQ(p.kind, "upgrade") << p.node;
        rows.push_back(p.row);
        if (rows.size() > 3) {
            EXPECT_GE(p.price, lastLevelPrice) << p.row << " level " << p.level;
            lastLevelPrice = p.price;
        }
    }
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 3),
              (std::vector<std::string>{"cashier", "trainer", "trainer"}));
    EXPECT_EQ(rows.size(), 3u + 5u * (GlobalVariables::kMaxLevel - GlobalVariables::kMinLevel));
    EXPECT_EQ(gym.autopilot().taps(), static_cast<int>(rows.size())) << "no tap wasted, none missed";
    EXPECT_EQ(*report.boughtEverythingAt, report.purchases.back().time);

    const GlobalVariables& g = *GlobalVariables::instance;
    EXPECT_EQ(g.cashAmount, spare);
    EXPECT_TRUE(g.cashier);
    EXPECT_EQ(g.trainer, UpgradeItem::kMaxTrainers);
    for (int level : {g.playerWalkSpeedLevel, g.playerMaxPlatesLevel, g.playerPickUpTimeLevel,
                      g.trainerWalkSpeedLevel, g.trainerMaxPlatesLevel})
        EXPECT_EQ(level, GlobalVariables::kMaxLevel);
    EXPECT_EQ(report.ledger.spent, wholeMenuPrice());
    EXPECT_FALSE(report.ledgerBreak);
}

TEST(Autopilot, ATapReachesOnlyAButtonShownUnderIt) {
    AutopilotGym gym(1, AutopilotGym::bought(1000));
    gym.frame();
    host::UIButton* cashier = nullptr;
    for (host::Component* c : gym.host().scene().components())
        if (auto* row = dynamic_cast<UpgradeItem*>(c);
            row && row->upgradeType == UpgradeItem::UpgradeType::cashier)
            cashier = row->itemButton.get();
    ASSERT_TRUE(cashier);
    const app::TapTarget::ScreenRect rect = app::TapTarget::rectOf(*cashier);
    const host::Scene& scene = gym.host().scene();
    EXPECT_EQ(app::TapTarget::tapAt(gym.input(), rect.center), nullptr) << "the menu is hidden";
    UIManager::instance->ShowUpgradeMenu();
    const host::vec2 corner = rect.center + rect.size * 0.5f;
    EXPECT_EQ(app::TapTarget::buttonAt(scene, corner + host::vec2(1, 0)), nullptr) << "just off the button";
    EXPECT_EQ(app::TapTarget::tapAt(gym.input(), corner), cashier);
    EXPECT_TRUE(GlobalVariables::instance->cashier);
}

TEST(Autopilot, ShortOfTheNextRowItBuysNothingLaterInTheMenu) {
    // The cashier costs more than the wallet holds; a level it could pay waits its turn.
    AutopilotGym gym(1, AutopilotGym::bought(300));
    gym.playUntil(20);
    EXPECT_EQ(gym.autopilot().taps(), 0);
    EXPECT_FALSE(GlobalVariables::instance->cashier);
    EXPECT_EQ(GlobalVariables::instance->playerMaxPlatesLevel, GlobalVariables::kMinLevel);
}

TEST(Autopilot, ASaveWithEverythingBoughtIsDoneFromTheFirstFrame) {
    // The zones of a save like this stay hidden and never read their slots.
    AutopilotGym gym(1, [](GlobalVariables& g) {
        AutopilotGym::bought(0)(g);
        g.cashier = true;
        g.trainer = UpgradeItem::kMaxTrainers;
        g.playerWalkSpeedLevel = g.playerMaxPlatesLevel = g.playerPickUpTimeLevel = g.trainerWalkSpeedLevel =
            g.trainerMaxPlatesLevel = GlobalVariables::kMaxLevel;
    });
    gym.frame();
    EXPECT_TRUE(gym.autopilot().boughtEverything());
    ASSERT_TRUE(gym.report().boughtEverythingAt);
    EXPECT_TRUE(gym.report().purchases.empty());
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
