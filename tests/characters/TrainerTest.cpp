// Hired trainers: where they spawn, the loading rhythm at the storage, handing plates over until a
// machine is full, and what they do when the player got there first, when their load runs out,
// and when there is no storage yet.
#include <gtest/gtest.h>

#include <string>

#include "stations/ShopScene.h"

namespace {

using namespace station_test;
using State = Trainer::State;

/// Frames of a quarter second: the loading timer adds exactly 0.25 each frame.
constexpr double kQuarter = 0.25;

/// The shop gym without customers: a machine stays as the trainers and the player leave it.
host::Json quietScene() {
    host::Json scene = shopScene();
    nodeEntry(scene, "Spawner")["components"] = host::Json::array();
    return scene;
}

/// A gym with `hired` trainers from the start; the storage shows.
struct TrainerWorld : ShopWorld {
    explicit TrainerWorld(int hired, const host::Json& scene = quietScene()) : ShopWorld(scene) {
        registry().barbellStorage = true;
        registry().trainer = hired;
        host.tick(kFrame);
    }
    Trainer& trainer(size_t i = 0) { return *trainers().at(i); }
    /// Runs quarter-second frames until `done` holds; false if it never does within `seconds`.
    template <class F>
    bool runUntil(F done, double seconds = 60) {
        for (double t = 0; t < seconds; t += kQuarter) {
            if (done()) return true;
            host.tick(kQuarter);
        }
        return done();
    }
};

TEST(TrainerTest, SpawnsAtItsOwnSpawnPointAndHeadsForNearTheStorage) {
    TrainerWorld w(2);
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        Trainer& t = w.trainer(k);
        const host::vec3 point = w.node("Trainers").child(k)->position();
        EXPECT_EQ(t.idlePos, point);
        EXPECT_EQ(t.currentState, State::GoingToStorage);
        // The storage point lies within one unit to either side and up to one unit before it.
        const host::vec3 storage = w.node("Storage").position();
        const host::vec3 goal = t.agent->destination();
        EXPECT_GE(goal.x, storage.x - 1);
        EXPECT_LE(goal.x, storage.x + 1);
        EXPECT_GE(goal.z, storage.z - 1);
        EXPECT_LE(goal.z, storage.z);
    }
    EXPECT_EQ(w.get<TrainerSpawner>("Trainers").count, 2);
}

TEST(TrainerTest, LoadsOnePlatePerIntervalFillsAMachineAndLoadsAgainOnArrival) {
    TrainerWorld w(1);
    Trainer& t = w.trainer();
    Equipment& bench = w.bench();
    ASSERT_TRUE(w.runUntil([&] { return t.currentState == State::ReachedStorage; }));

    // The arrival frame starts the timer; the frame that finds a full second loads, adding no time.
    std::vector<int> loadedAt;
    for (int frame = 1; t.pickedPlatesAmount() < 4 && frame <= 40; ++frame) {
        const int before = t.pickedPlatesAmount();
        w.host.tick(kQuarter);
        if (t.pickedPlatesAmount() > before) loadedAt.push_back(frame);
    }
    EXPECT_EQ(loadedAt, (std::vector<int>{4, 9, 14, 19}));
    EXPECT_EQ(t.currentState, State::SearchingForEquipment);
    EXPECT_EQ(t.timeSpent, 1) << "the timer is left full when the load is";

    // The only unlocked machine that lacks plates is the Bench.
    ASSERT_TRUE(w.runUntil([&] { return t.currentState == State::GoingToEquipment; }));
    EXPECT_EQ(t.currentEquipment.get(), &bench);
    EXPECT_TRUE(bench.trainerGoingToFill);
    ASSERT_TRUE(w.runUntil([&] { return bench.equipmentReady; }));
    EXPECT_EQ(bench.amountAcquired, 4);
    EXPECT_EQ(t.pickedPlatesAmount(), 0);
    EXPECT_EQ(w.sounds("givingStuff"), 0) << "a trainer fills a machine silently";

    // Empty-handed, it clears its mark and walks back; the full timer loads in the arrival frame.
    ASSERT_TRUE(w.runUntil([&] { return t.currentState == State::GoingToStorage; }));
    EXPECT_FALSE(bench.trainerGoingToFill);
    ASSERT_TRUE(w.runUntil([&] { return t.currentState == State::ReachedStorage; }));
    EXPECT_EQ(t.pickedPlatesAmount(), 1);
}

TEST(TrainerTest, LastSlotFilledSendsTheRestOfTheLoadOnToSearch) {
    TrainerWorld w(1);
    Trainer& t = w.trainer();
    Equipment& bench = w.bench();
    w.loadPlates(3);
    w.stepInto("Bench");
    w.run(0.1, kStep);
    w.stepOut();
    ASSERT_EQ(bench.amountAcquired, 3);

    ASSERT_TRUE(w.runUntil([&] { return t.currentState == State::ReachedEquipment; }));
    ASSERT_TRUE(w.runUntil([&] { return bench.equipmentReady; }));
    EXPECT_EQ(t.pickedPlatesAmount(), 3);
    w.host.tick(kFrame);
    EXPECT_EQ(t.currentState, State::SearchingForEquipment);
    EXPECT_FALSE(bench.trainerGoingToFill);
    // Nothing else lacks plates, and three of four is no full load: back to the storage.
    ASSERT_TRUE(w.runUntil([&] { return t.currentState == State::GoingToStorage; }, 5));
    EXPECT_EQ(t.pickedPlatesAmount(), 3);
}

TEST(TrainerTest, MachineFilledByThePlayerMeanwhileIsLeftWithItsMarkCleared) {
    TrainerWorld w(1);
    Trainer& t = w.trainer();
    Equipment& bench = w.bench();
    ASSERT_TRUE(w.runUntil([&] { return t.currentState == State::GoingToEquipment; }));
    w.loadPlates(4);
    w.stepInto("Bench");
    w.run(0.1, kStep);
    w.stepOut();
    ASSERT_TRUE(bench.equipmentReady);

    ASSERT_TRUE(w.runUntil([&] { return t.currentState == State::ReachedEquipment; }));
    w.host.tick(kQuarter);
    w.host.tick(kQuarter);
    EXPECT_FALSE(bench.trainerGoingToFill);
    EXPECT_EQ(t.pickedPlatesAmount(), 4) << "it keeps its whole load";
    EXPECT_EQ(bench.acquiredPlates.size(), 4u);
    EXPECT_EQ(t.currentState, State::SearchingForEquipment);
}

TEST(TrainerTest, LoadSmallerThanTheMachineNeedsFreesTheMachineAndTopsUp) {
    host::Json scene = quietScene();
    // A Bench of six slots, for a trainer carrying four.
    for (host::Json& child : nodeEntry(scene, "Bench")["children"])
        if (child["name"] == "Slots")
            for (const char* slot : {"S4", "S5"}) child["children"].push_back({{"name", slot}});
    TrainerWorld w(1, scene);
    Trainer& t = w.trainer();
    Equipment& bench = w.bench();
    ASSERT_TRUE(w.runUntil([&] { return t.currentState == State::ReachedEquipment; }));
    ASSERT_TRUE(w.runUntil([&] { return t.currentState != State::ReachedEquipment; }));

    EXPECT_EQ(bench.amountAcquired, 4) << "only plates really handed over count";
    EXPECT_EQ(bench.acquiredPlates.size(), 4u);
    EXPECT_FALSE(bench.equipmentReady);
    EXPECT_FALSE(bench.trainerGoingToFill) << "free for another trainer to finish";
    EXPECT_EQ(t.currentState, State::GoingToStorage);
    // It comes back with a new load and finishes the machine.
    ASSERT_TRUE(w.runUntil([&] { return bench.equipmentReady; }));
    EXPECT_EQ(bench.amountAcquired, 6);
}

TEST(TrainerTest, WithoutAStorageItWaitsAtItsIdlePointUntilOneShows) {
    ShopWorld w;
    w.registry().trainer = 1;  // hired, but the storage is not revealed yet
    w.host.tick(kFrame);
    Trainer& t = *w.trainers().at(0);
    w.run(2, kQuarter);
    EXPECT_EQ(t.currentState, State::Idle);
    EXPECT_EQ(t.node().position(), t.idlePos);
    EXPECT_EQ(w.logged("Trainer: no plate storage is active; the trainer waits at its idle point"), 1);

    w.registry().barbellStorage = true;
    w.get<UnlockManager>("Progress").RefreshProgressMachines();
    w.host.tick(kQuarter);
    EXPECT_EQ(t.currentState, State::GoingToStorage);
}

TEST(TrainerTest, SpeedFollowsTheUpgradeAndRunsAboveThree) {
    TrainerWorld w(1);
    Trainer& t = w.trainer();
    host::Animator& anim = *t.anim;
    EXPECT_EQ(t.agent->speed, 2);
    EXPECT_EQ(anim.getFloat("speed"), 0);
    anim.setFloat("speed", -1);  // "speed" is only written when the agent's speed changes
    w.host.tick(kFrame);
    EXPECT_EQ(anim.getFloat("speed"), -1);
    EXPECT_TRUE(anim.getBool("isWalking"));

    struct Case {
        int level;
        float agentSpeed;
        float animation;
    };
    for (const Case c : {Case{3, 3, 0}, Case{4, 4, 2}}) {
        SCOPED_TRACE(c.level);
        w.registry().trainerWalkSpeedLevel = c.level;
        w.registry().RefreshVariables();
        w.host.tick(kFrame);
        EXPECT_EQ(t.agent->speed, c.agentSpeed);
        EXPECT_EQ(anim.getFloat("speed"), c.animation);
    }
}

}  // namespace
