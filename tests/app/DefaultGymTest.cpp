// Scripted rounds on the default gym: the machines the guidance has not opened yet take no cash, the
// plate storage loads the barbell, an unlocked machine takes the plates, the first customer is
// served, and the upgrade station of the second stage hires a trainer who fills a machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/TypeRegistration.h"
#include "app/record/Report.h"
#include "app/run/Runner.h"
#include "app/run/StateDump.h"
#include "characters/Customer.h"
#include "host/files/SceneFile.h"
#include "player/PlayerController.h"
#include "stations/Equipment.h"
#include "stations/UpgradeItem.h"
#include "stations/VendingMachine.h"
#include "support/AutopilotGym.h"
#include "support/Helpers.h"
#include "support/TempDir.h"

namespace {

using Json = app::StateDump::Json;

/// Plays the script `name` from the test data on a fresh default gym for `seconds`, as the game
/// binary would; the labelled dumps in the order they were printed.
std::vector<Json> playDefaultGym(const char* name, const char* seconds) {
    Customer::customerNumber = 0;  // as when the game starts
    const std::string script = std::string(PLATEHOUSE_TEST_DATA) + "/" + name;
    const char* argv[] = {"platehouse", "--headless", "--fresh",     "--seconds",
                          seconds,      "--script",   script.c_str()};
    std::ostringstream out, err;
    EXPECT_EQ(app::App::main(7, argv, out, err), 0) << err.str();
    std::vector<Json> dumps;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        Json j = Json::parse(line);
        if (j.contains("label")) dumps.push_back(std::move(j));
    }
    return dumps;
}

/// The dumps by label.
std::map<std::string, Json> byLabel(const std::vector<Json>& dumps) {
    std::map<std::string, Json> out;
    for (const Json& d : dumps) out[d["label"]] = d;
    return out;
}

/// Cash the wandering script starts with.
constexpr int kStartingCash = 2000;

TEST(DefaultGym, ScriptedFirstRoundLoadsFillsAndPaysNothingBeforeTheGuidanceAllows) {
    const std::string script = std::string(PLATEHOUSE_TEST_DATA) + "/gym_first_round.jsonl";
    const char* argv[] = {"platehouse", "--headless",   "--fresh",  "--seconds",
                          "30",         "--state-json", "--script", script.c_str()};
    std::ostringstream out, err;
    ASSERT_EQ(app::App::main(8, argv, out, err), 0) << err.str();

    std::map<std::string, Json> dumps;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        const Json j = Json::parse(line);
        if (j.contains("label")) dumps[j["label"]] = j;
    }
    ASSERT_EQ(dumps.size(), 3u) << out.str();

    const Json& locked = dumps["onLockedMachine"];
    const Json& pullUp = locked["equipments"][2];
    EXPECT_EQ(pullUp["node"], "PullUpBar");
    EXPECT_EQ(pullUp["unlocked"], false);
    EXPECT_EQ(pullUp["spentAmount"], 0);
    EXPECT_EQ(locked["registry"]["cashAmount"], 500);
    EXPECT_EQ(locked["player"]["isMoving"], false);  // standing still on it, and still nothing paid

    const Json& loaded = dumps["loaded"];
    EXPECT_EQ(loaded["player"]["pickedPlatesAmount"], 4);
    EXPECT_EQ(loaded["registry"]["firstFill"], true);
    EXPECT_NE(std::find(loaded["log"].begin(), loaded["log"].end(), "debug: capacity Full"),
              loaded["log"].end());

    const Json& filled = dumps["filled"];
    const Json& squat = filled["equipments"][1];
    EXPECT_EQ(squat["node"], "SquatRack");
    EXPECT_EQ(squat["amountAcquired"], 4);
    EXPECT_EQ(squat["equipmentReady"], true);
    EXPECT_EQ(filled["player"]["pickedPlatesAmount"], 0);
    EXPECT_EQ(filled["registry"]["cashAmount"], 500);
}

// Five minutes of wandering: random stick pushes and walks to every station of the first area.
// Whatever the order, the books must balance: every unit of cash that left the wallet sits in a
// station's paid amount, and what came in came in whole banknotes and drinks; no station is paid
// past its price, and no machine holds more plates than it has slots.
TEST(DefaultGym, WanderingKeepsTheBooksBalanced) {
    const std::string script = std::string(PLATEHOUSE_TEST_DATA) + "/gym_wander.jsonl";
    const char* argv[] = {"platehouse", "--headless",   "--fresh",  "--seconds",
                          "300",        "--state-json", "--script", script.c_str()};
    std::ostringstream out, err;
    ASSERT_EQ(app::App::main(8, argv, out, err), 0) << err.str();
    const std::string text = out.str();
    const Json state = Json::parse(text.substr(text.rfind('\n', text.size() - 2) + 1));

    int paid = 0;
    for (const Json& machine : state["equipments"]) {
        EXPECT_LE(machine["spentAmount"].get<int>(), machine["unlockPrice"].get<int>()) << machine["node"];
        EXPECT_LE(machine["amountAcquired"].get<int>(), machine["amountNeeded"].get<int>())
            << machine["node"];
        paid += machine["spentAmount"].get<int>();
    }
    for (const Json& zone : state["areaUnlockers"]) {
        EXPECT_LE(zone["spentAmount"].get<int>(), zone["unlockPrice"].get<int>()) << zone["node"];
        paid += zone["spentAmount"].get<int>();
    }
    for (const Json& machine : state["vendingMachines"]) {
        EXPECT_LE(machine["spentAmount"].get<int>(), machine["unlockPrice"].get<int>()) << machine["node"];
        paid += machine["spentAmount"].get<int>();
    }
    EXPECT_GT(paid, 0);  // the walk does buy things
    const int earned = state["registry"]["cashAmount"].get<int>() + paid - kStartingCash;
    EXPECT_GE(earned, 0);
    EXPECT_EQ(earned % state["registry"]["cashValue"].get<int>(), 0) << earned;
    EXPECT_EQ(state["registry"]["equipmentSpent"].size(), state["equipments"].size());
    EXPECT_LE(state["player"]["pickedPlatesAmount"].get<int>(),
              state["registry"]["playerMaxPlates"].get<int>());
}

// The loop on its own from a fresh save: the player waits in the serve zone while the first
// customer comes in, trains, queues, is served and pays; then it collects the takings, and the
// first drink has revealed the plate storage.
TEST(DefaultGym, TheFirstCustomerIsServedAndThePlayerCollectsItsDrink) {
    app::registerAllComponents();
    Customer::customerNumber = 0;  // as when the game starts
    host::Host host;               // an empty save store in memory
    host::loadSceneFile(host, host.options().assetsDir + "/scenes/gym.json");
    const app::GameTypes types;
    std::ostringstream out;
    app::Runner runner(host, types, out);
    app::Script script = app::Script::load(std::string(PLATEHOUSE_TEST_DATA) + "/gym_first_customer.jsonl");
    script.check(app::ComponentLookup(host.scene(), types));
    runner.play(std::move(script));
    runner.run(30, false);

    std::map<std::string, Json> dumps;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        const Json j = Json::parse(line);
        dumps[j["label"]] = j;
    }
    ASSERT_EQ(dumps.size(), 4u) << out.str();

    const Json& spawned = dumps["spawned"];
    ASSERT_EQ(spawned["customers"].size(), 1u) << "the machine that starts filled calls one within 2 s";
    EXPECT_EQ(spawned["customers"][0]["trainingDuration"], 6);

    const Json& training = dumps["training"];
    EXPECT_EQ(training["customers"][0]["currentState"], "Training");
    EXPECT_EQ(training["customers"][0]["currentEquipment"], "@Gym/Areas/Area1/ShoulderPress");

    const Json& served = dumps["served"];
    EXPECT_TRUE(served["customers"].empty()) << "it drank, paid and walked out";
    EXPECT_EQ(served["vendingMachines"][0]["currentQuee"], 0);
    EXPECT_EQ(served["registry"]["firstVendingServed"], true);
    EXPECT_EQ(served["registry"]["barbellStorage"], true);
    // The serve zone lies in the machine's own volume: the player standing there took the drink's
    // pay as it came in.
    EXPECT_EQ(served["vendingMachines"][0]["collectedCash"], 0);
    EXPECT_EQ(served["registry"]["cashAmount"], 10);

    const Json& collected = dumps["collected"];
    EXPECT_EQ(collected["registry"]["cashAmount"], 10);
    EXPECT_EQ(collected["vendingMachines"][0]["collectedCash"], 0);
    EXPECT_TRUE(host.scene().findPath("Gym/BarbellStorage")->activeSelf()) << "the storage shows";
}

TEST(DefaultGym, SecondStageUpgradeStationHiresATrainerWhoFillsAMachine) {
    auto dumps = byLabel(playDefaultGym("gym_hire_trainer.jsonl", "25"));
    ASSERT_EQ(dumps.size(), 3u);

    const Json& menu = dumps["menu"];
    EXPECT_EQ(menu["upgradeMenuOpen"], true);
    ASSERT_EQ(menu["upgrades"].size(), 7u);
    const Json& trainerRow = menu["upgrades"][4];
    EXPECT_EQ(trainerRow["upgradeType"], "trainer");
    EXPECT_EQ(trainerRow["priceLabel"], "$250");
    EXPECT_EQ(trainerRow["interactable"], true);

    const Json& hired = dumps["hired"];
    EXPECT_EQ(hired["registry"]["trainer"], 1);
    EXPECT_EQ(hired["registry"]["cashAmount"], 50);
    EXPECT_EQ(hired["upgrades"][4]["priceLabel"], "$500");
    EXPECT_EQ(hired["upgrades"][4]["interactable"], false);
    ASSERT_EQ(hired["trainers"].size(), 1u);
    EXPECT_EQ(hired["trainers"][0]["idlePos"], Json::parse("[-8.5, 0.0, 2.0]"));

    // The second tap found the button disabled: one trainer, who filled the empty squat rack.
    const Json& hauled = dumps["hauled"];
    EXPECT_EQ(hauled["trainers"].size(), 1u);
    EXPECT_EQ(hauled["registry"]["cashAmount"], 50);
    const Json& squat = hauled["equipments"][1];
    EXPECT_EQ(squat["node"], "SquatRack");
    EXPECT_EQ(squat["amountAcquired"], 4);
    EXPECT_EQ(squat["equipmentReserved"], true) << "and it called a customer";
    EXPECT_EQ(hauled["player"]["pickedPlatesAmount"], 0) << "the player never went near the storage";
}

// One run from a fresh save, played with the stick, walks and taps only, as a player would: serve
// the first drink, load two plates, fill a machine, buy the locked machine with cash earned in
// play, enter the upgrade station; then, with more earned cash, hire a trainer who fills a machine.
// A dump every second through the guidance shows each flag turn true in the order of its stages,
// the camera on the goal that step names and the arrow where it names.
TEST(DefaultGym, OneRunPlaysTheWholeGuidanceAndHiresATrainerWithEarnedCash) {
    const std::string file = std::string(PLATEHOUSE_TEST_DATA) + "/gym_whole_guidance.jsonl";
    std::ifstream script(file);
    for (std::string line; std::getline(script, line);) {
        const Json event = Json::parse(line);
        for (const auto& [key, value] : event.items())
            EXPECT_TRUE(key == "at" || key == "stick" || key == "walkTo" || key == "tap" || key == "dump")
                << line;
    }

    const std::vector<Json> dumps = playDefaultGym("gym_whole_guidance.jsonl", "447");
    std::vector<Json> timeline;  // the guidance, one dump a second
    for (const Json& d : dumps)
        if (d["label"] != "beforeHire" && d["time"].get<double>() < 100) timeline.push_back(d);
    ASSERT_GT(timeline.size(), 90u);
    auto firstWith = [&](const char* flag) {
        for (size_t i = 0; i < timeline.size(); ++i)
            if (timeline[i]["registry"][flag] == true) return i;
        return timeline.size();
    };
    // A turned station's children land a float's rounding off their round coordinates.
    auto samePoint = [](const Json& a, const Json& b) {
        for (size_t i = 0; i < 3; ++i)
            if (std::abs(a[i].get<double>() - b[i].get<double>()) > 1e-4) return false;
        return true;
    };
    auto arrowHiddenBetween = [&](size_t from, size_t to) {
        for (size_t i = from; i < to && i < timeline.size(); ++i)
            if (timeline[i]["arrowShown"] == false) return true;
        return false;
    };

    struct Step {
        const char* flag;
        const char* cameraOn;  // null: the step moves no camera
        Json arrowAt;          // null: the step hides the arrow
    };
    const Step steps[] = {
        {"firstVendingServed", "@Gym/VendingMachine",
         Json::parse("[-3.0, 0.05, -3.0]")},                                         // at its serve zone
        {"barbellStorage", "@Gym/BarbellStorage", Json::parse("[-6.0, 0.0, 2.5]")},  // 1.5 in front
        {"firstFill", "@Gym/Areas/Area1/SquatRack", Json::parse("[4.0, 0.0, 3.0]")},
        {"firstUnlock", "@Gym/UnlockHint", Json::parse("[-1.0, 0.0, 4.4]")},
        {"progress1", "@Gym/UpgradeMachine", Json::parse("[-6.0, 0.0, 0.0]")},  // at the upgrade station
        {"firstPickUp", nullptr, nullptr},
    };
    size_t previous = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.flag);
        const size_t at = firstWith(step.flag);
        ASSERT_LT(at, timeline.size()) << "never set";
        EXPECT_GT(at, previous) << "set out of order";
        previous = at;
        if (!step.cameraOn) {
            EXPECT_EQ(timeline[at]["arrowShown"], false);
            continue;
        }
        EXPECT_EQ(timeline[at]["cameraFollows"], step.cameraOn);
        // The arrow gets there within two seconds (some steps wait one second first).
        bool pointed = false;
        for (size_t i = at; i <= at + 2 && i < timeline.size(); ++i)
            pointed |=
                timeline[i]["arrowShown"] == true && samePoint(timeline[i]["arrowPointsAt"], step.arrowAt);
        EXPECT_TRUE(pointed);
    }
    // Reaching the serve zone and the storage hid the arrow before the next step moved it.
    EXPECT_TRUE(arrowHiddenBetween(firstWith("firstVendingServed") + 1, firstWith("barbellStorage")));
    EXPECT_TRUE(arrowHiddenBetween(firstWith("barbellStorage") + 2, firstWith("firstFill")));
    const Json& bought = timeline[firstWith("progress1")];
    EXPECT_EQ(bought["equipments"][2]["node"], "PullUpBar");
    EXPECT_EQ(bought["equipments"][2]["unlocked"], true);

    // The trainer is bought with what the gym earned, and hauls a load into a machine on its own.
    const std::map<std::string, Json> labelled = byLabel(dumps);
    ASSERT_TRUE(labelled.contains("beforeHire"));
    const Json& before = labelled.at("beforeHire");
    EXPECT_GE(before["registry"]["cashAmount"].get<int>(), 250);
    EXPECT_EQ(before["upgradeMenuOpen"], true);
    EXPECT_EQ(before["upgrades"][4]["interactable"], true);
    bool delivered = false;
    for (const Json& d : dumps) {
        if (d["time"].get<double>() <= before["time"].get<double>()) continue;
        EXPECT_EQ(d["registry"]["trainer"], 1);
        ASSERT_EQ(d["trainers"].size(), 1u);
        const Json& trainer = d["trainers"][0];
        if (!trainer["currentEquipment"].is_string() || trainer["pickedPlatesAmount"] != 0) continue;
        for (const Json& machine : d["equipments"])
            if (trainer["currentEquipment"].get<std::string>().ends_with("/" +
                                                                         machine["node"].get<std::string>()))
                delivered |= machine["equipmentReady"] == true && machine["trainerGoingToFill"] == false;
    }
    EXPECT_TRUE(delivered) << "an empty-handed trainer beside the machine it filled";
}

/// How much more a scene may hold at its busiest in one stretch of a settled gym than in another.
constexpr double kCustomersComeAndGo = 1.05;

/// Cash lying on the machines' banknote piles.
long long cashOnPiles() {
    long long sum = 0;
    for (int cash : GlobalVariables::instance->equipmentCash) sum += cash;
    return sum;
}

// A bought gym with the cashier and both trainers, and a player who does nothing for two hours:
// once the machines' banknote piles show all the notes they may, the scene stops growing, while
// the cash on the piles keeps growing; a walk over the piles pays every unit of it.
TEST(DefaultGym, TwoIdleHoursLeaveTheSceneFlatAndAWalkOverThePilesPaysAllTheyEarned) {
    AutopilotGym gym(1, [](GlobalVariables& g) {
        AutopilotGym::bought(0)(g);
        g.cashier = true;
        g.trainer = UpgradeItem::kMaxTrainers;
    });
    host::Host& host = gym.host();
    size_t settledNodes = 0, lateNodes = 0;
    long long afterTwentyMinutes = 0;
    for (int minute = 1; minute <= 120; ++minute) {
        test_support::runFor(host, 60);
        if (minute == 20) afterTwentyMinutes = cashOnPiles();
        const size_t nodes = app::Report::nodeCount(host.scene());
        size_t& peak = minute <= 60 ? settledNodes : lateNodes;
        if (minute >= 30) peak = std::max(peak, nodes);
    }
    // Customers come and go; the piles stay as they are.
    EXPECT_LE(static_cast<double>(lateNodes), kCustomersComeAndGo * static_cast<double>(settledNodes))
        << "the second hour holds no more nodes than the half hour before";

    // The walk: onto every money spot of every machine.
    const long long onPiles = cashOnPiles();
    const int before = GlobalVariables::instance->cashAmount;
    host::SceneNode& player = PlayerController::instance->node();
    for (const auto& machine : GlobalVariables::instance->equipments)
        for (const host::SceneNode* spot : machine->moneyPositions->children()) {
            player.setPosition(spot->position() + host::vec3(0, 1, 0));
            test_support::runFor(host, 0.1);
        }
    test_support::runFor(host, 1);
    const long long paid = GlobalVariables::instance->cashAmount - before;
    EXPECT_GE(paid, onPiles) << "every note that lay on a pile was paid";
    // Customers who finished meanwhile may have laid a few more, picked up or not.
    const long long laidDuringTheWalk = paid + cashOnPiles() - onPiles;
    EXPECT_LE(laidDuringTheWalk, 10 * GlobalVariables::instance->cashValue);
    EXPECT_NEAR(static_cast<double>(paid) / afterTwentyMinutes, 6, 1) << "the piles kept all of two hours";
}

/// Money waiting in the default gym: a little on the shoulder press's pile, more on the squat
/// rack's than its pile shows notes for, and two drinks' takings in the main vending machine.
void leaveMoneyWaiting(host::Host& host) {
    for (int drop = 0; drop < 3; ++drop)
        test_support::componentAt<Equipment>(host, "Gym/Areas/Area1/ShoulderPress").GenerateMoney();
    for (int drop = 0; drop < 20; ++drop)
        test_support::componentAt<Equipment>(host, "Gym/Areas/Area1/SquatRack").GenerateMoney();
    for (int drink = 0; drink < 2; ++drink)
        test_support::componentAt<VendingMachine>(host, "Gym/VendingMachine").GenerateMoney();
}

/// The cash a walk over those two piles and into the vending machine brings in.
int walkOverTheMoney(host::Host& host) {
    const int before = GlobalVariables::instance->cashAmount;
    host::SceneNode& player = PlayerController::instance->node();
    for (const char* machine : {"Gym/Areas/Area1/ShoulderPress", "Gym/Areas/Area1/SquatRack"})
        for (const host::SceneNode* spot :
             test_support::componentAt<Equipment>(host, machine).moneyPositions->children()) {
            player.setPosition(spot->position() + host::vec3(0, 1, 0));
            test_support::runFor(host, 0.1);
        }
    const VendingMachine& vending = test_support::componentAt<VendingMachine>(host, "Gym/VendingMachine");
    player.setPosition(vending.node().position() + host::vec3(0, 1, 0));
    test_support::runFor(host, 1);
    return GlobalVariables::instance->cashAmount - before;
}

// Banknotes on the piles and takings in a vending machine are money earned: quitting leaves them
// where they were, and the next start pays them as the same walk would have without the restart.
TEST(DefaultGym, MoneyLeftOnThePilesAndInAVendingMachineIsThereAfterARestart) {
    app::registerAllComponents();
    TempDir dir;
    host::HostOptions options;
    options.assetsDir = PLATEHOUSE_ASSETS_DIR;
    const std::string gym = options.assetsDir + "/scenes/gym.json";
    auto start = [&](host::Host& host) {
        Customer::customerNumber = 0;
        host::loadSceneFile(host, gym);
        host.tick(test_support::kFrame);
    };
    options.savePath = dir.file("played-on.db");
    int withoutARestart = 0;
    {
        host::Host host(options);
        start(host);
        leaveMoneyWaiting(host);
        withoutARestart = walkOverTheMoney(host);
        EXPECT_EQ(withoutARestart, 25 * GlobalVariables::instance->cashValue);
    }

    options.savePath = dir.file("restarted.db");
    {
        host::Host host(options);
        start(host);
        leaveMoneyWaiting(host);
        host.quit();
    }
    host::Host host(options);
    start(host);
    const Equipment& squat = test_support::componentAt<Equipment>(host, "Gym/Areas/Area1/SquatRack");
    EXPECT_EQ(squat.moneyContainer->childCount(),
              Equipment::kNotesPerSpot * squat.moneyPositions->childCount())
        << "a full pile shows again";
    const VendingMachine& vending = test_support::componentAt<VendingMachine>(host, "Gym/VendingMachine");
    EXPECT_EQ(vending.collectedCash, 2 * GlobalVariables::instance->cashValue);
    EXPECT_EQ(vending.cashSpot, 2) << "with a banknote visual per drink";
    EXPECT_EQ(walkOverTheMoney(host), withoutARestart);
}

}  // namespace
