// The first-run guidance from the revealed plate storage to the upgrade machine: each step's flag,
// camera target and arrow in the order a new game meets them, a restart half-way through, and the
// upgrade machine reached before any machine is bought.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/TypeRegistration.h"
#include "core/SaveManager.h"
#include "host/files/SceneFile.h"
#include "host/save/SaveStore.h"
#include "stations/ShopScene.h"
#include "support/TempDir.h"

namespace {

using namespace station_test;
using test_support::Near;

struct GuidanceWorld : ShopWorld {
    bool arrowShown() { return node("Indicator/Pointer").activeSelf(); }
    host::vec3 arrowAt() { return node("Indicator").position(); }
    const host::SceneNode* cameraTarget() { return virtualCamera().follow.get(); }
    bool shown(std::string_view path) { return node(path).activeSelf(); }
    /// The guidance flags set so far, in chain order.
    std::vector<std::string> flags() {
        const GlobalVariables& g = registry();
        std::vector<std::string> set;
        for (const auto& [name, flag] : {std::pair{"firstFill", g.firstFill},
                                         {"firstUnlock", g.firstUnlock},
                                         {"progress1", g.progress1},
                                         {"firstPickUp", g.firstPickUp}})
            if (flag) set.push_back(name);
        return set;
    }
    /// Walks the avatar into `path`, stands there `seconds`, and walks out again.
    void visit(std::string_view path, double seconds) {
        stepInto(path);
        run(seconds, kStep);
        stepOut();
        host.tick(kStep);
    }
};

TEST(GuidanceChainTest, StepsFromTheStorageToTheUpgradeMachineRunInOrder) {
    GuidanceWorld w;
    w.registry().barbellStorage = true;  // the first drink has been served
    w.registry().cashAmount = 10;
    w.host.tick(kFrame);
    ArrowIndicator::instance->Indicate(&w.node("Storage"));
    w.host.tick(kFrame);
    ASSERT_TRUE(w.arrowShown());

    // Step 4: reaching the storage hides the arrow. Step 5: the second plate moves the guidance on.
    w.stepInto("Storage");
    w.host.tick(kStep);
    EXPECT_FALSE(w.arrowShown());
    w.run(1.5, kStep);
    EXPECT_TRUE(w.flags().empty()) << "one plate does not advance the guidance";
    w.run(1, kStep);
    EXPECT_EQ(w.flags(), (std::vector<std::string>{"firstFill"}));
    EXPECT_EQ(w.cameraTarget(), &w.node("Bench"));
    EXPECT_TRUE(w.arrowShown());
    EXPECT_TRUE(Near(w.arrowAt(), w.node("Bench").position()));
    w.run(2, kStep);  // two more plates: four, the Bench's slots
    w.stepOut();
    w.host.tick(kStep);

    // Step 6: filling a machine opens the buying stage and shows its goal at once.
    EXPECT_FALSE(w.shown("UnlockGoal"));
    w.visit("Bench", 0.1);
    EXPECT_EQ(w.flags(), (std::vector<std::string>{"firstFill", "firstUnlock"}));
    EXPECT_TRUE(w.shown("UnlockGoal"));
    EXPECT_EQ(w.cameraTarget(), &w.node("UnlockGoal"));
    EXPECT_TRUE(Near(w.arrowAt(), w.node("UnlockGoal").position()));

    // Step 7: buying the Rack. The second stage shows one second into the focus, and the arrow
    // points in front of the upgrade machine one second after the purchase.
    w.run(4);  // the camera is back on the player
    w.stepInto("Rack");
    w.run(3 * kStep, kStep);
    EXPECT_EQ(w.flags(), (std::vector<std::string>{"firstFill", "firstUnlock", "progress1"}));
    w.stepOut();
    w.host.tick(kStep);
    EXPECT_EQ(w.cameraTarget(), &w.node("UpgradeMachine"));
    EXPECT_FALSE(w.shown("Stage2"));
    const host::vec3 arrowBefore = w.arrowAt();
    w.run(0.9, kStep);
    EXPECT_FALSE(w.shown("Stage2"));
    EXPECT_EQ(w.arrowAt(), arrowBefore);
    w.run(0.2, kStep);
    EXPECT_TRUE(w.shown("Stage2"));
    EXPECT_TRUE(Near(w.arrowAt(), w.node("UpgradeMachine").position() + host::vec3(0, 0, -1.5f)));
    EXPECT_FALSE(w.shown("UpgradeMachine")) << "the gate node itself stays hidden in play";

    // Step 8: entering the upgrade machine ends the guidance.
    EXPECT_TRUE(w.arrowShown());
    w.stepInto("Shop");
    w.host.tick(kStep);
    EXPECT_EQ(w.flags(), (std::vector<std::string>{"firstFill", "firstUnlock", "progress1", "firstPickUp"}));
    EXPECT_FALSE(w.arrowShown());
}

TEST(GuidanceChainTest, RestartMidFillShowsTheGatesWithoutFocusOrArrowAndCarriesOn) {
    GuidanceWorld w;
    w.registry().barbellStorage = true;
    w.registry().firstFill = true;
    w.run(1);
    EXPECT_TRUE(w.shown("Storage"));
    EXPECT_FALSE(w.shown("UnlockGoal"));
    EXPECT_FALSE(w.shown("Stage2"));
    EXPECT_FALSE(w.arrowShown());
    EXPECT_EQ(w.cameraTarget(), &w.node("Player"));

    // Loading plates again repeats nothing; filling a machine still runs its step.
    w.visit("Storage", 2.5);
    EXPECT_EQ(w.cameraTarget(), &w.node("Player"));
    EXPECT_FALSE(w.arrowShown());
    w.loadPlates(2);
    w.visit("Bench", 0.1);
    EXPECT_TRUE(w.registry().firstUnlock);
    EXPECT_TRUE(w.shown("UnlockGoal"));
    EXPECT_EQ(w.cameraTarget(), &w.node("UnlockGoal"));
    EXPECT_TRUE(w.arrowShown());
}

// The default gym has a machine that starts filled: it is full at every start, and that is no
// filling of the guidance's.
TEST(GuidanceChainTest, OnTheDefaultGymARestartInTheFillStageLeavesTheFillAhead) {
    app::registerAllComponents();
    TempDir dir;
    host::HostOptions options;
    options.assetsDir = PLATEHOUSE_ASSETS_DIR;
    options.savePath = dir.file("save.db");
    const std::string gym = options.assetsDir + "/scenes/gym.json";
    {
        host::Host first(options);
        host::loadSceneFile(first, gym);
        first.tick(kFrame);
        GlobalVariables& g = *GlobalVariables::instance;
        g.firstVendingServed = g.barbellStorage = g.firstFill = true;
        first.quit();
    }
    host::Host second(options);
    host::loadSceneFile(second, gym);
    test_support::runFor(second, 3);
    const GlobalVariables& g = *GlobalVariables::instance;
    const host::SceneNode& player = PlayerController::instance->node();
    const host::SceneNode& unlockGoal = test_support::nodeAt(second, "Gym/UnlockHint");
    auto arrowShown = [] { return ArrowIndicator::instance->arrow->activeSelf(); };
    auto cameraTarget = [] { return CamManager::instance->virtualCamera->follow.get(); };
    EXPECT_TRUE(test_support::componentAt<Equipment>(second, "Gym/Areas/Area1/ShoulderPress").equipmentReady)
        << "the machine that starts filled is full again";
    EXPECT_FALSE(g.firstUnlock);
    EXPECT_FALSE(unlockGoal.activeSelf());
    EXPECT_FALSE(arrowShown());
    EXPECT_EQ(cameraTarget(), &player);

    // Filling the squat rack by hand runs the step, as on a new game.
    Equipment& squat = test_support::componentAt<Equipment>(second, "Gym/Areas/Area1/SquatRack");
    for (int i = 0; i < squat.amountNeeded; ++i) PlayerController::instance->PickUpPlate(player.position());
    test_support::runFor(second, 1);
    PlayerController::instance->node().setPosition(squat.node().position() + host::vec3(0, 1, 0));
    test_support::runFor(second, 0.5);
    EXPECT_TRUE(squat.equipmentReady);
    EXPECT_TRUE(g.firstUnlock);
    EXPECT_TRUE(unlockGoal.activeSelf());
    EXPECT_EQ(cameraTarget(), &unlockGoal);
    EXPECT_TRUE(arrowShown());
}

TEST(GuidanceChainTest, UpgradeMachineReachedBeforeABuyEndsTheGuidanceWithoutTheSecondStage) {
    GuidanceWorld w;
    for (bool GlobalVariables::*flag :
         {&GlobalVariables::barbellStorage, &GlobalVariables::firstFill, &GlobalVariables::firstUnlock})
        w.registry().*flag = true;
    w.registry().cashAmount = 10;
    w.host.tick(kFrame);
    w.visit("Shop", 0.1);
    EXPECT_TRUE(w.registry().firstPickUp);

    w.visit("Rack", 3 * kStep);
    EXPECT_TRUE(w.rack().isUnlocked());
    EXPECT_FALSE(w.registry().progress1);
    w.run(2);
    EXPECT_FALSE(w.shown("Stage2"));
    EXPECT_NE(w.cameraTarget(), &w.node("UpgradeMachine"));
}

TEST(GuidanceChainTest, AHandOverBeforeTheFillStageLeavesTheBuyingStageShut) {
    struct Case {
        const char* stage;
        bool barbellStorage;
    };
    for (const Case& c : {Case{"Serve", false}, Case{"Load", true}}) {
        SCOPED_TRACE(c.stage);
        GuidanceWorld w;
        w.registry().barbellStorage = c.barbellStorage;
        w.host.tick(kFrame);
        w.loadPlates(w.bench().amountNeeded);
        w.visit("Bench", 0.5);
        EXPECT_TRUE(w.bench().equipmentReady) << "the player filled it";
        EXPECT_TRUE(w.flags().empty());
        EXPECT_FALSE(w.shown("UnlockGoal"));
    }
}

/// The default gym on a save that holds `flags` set and `trainers` hired, nothing else.
struct SavedGym {
    TempDir dir;
    host::HostOptions options;
    std::unique_ptr<host::Host> host;

    SavedGym(std::initializer_list<const char*> flags, int trainers) {
        app::registerAllComponents();
        options.assetsDir = PLATEHOUSE_ASSETS_DIR;
        options.savePath = dir.file("save.db");
        host = std::make_unique<host::Host>(options);
        for (const char* flag : flags) host->saveStore().save(flag, true);
        host->saveStore().save("trainer", trainers);
        host::loadSceneFile(*host, options.assetsDir + "/scenes/gym.json");
        host->tick(kFrame);
    }
};

// A trainer hired before the first machine was bought fills machines while the player is away:
// its hand-over is as much a filling of the guidance's as the player's.
TEST(GuidanceChainTest, ATrainersHandOverOpensTheBuyingStage) {
    SavedGym gym({"firstVendingServed", "barbellStorage", "firstFill"}, 1);
    ASSERT_EQ(gym.host->scene().findAll<Trainer>().size(), 1u);
    EXPECT_FALSE(GlobalVariables::instance->firstUnlock);
    test_support::runFor(*gym.host, 300);
    EXPECT_TRUE(GlobalVariables::instance->firstUnlock);
    EXPECT_TRUE(test_support::nodeAt(*gym.host, "Gym/UnlockHint").activeSelf());
}

TEST(GuidanceChainTest, DragToMoveIsShownOnANewGameOnly) {
    struct Case {
        const char* save;
        std::initializer_list<const char*> flags;
        bool hinted;
    };
    const Case cases[] = {
        {"a new game", {}, true},
        {"only the first drink served", {"firstVendingServed"}, false},
        {"the storage revealed", {"firstVendingServed", "barbellStorage"}, false},
    };
    for (const Case& c : cases) {
        SavedGym gym(c.flags, 0);
        test_support::runFor(*gym.host, 1);
        EXPECT_EQ(test_support::nodeAt(*gym.host, "Gym/HUD/MoveHint").activeInHierarchy(), c.hinted)
            << c.save;
    }
}

}  // namespace
