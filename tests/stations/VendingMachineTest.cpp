// The drinks vending machine: buying a priced one, the queue's reservations and advance, serving
// from the zone or by the cashier, the takings and their banknote visuals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "characters/VisitScene.h"
#include "guidance/ArrowIndicator.h"
#include "host/devices/Haptics.h"
#include "host/save/SaveStore.h"
#include "stations/VendingMachine.h"

namespace {

using namespace visit_test;
using State = Customer::State;

/// The visit scene without the bench's own customer, begun.
host::Json quietScene() {
    host::Json scene = visitScene();
    componentEntry(scene, "Bench", "Equipment")["equipmentStartsReady"] = false;
    return scene;
}

// Slots follow the child order under the queue node, with child 0 at the front, so an index here
// matches a place in the queue.
host::SceneNode* slot(VisitWorld& w, int i) {
    return w.node("Drinks/Queue").child(i);
}

/// `customer` chooses `machine`, as its visit would after training.
void reserve(VendingMachine& machine, Customer& customer) {
    customer.currentVendingMachine = &machine;
    machine.ReserveForCustomer(customer);
}

TEST(VendingMachineTest, APricedMachineIsPaidOneUnitPerStepAndOpensAtItsPrice) {
    VisitWorld w(quietScene());
    w.registry().cashAmount = 10;
    w.host.tick(kFrame);
    VendingMachine& priced = w.priced();
    const host::UIText& label = w.get<host::UIText>("Priced/Sign/Price");
    EXPECT_FALSE(priced.unlocked);
    EXPECT_EQ(label.text, "3$");
    EXPECT_TRUE(w.node("Priced/Sign").activeSelf());
    EXPECT_FALSE(w.node("Priced/Model").activeSelf());

    w.stepInto("Priced");
    std::vector<std::string> labels;
    for (int step = 0; step < 3; ++step) {
        priced.onBodyStay(w.player().node());
        labels.push_back(label.text);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"2$", "1$", "0$"}));
    EXPECT_TRUE(priced.unlocked);
    EXPECT_FALSE(w.node("Priced/Sign").activeSelf());
    EXPECT_TRUE(w.node("Priced/Model").activeSelf());
    // Beside the machine, on its spot of the floor, standing at its own height.
    const host::vec3 avatar = w.player().node().position(), spot = w.node("Priced/Counter").position();
    EXPECT_EQ(host::vec2(avatar.x, avatar.z), host::vec2(spot.x, spot.z));
    EXPECT_EQ(avatar.y, 1);
    EXPECT_EQ(w.registry().vendingMachinesSpent[1], 3);
    priced.onBodyStay(w.player().node());
    EXPECT_EQ(w.registry().cashAmount, 7) << "paid off: it takes nothing more";
}

TEST(VendingMachineTest, WhatItTakesAndWhatItRefuses) {
    struct Case {
        const char* what;
        const char* machine;
        int storedSpent;
        int cash;
        bool moving;
        int cashAfter;
        bool unlockedAtBegin;
    };
    // Each row changes one thing from the first, where a still player with 5 in cash pays 1 and
    // keeps 4. With 3 already stored, the amount paid equals the price, so that machine begins
    // open and the 5 stays untouched.
    const Case cases[] = {
        {"a still player pays one unit", "Priced", 0, 5, false, 4, false},
        {"a moving player pays nothing", "Priced", 0, 5, true, 5, false},
        {"an empty wallet pays nothing", "Priced", 0, 0, false, 0, false},
        {"a machine already paid off at begin is open and takes nothing", "Priced", 3, 5, false, 5, true},
        {"the cashier-system machine has no price", "Drinks", 0, 5, false, 5, true},
        // It could never be saved as bought, so it must not take the player's cash.
        {"a machine the registry does not list takes nothing", "Loose", 0, 5, false, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VisitWorld w(quietScene());
        w.registry().cashAmount = c.cash;
        // This must be written before the tick, since the machine decides at begin whether it is
        // already paid off.
        w.registry().vendingMachinesSpent[1] = c.storedSpent;  // as a loaded save would have it
        w.host.tick(kFrame);
        VendingMachine& machine = w.get<VendingMachine>(c.machine);
        EXPECT_EQ(machine.unlocked, c.unlockedAtBegin);
        // The flag is set after the tick and right before the call, with no frame in between, so
        // the handler sees the value the case asks for.
        w.player().isMoving = c.moving;
        machine.onBodyStay(w.player().node());
        EXPECT_EQ(w.registry().cashAmount, c.cashAfter);
    }
}

TEST(VendingMachineTest, TheLoaderNamesAnUnlistedMachine) {
    VisitWorld w(quietScene());
    w.host.tick(kFrame);
    bool named = false;
    // The log may hold other lines, so the search looks for a warning that mentions the node's
    // name and does not depend on the rest of its wording.
    for (const host::LogLine& line : w.host.log().lines())
        named =
            named || (line.level == host::LogLevel::Warning && line.text.find("Loose") != std::string::npos);
    EXPECT_TRUE(named);
}

TEST(VendingMachineTest, ReservationsTakeTheSlotsInTurnAndTheQueueMovesUpWhenADrinkEnds) {
    VisitWorld w(quietScene());
    w.host.tick(kFrame);
    VendingMachine& drinks = w.drinks();
    std::vector<Customer*> queue;
    for (int i = 0; i < 3; ++i) {
        queue.push_back(&w.standIn(slot(w, 2)->position() + host::vec3(3, 0, i), "Q" + std::to_string(i)));
        reserve(drinks, *queue.back());
        EXPECT_EQ(queue.back()->target, slot(w, i));
        // The agent is sent to the navigable point nearest the slot, which may differ from the
        // slot's own position, so the expected value comes from the same query.
        EXPECT_EQ(queue.back()->agent->destination(),
                  w.host.navigation().nearestPoint(slot(w, i)->position(), 1));
        // The count follows reservations and not arrivals: it reaches 3 here although nobody has
        // joined the queue yet.
        EXPECT_EQ(drinks.currentQuee, i + 1);
        EXPECT_EQ(drinks.hasFreeSpot, i < 2) << "the third reservation fills the queue";
    }
    for (Customer* c : queue) drinks.AddCustomer(*c);

    drinks.ServeCustomer();
    // Serving clears canServe until the drink ends. That is what turns the second call below into
    // a no-op, leaving the next customer waiting in its place.
    EXPECT_FALSE(drinks.canServe);
    EXPECT_EQ(queue[0]->currentState, State::Drinking);
    drinks.ServeCustomer();
    EXPECT_EQ(queue[1]->currentState, State::GoingToEquipment) << "one drink at a time";

    w.run(Customer::kDrinkingDuration + kFrame);
    EXPECT_EQ(queue[0]->currentState, State::Leaving);
    EXPECT_TRUE(drinks.canServe);
    // The end of the drink gives back one reservation and takes the drinker out of the list, so
    // both the count and the list go from 3 to 2 and a slot is free again.
    EXPECT_EQ(drinks.currentQuee, 2);
    EXPECT_TRUE(drinks.hasFreeSpot);
    ASSERT_EQ(drinks.customers.size(), 2u);
    EXPECT_EQ(queue[1]->target, slot(w, 0));
    EXPECT_EQ(queue[2]->target, slot(w, 1));
    EXPECT_TRUE(queue[1]->moving) << "a move up arms the arrival watch at once";

    // Served again, the one now at the front leaves and the last moves to the front; at the
    // front already, it is sent to its slot again.
    drinks.ServeCustomer();
    w.run(Customer::kDrinkingDuration + kFrame);
    // Sending the agent to the origin first makes the next check meaningful. Its target is already
    // slot 0, so a move that skipped customers with an unchanged target would leave the wrong
    // destination in place.
    queue[2]->agent->setDestination(host::vec3(0));
    drinks.MoveCustomers();
    EXPECT_EQ(queue[2]->target, slot(w, 0));
    EXPECT_EQ(queue[2]->agent->destination(), w.host.navigation().nearestPoint(slot(w, 0)->position(), 1));
}

// A reservation's slot is the number of reservations still open, so one still walking keeps its
// slot and the next reservation gets the same one.
TEST(VendingMachineTest, AWalkerKeepsItsSlotAndTheNextReservationSharesIt) {
    VisitWorld w(quietScene());
    w.host.tick(kFrame);
    VendingMachine& drinks = w.drinks();
    Customer& drinker = w.standIn(slot(w, 0)->position(), "Drinker");
    Customer& walker = w.standIn({0, 0, 0}, "Walker");
    reserve(drinks, drinker);
    reserve(drinks, walker);
    // Two places are reserved but one customer has joined, so the list of waiting customers and
    // the reservation count differ from here on.
    drinks.AddCustomer(drinker);  // the walker has not arrived
    drinks.ServeCustomer();
    w.run(Customer::kDrinkingDuration + kFrame);

    // The move up goes through customers that have joined the queue. The walker is not among them,
    // so it keeps slot 1 although the front is now empty.
    EXPECT_EQ(walker.target, slot(w, 1));
    // Two reservations less the finished one leaves 1, and that count is the index handed to the
    // next customer: slot 1, the one the walker is heading for.
    EXPECT_EQ(drinks.currentQuee, 1);
    Customer& next = w.standIn({0, 0, 2}, "Next");
    reserve(drinks, next);
    EXPECT_EQ(next.target, slot(w, 1));
}

// Customers taken out of the scene while they wait or drink free their slots as if they had left:
// the queue count stays true and the counter serves again.
TEST(VendingMachineTest, CustomersRemovedWhileQueuedOrDrinkingGiveUpTheirSlots) {
    VisitWorld w(quietScene());
    w.host.tick(kFrame);
    VendingMachine& drinks = w.drinks();
    std::vector<Customer*> queue;
    for (int i = 0; i < 3; ++i) {
        queue.push_back(&w.standIn(slot(w, i)->position(), "Q" + std::to_string(i)));
        reserve(drinks, *queue.back());
        drinks.AddCustomer(*queue.back());
    }
    drinks.ServeCustomer();
    ASSERT_EQ(queue[0]->currentState, State::Drinking);
    ASSERT_FALSE(drinks.hasFreeSpot);

    // One that waits at the back goes: its slot is free again, the drink goes on.
    w.host.scene().destroy(queue[2]->node());
    w.host.tick(kFrame);
    drinks.ServeCustomer();
    EXPECT_EQ(drinks.currentQuee, 2);
    EXPECT_TRUE(drinks.hasFreeSpot);
    EXPECT_FALSE(drinks.canServe) << "the first customer still drinks";

    // The drinker goes mid-drink: the next customer is served and moves to the front.
    w.host.scene().destroy(queue[0]->node());
    w.host.tick(kFrame);
    drinks.ServeCustomer();
    EXPECT_EQ(drinks.currentQuee, 1);
    EXPECT_EQ(queue[1]->currentState, State::Drinking);
    EXPECT_EQ(queue[1]->target, slot(w, 0));
    ASSERT_EQ(drinks.customers.size(), 1u);

    // Its drink ends as any other: the queue is empty and whole.
    w.run(Customer::kDrinkingDuration + kFrame);
    EXPECT_EQ(drinks.currentQuee, 0);
    EXPECT_TRUE(drinks.canServe);
    EXPECT_TRUE(drinks.customers.empty());
}

TEST(VendingMachineTest, TheServeZoneServesOneAfterAnotherWithSoundUntilTheCashierTakesOver) {
    VisitWorld w(quietScene());
    w.host.tick(kFrame);
    VendingMachine& drinks = w.drinks();
    EXPECT_FALSE(drinks.automatic);
    EXPECT_FALSE(w.node("Drinks/Cashier").activeSelf());
    EXPECT_TRUE(w.node("Drinks/HOLO").activeSelf());
    std::vector<Customer*> queue;
    for (int i = 0; i < 3; ++i) {
        queue.push_back(&w.standIn(slot(w, i)->position(), "Q" + std::to_string(i)));
        reserve(drinks, *queue.back());
        drinks.AddCustomer(*queue.back());
    }
    // The flag is already set once the queue has formed, before the first drink is served.
    EXPECT_TRUE(w.registry().firstVendingServed);
    ArrowIndicator& arrow = w.get<ArrowIndicator>("Indicator");
    // The arrow reacts to the queue on the following frame, so a tick is needed before it is
    // checked.
    w.host.tick(kFrame);
    EXPECT_TRUE(arrow.arrow->activeSelf()) << "the arrow points at the serve zone";
    EXPECT_EQ(arrow.node().position(), w.node("Drinks/HOLO").position());

    w.stepInto("Serve");
    w.host.tick(kFrame);
    EXPECT_FALSE(arrow.arrow->activeSelf()) << "found the zone";
    EXPECT_EQ(w.get<host::ParticleEffect>("Serve/Holo").playCount(), 1);
    EXPECT_EQ(queue[0]->currentState, State::Drinking);
    w.run(Customer::kDrinkingDuration + 2 * kFrame);
    EXPECT_EQ(queue[1]->currentState, State::Drinking) << "the next drink starts while the player stays";
    // Each drink served from the zone gives one sound and one haptic pulse, so two drinks make two
    // of each.
    EXPECT_EQ(w.sounds("sfxVitaminBar"), 2);
    EXPECT_EQ(w.host.haptics().pulses().size(), 2u);

    // The cashier is bought: the last customer is served at once and silently.
    w.stepOut();
    // The player is out of the zone before the second drink ends, so its end frees the machine but
    // starts no third drink.
    w.run(Customer::kDrinkingDuration + 2 * kFrame);
    EXPECT_TRUE(drinks.canServe);
    EXPECT_EQ(drinks.customers.size(), 1u) << "the last one waits for someone to serve it";
    // The registry flag has to come first, because CheckForCashier reads it to switch the machine
    // to automatic and to swap the zone's marker for the cashier. The sound count then stays at 2
    // when the third drink starts.
    w.registry().cashier = true;
    drinks.CheckForCashier();
    drinks.ServeCustomer();
    EXPECT_TRUE(drinks.automatic);
    EXPECT_TRUE(w.node("Drinks/Cashier").activeSelf());
    EXPECT_FALSE(w.node("Drinks/HOLO").activeSelf());
    EXPECT_EQ(queue[2]->currentState, State::Drinking);
    EXPECT_EQ(w.sounds("sfxVitaminBar"), 2);
}

TEST(VendingMachineTest, WithTheCashierBoughtBeforeTheStartTheZoneNoLongerServes) {
    VisitWorld w(quietScene());
    w.registry().cashier = true;  // as a loaded save would have it
    w.host.tick(kFrame);
    VendingMachine& drinks = w.drinks();
    EXPECT_TRUE(drinks.automatic);
    EXPECT_TRUE(w.node("Drinks/Cashier").activeSelf());
    EXPECT_FALSE(w.node("Drinks/HOLO").activeSelf());

    Customer& c = w.standIn(slot(w, 0)->position(), "C");
    reserve(drinks, c);
    // An automatic machine would serve a joining customer at once if it were free. Marking it busy
    // during the join and free afterwards leaves a customer waiting with no drink about to end, so
    // if it were served now, the zone would have done it.
    drinks.canServe = false;  // someone else drinks
    drinks.AddCustomer(c);
    drinks.canServe = true;
    w.stepInto("Serve");
    w.run(0.5);
    EXPECT_EQ(c.currentState, State::GoingToEquipment) << "the zone leaves the serving to the cashier";
}

TEST(VendingMachineTest, TenDrinksOnFourBanknoteVisualsAndTheirCollection) {
    VisitWorld w(quietScene());
    w.host.tick(kFrame);
    VendingMachine& drinks = w.drinks();
    // The takings grow by cashValue with each of the ten calls, but cashSpot counts visible
    // banknotes and stops at the four in the scene. Money beyond the last note must still be
    // counted.
    for (int i = 0; i < 10; ++i) drinks.GenerateMoney();
    EXPECT_EQ(drinks.collectedCash, 10 * w.registry().cashValue);
    EXPECT_EQ(drinks.cashSpot, 4);
    for (host::SceneNode* note : w.node("Drinks/Cash").children()) EXPECT_TRUE(note->activeSelf());

    const int before = w.registry().cashAmount;
    // One contact with the machine's node collects everything at once, unlike the unit-by-unit
    // payment, and it also resets the note count and hides the notes so that the pile can build up
    // again from the first.
    w.player().onBodyStay(drinks.node());
    EXPECT_EQ(w.registry().cashAmount, before + 10 * w.registry().cashValue);
    EXPECT_EQ(drinks.collectedCash, 0);
    EXPECT_EQ(drinks.cashSpot, 0);
    for (host::SceneNode* note : w.node("Drinks/Cash").children()) EXPECT_FALSE(note->activeSelf());
}

// Takings collected are saved as collected: the next start finds nothing waiting in the machine,
// and standing in it pays nothing a second time.
TEST(VendingMachineTest, CollectedTakingsAreSavedSoARestartPaysThemNoMore) {
    host::Json scene = quietScene();
    scene["nodes"].push_back({{"name", "Saves"}, {"components", {{{"type", "SaveManager"}}}}});
    std::vector<host::SaveStore::Row> saved;
    {
        VisitWorld w(scene);
        w.host.tick(kFrame);
        for (int i = 0; i < 3; ++i) w.drinks().GenerateMoney();
        w.player().onBodyStay(w.drinks().node());
        ASSERT_EQ(w.registry().cashAmount, 30);
        w.host.quit();
        saved = w.host.saveStore().rows();
    }
    VisitWorld w(scene);
    w.host.saveStore().restore(saved);
    w.host.tick(kFrame);
    EXPECT_EQ(w.registry().cashAmount, 30);
    EXPECT_EQ(w.drinks().collectedCash, 0);
    EXPECT_EQ(w.drinks().cashSpot, 0) << "no banknote shows";
    w.player().onBodyStay(w.drinks().node());
    EXPECT_EQ(w.registry().cashAmount, 30);
}

}  // namespace
