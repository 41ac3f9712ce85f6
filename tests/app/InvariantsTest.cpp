// What must hold after every frame: a played gym holds together, and a queue or a registry list
// that came apart is named.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "app/ComponentLookup.h"
#include "app/GameTypes.h"
#include "app/input/Script.h"
#include "app/run/Invariants.h"
#include "app/run/Runner.h"
#include "characters/Customer.h"
#include "core/GlobalVariables.h"
#include "core/SaveManager.h"
#include "host/files/SceneFile.h"
#include "stations/VendingMachine.h"
#include "support/Helpers.h"

namespace {

bool names(const std::vector<std::string>& problems, const std::string& part) {
    return std::any_of(problems.begin(), problems.end(),
                       [&](const std::string& p) { return p.find(part) != std::string::npos; });
}

TEST(Invariants, APlayedGymHoldsTogetherAndWhatCameApartIsNamed) {
    host::Host host;  // an empty save store in memory
    host::loadSceneFile(host, host.options().assetsDir + "/scenes/gym.json");
    Customer::customerNumber = 0;  // as when the game starts
    const app::GameTypes types;
    std::ostringstream out;
    app::Runner runner(host, types, out);
    app::Script script = app::Script::load(std::string(PLATEHOUSE_TEST_DATA) + "/gym_first_customer.jsonl");
    script.check(app::ComponentLookup(host.scene(), types));
    runner.play(std::move(script));
    // The machine that starts filled calls one customer within 2 s.
    runner.run(3, false);
    EXPECT_EQ(app::validateGame(host), std::vector<std::string>{});

    GlobalVariables& registry = *GlobalVariables::instance;
    registry.equipmentSpent.resize(registry.equipments.size() + SaveManager::kSpareEntries + 1);
    EXPECT_TRUE(names(app::validateGame(host), "registry: equipmentSpent holds"));
    registry.equipmentSpent.resize(registry.equipments.size());

    VendingMachine& vending = *host.scene().findAll<VendingMachine>().front();
    const std::vector<Customer*> customers = host.scene().findAll<Customer>();
    ASSERT_FALSE(customers.empty()) << "the first customer came";
    vending.customers.assign(2, host::Ref<Customer>(customers.front()));
    vending.currentQuee = 1;
    const std::vector<std::string> problems = app::validateGame(host);
    EXPECT_TRUE(names(problems, "2 customers at their slots for 1 reservations"));
    EXPECT_TRUE(names(problems, "a customer is queued twice"));
    vending.customers.clear();
    vending.currentQuee = 0;
}

}  // namespace
