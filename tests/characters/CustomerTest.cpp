// A customer's visit: the walk to a ready machine, training with its body shapes and gadget, the
// queue, the drink, the pay and the way out; and the visits that end early.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "characters/Customer.h"
#include "characters/VisitScene.h"
#include "host/devices/Material.h"

namespace {

using namespace visit_test;
using State = Customer::State;

bool fired(const Customer& c, const std::string& trigger) {
    const auto& t = c.anim->triggers();
    return std::find(t.begin(), t.end(), trigger) != t.end();
}

/// The one customer of the scene, once the bench has called it and it has begun its visit.
Customer& firstCustomer(VisitWorld& w) {
    EXPECT_TRUE(w.runUntil([&] { return !w.customers().empty(); }, Equipment::kMaxCustomerDelay + kFrame));
    w.host.tick(kFrame);
    return *w.customers().front();
}

TEST(CustomerTest, AVisitFromTheFullMachineToTheDrinkAndOut) {
    VisitWorld w;
    Customer& c = firstCustomer(w);
    const host::Ref<Customer> alive(&c);
    Equipment& bench = w.bench();
    EXPECT_TRUE(bench.equipmentReserved);
    EXPECT_EQ(c.currentEquipment, &bench);
    EXPECT_EQ(c.trainingDuration, Customer::kShortTrainingDuration);
    EXPECT_EQ(c.endPos, w.host.navigation().nearestPoint(w.node("Spawner/Door").position(), 1));
    const float startShape =
        c.skinnedMeshRenderer->getBlendShapeWeight(c.fat ? Customer::kFatShape : Customer::kSkinnyShape);
    EXPECT_EQ(startShape, Customer::kFullShape);
    EXPECT_TRUE(fired(c, "Walk"));

    // At the machine: on its seat, facing its way, off the crowd, holding the painted gadget.
    ASSERT_TRUE(w.runUntil([&] { return c.currentState == State::Training; }, 10));
    const double trainingFrom = w.host.time();
    const host::SceneNode& seat = w.node("Bench/Seat");
    EXPECT_TRUE(test_support::Near(c.node().position(), seat.position()));
    EXPECT_TRUE(test_support::Near(c.node().rotation(), seat.rotation()));
    EXPECT_FALSE(c.agent->enabled());
    // The arrival frame already counts towards the training.
    EXPECT_FLOAT_EQ(c.timeLeft, c.trainingDuration - static_cast<float>(kFrame));
    EXPECT_TRUE(fired(c, "Idle"));
    EXPECT_TRUE(fired(c, "BenchPress"));
    EXPECT_EQ(bench.anim->triggers().back(), "BenchPress");
    // The gadget is the one named after the machine's kind.
    const auto pec =
        std::find_if(c.gadgets.begin(), c.gadgets.end(), [](const auto& g) { return g->name() == "Pec"; });
    ASSERT_NE(pec, c.gadgets.end());
    host::SceneNode& gadget = **pec;
    EXPECT_TRUE(gadget.activeSelf());
    for (size_t i = 0; i < bench.acquiredPlates.size(); ++i)
        EXPECT_EQ(gadget.child(i)->getComponent<host::Renderer>()->color,
                  bench.acquiredPlates[i]->getComponent<host::Renderer>()->color);

    // Half-way the shapes are on their way; at the end the body is all muscle.
    w.run(c.trainingDuration / 2);
    const float halfMuscle = c.skinnedMeshRenderer->getBlendShapeWeight(Customer::kMuscularShape);
    EXPECT_GT(halfMuscle, 0);
    EXPECT_LT(halfMuscle, Customer::kFullShape);
    ASSERT_TRUE(w.runUntil([&] { return c.currentState != State::Training; }, c.trainingDuration));
    EXPECT_NEAR(w.host.time() - trainingFrom, c.trainingDuration, kFrame + 1e-6);
    w.host.tick(kFrame);
    EXPECT_EQ(c.skinnedMeshRenderer->getBlendShapeWeight(Customer::kMuscularShape), Customer::kFullShape);
    EXPECT_EQ(c.skinnedMeshRenderer->getBlendShapeWeight(Customer::kFatShape), 0);
    EXPECT_EQ(c.skinnedMeshRenderer->getBlendShapeWeight(Customer::kSkinnyShape), 0);
    EXPECT_FALSE(gadget.activeSelf());
    EXPECT_TRUE(c.agent->enabled());
    EXPECT_FALSE(bench.equipmentReserved);
    EXPECT_FALSE(bench.equipmentReady);
    EXPECT_EQ(w.node("Bench/Money").childCount(), 1u) << "the freed machine dropped a banknote";
    EXPECT_EQ(c.currentState, State::GoingToVending);
    EXPECT_EQ(c.currentVendingMachine, &w.drinks());
    EXPECT_EQ(c.target, w.node("Drinks/Queue").child(0));
    EXPECT_EQ(c.anim->triggers().back(), "WalkMuscular");

    // In the queue it waits for the player.
    ASSERT_TRUE(w.runUntil([&] { return c.currentState == State::InVendingQuee; }, 10));
    EXPECT_TRUE(w.registry().firstVendingServed);
    w.run(1);
    EXPECT_EQ(c.currentState, State::InVendingQuee);

    w.stepInto("Serve");
    ASSERT_TRUE(w.runUntil([&] { return c.currentState == State::Drinking; }, 1));
    EXPECT_TRUE(c.bottle->activeSelf());
    EXPECT_EQ(w.sounds("sfxVitaminBar"), 1);
    ASSERT_TRUE(
        w.runUntil([&] { return c.currentState == State::Leaving; }, Customer::kDrinkingDuration + kFrame));
    EXPECT_FALSE(c.bottle->activeSelf());
    EXPECT_EQ(w.drinks().collectedCash, w.registry().cashValue);
    EXPECT_TRUE(w.node("Drinks/Cash/N0").activeSelf());
    EXPECT_TRUE(w.registry().barbellStorage) << "the first drink reveals the plate storage";

    const host::vec3 spawnPoint = c.endPos;
    host::vec3 lastSeen = c.node().position();
    ASSERT_TRUE(w.runUntil(
        [&] {
            if (alive) lastSeen = alive->node().position();
            return !alive;
        },
        20));
    EXPECT_LT(glm::distance(lastSeen, spawnPoint), NavWalker::kArrivalDistance);
}

TEST(CustomerTest, TheFirstTwoCustomersOfARunTrainSixSecondsTheRestTwelve) {
    host::Json scene = visitScene();
    componentEntry(scene, "Bench", "Equipment")["equipmentStartsReady"] = false;
    VisitWorld w(scene);
    w.host.tick(kFrame);
    for (float expected : {Customer::kShortTrainingDuration, Customer::kShortTrainingDuration,
                           Customer::kTrainingDuration, Customer::kTrainingDuration}) {
        w.spawner().SpawnCustomer();
        w.host.tick(kFrame);
        EXPECT_EQ(w.customers().back()->trainingDuration, expected) << Customer::customerNumber;
    }
}

// Without a ready machine the customer leaves at once; standing at its spawn point it has
// arrived already, but the watch is off for the first 0.1 seconds of its walk.
TEST(CustomerTest, ACustomerWithNoReadyMachineLeavesAndIsNeverArrivedWithinATenthOfASecond) {
    host::Json scene = visitScene();
    componentEntry(scene, "Bench", "Equipment")["equipmentStartsReady"] = false;
    VisitWorld w(scene);
    w.host.tick(kFrame);
    w.spawner().SpawnCustomer();
    const host::Ref<Customer> c(w.customers().front());
    w.host.tick(kFrame);
    const double begunAt = w.host.time();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->currentState, State::Leaving);
    EXPECT_EQ(w.logged("customer found no ready machine and leaves"), 1);
    while (w.host.time() < begunAt + NavWalker::kRearmDelay - 1e-6) {
        w.host.tick(kFrame);
        ASSERT_TRUE(c && !c->node().pendingDestroy()) << "arrived " << w.host.time() - begunAt << " s after";
    }
    w.run(3 * kFrame);
    EXPECT_FALSE(c);
}

TEST(CustomerTest, WithEveryQueueFullATrainedCustomerGoesStraightOut) {
    VisitWorld w;
    Customer& c = firstCustomer(w);
    const host::Ref<Customer> alive(&c);
    ASSERT_TRUE(w.runUntil([&] { return c.currentState == State::Training; }, 10));
    w.drinks().hasFreeSpot = false;  // the priced machine is still locked
    ASSERT_TRUE(w.runUntil([&] { return c.currentState != State::Training; }, c.trainingDuration + 1));
    EXPECT_EQ(c.currentState, State::Leaving);
    EXPECT_FALSE(c.currentVendingMachine);
    EXPECT_TRUE(w.runUntil([&] { return !alive; }, 20));
    EXPECT_EQ(w.drinks().currentQuee, 0);
}

// After three skinny customers in a row the next one is fat whatever it draws.
TEST(CustomerTest, AForcedFatBodyIsFatAndFadesWhileTraining) {
    VisitWorld w;
    Customer::lastFat = false;
    Customer::lastSame = 2;  // two skinny customers after the first of the run: fat is forced
    Customer& c = firstCustomer(w);
    w.host.tick(kFrame);
    EXPECT_TRUE(c.fat);
    EXPECT_TRUE(Customer::lastFat);
    EXPECT_EQ(c.skinnedMeshRenderer->getBlendShapeWeight(Customer::kFatShape), Customer::kFullShape);
    EXPECT_EQ(c.skinnedMeshRenderer->getBlendShapeWeight(Customer::kSkinnyShape), 0);
    ASSERT_TRUE(w.runUntil([&] { return c.currentState == State::Training; }, 10));
    w.run(c.trainingDuration / 2);
    const float fatLeft = c.skinnedMeshRenderer->getBlendShapeWeight(Customer::kFatShape);
    EXPECT_GT(fatLeft, 0);
    EXPECT_LT(fatLeft, Customer::kFullShape);
    EXPECT_EQ(c.skinnedMeshRenderer->getBlendShapeWeight(Customer::kSkinnyShape), 0);
}

}  // namespace
