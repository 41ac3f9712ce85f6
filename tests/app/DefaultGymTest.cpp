// A scripted first round on the default gym: the machines the guidance has not opened yet take no
// cash, the plate storage loads the barbell, and an unlocked machine takes the plates.
#include <gtest/gtest.h>

#include <sstream>

#include "app/App.h"
#include "app/StateDump.h"

namespace {

using Json = app::StateDump::Json;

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

}  // namespace
