// Scripted rounds on the default gym: the machines the guidance has not opened yet take no cash, the
// plate storage loads the barbell, an unlocked machine takes the plates, the first customer is
// served, and the upgrade station of the second stage hires a trainer who fills a machine.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "app/App.h"
#include "app/Registry.h"
#include "app/Runner.h"
#include "app/StateDump.h"
#include "characters/Customer.h"
#include "host/SceneFile.h"

namespace {

using Json = app::StateDump::Json;

/// Plays the script `name` from the test data on a fresh default gym for `seconds`, as the game
/// binary would; the labelled dumps by label.
std::map<std::string, Json> playDefaultGym(const char* name, const char* seconds) {
    Customer::customerNumber = 0;  // as when the game starts
    const std::string script = std::string(PLATEHOUSE_TEST_DATA) + "/" + name;
    const char* argv[] = {"platehouse", "--headless", "--fresh", "--seconds", seconds, "--script", script.c_str()};
    std::ostringstream out, err;
    EXPECT_EQ(app::App::main(7, argv, out, err), 0) << err.str();
    std::map<std::string, Json> dumps;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        const Json j = Json::parse(line);
        if (j.contains("label")) dumps[j["label"]] = j;
    }
    return dumps;
}

/// Cash the wandering script starts with.
constexpr int kStartingCash = 2000;

TEST(DefaultGym, ScriptedFirstRoundLoadsFillsAndPaysNothingBeforeTheGuidanceAllows) {
    const std::string script = std::string(PLATEHOUSE_TEST_DATA) + "/gym_first_round.jsonl";
    const char* argv[] = {"platehouse", "--headless", "--fresh", "--seconds", "30", "--state-json", "--script",
                          script.c_str()};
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
    EXPECT_NE(std::find(loaded["log"].begin(), loaded["log"].end(), "capacity Full"), loaded["log"].end());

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
    const char* argv[] = {"platehouse", "--headless", "--fresh", "--seconds", "300", "--state-json", "--script",
                          script.c_str()};
    std::ostringstream out, err;
    ASSERT_EQ(app::App::main(8, argv, out, err), 0) << err.str();
    const std::string text = out.str();
    const Json state = Json::parse(text.substr(text.rfind('\n', text.size() - 2) + 1));

    int paid = 0;
    for (const Json& machine : state["equipments"]) {
        EXPECT_LE(machine["spentAmount"].get<int>(), machine["unlockPrice"].get<int>()) << machine["node"];
        EXPECT_LE(machine["amountAcquired"].get<int>(), machine["amountNeeded"].get<int>()) << machine["node"];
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
    EXPECT_LE(state["player"]["pickedPlatesAmount"].get<int>(), state["registry"]["playerMaxPlates"].get<int>());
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
    EXPECT_EQ(served["vendingMachines"][0]["collectedCash"], 10);
    EXPECT_EQ(served["vendingMachines"][0]["currentQuee"], 0);
    EXPECT_EQ(served["registry"]["firstVendingServed"], true);
    EXPECT_EQ(served["registry"]["barbellStorage"], true);
    EXPECT_EQ(served["registry"]["cashAmount"], 0);

    const Json& collected = dumps["collected"];
    EXPECT_EQ(collected["registry"]["cashAmount"], 10);
    EXPECT_EQ(collected["vendingMachines"][0]["collectedCash"], 0);
    EXPECT_TRUE(host.scene().findPath("Gym/BarbellStorage")->activeSelf()) << "the storage shows";
}

TEST(DefaultGym, SecondStageUpgradeStationHiresATrainerWhoFillsAMachine) {
    auto dumps = playDefaultGym("gym_hire_trainer.jsonl", "25");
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

}  // namespace
