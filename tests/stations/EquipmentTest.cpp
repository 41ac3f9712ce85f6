// The gym machine: plate delivery one per physics step, paying off a locked machine, starting
// filled, the training cycle with its banknotes, the plate colours, the guidance steps, and the
// machines the registry has no slot for.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "host/save/SaveStore.h"
#include "stations/Banknote.h"
#include "stations/Equipment.h"
#include "stations/StationScene.h"
#include "support/TempDir.h"

namespace {

using namespace station_test;

// The slotless test searches the log for this text, so it has to stay the wording that a machine
// logs when it finds no place for itself in the registry.
constexpr const char* kNotFound = "Equipment not found in list";

/// Slots of the Bench, for reading where its plates went.
host::vec3 benchSlot(StationWorld& w, int i) {
    // The child order under Bench/Slots is the slot index, so reordering those nodes in the scene
    // changes where each plate is expected.
    return w.node("Bench/Slots").child(i)->position();
}

// Compares axis by axis with a tolerance of 1e-4, because float positions worked out along
// different paths need not be bit-identical.
void expectNear(host::vec3 a, host::vec3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST(EquipmentTest, AKindOfMachineNobodyAddedIsRefusedWithItsPlace) {
    host::Json scene = stationScene();
    componentEntry(scene, "Bench", "Equipment")["equipmentType"] = "Squatt";
    try {
        // Loading happens in the constructor, so the error has to come before any tick. If nothing
        // is thrown, FAIL() ends the test here instead of letting it pass unnoticed.
        StationWorld w(scene);
        FAIL() << "a misspelt kind of machine loaded";
    } catch (const host::SceneError& e) {
        const std::string message = e.what();
        // The message has to name the field, offer a valid kind and quote the value found, so that
        // a typo in a scene file can be located from the error alone.
        EXPECT_NE(message.find("equipmentType"), std::string::npos) << message;
        EXPECT_NE(message.find("\"Deadlift\""), std::string::npos) << message;
        EXPECT_NE(message.find("found \"Squatt\""), std::string::npos) << message;
    }
}

TEST(EquipmentTest, TakesOnePlatePerPhysicsStepIntoTheSlotsInOrder) {
    StationWorld w;
    w.host.tick(kFrame);
    w.loadPlates(6);
    // Plain `auto` takes a copy, which keeps the original order while the real stack shrinks. With
    // six plates, step 1 expects carried[5], the top one, and step 4 expects carried[2];
    // carried[0] and carried[1] stay with the player.
    const auto carried = w.player().plateStack().plates();
    Equipment& bench = w.bench();

    w.stepInto("Bench");
    for (int step = 1; step <= 4; ++step) {
        w.host.tick(kStep);
        SCOPED_TRACE(step);
        ASSERT_EQ(bench.amountAcquired, step);
        // An ASSERT rather than an EXPECT, because back() below must not be called on an empty
        // list.
        ASSERT_EQ(bench.acquiredPlates.size(), static_cast<size_t>(step));
        // The most recent plate of the stack moves, so the stack empties from the top.
        EXPECT_EQ(bench.acquiredPlates.back(), carried[6 - step]);
        // The sound belongs to filling the machine, not to each plate: it is still at zero after
        // three plates and at one after the fourth.
        EXPECT_EQ(w.sounds("givingStuff"), step == 4 ? 1 : 0);
    }
    // A further second in the zone with plates still in hand shows that the fourth slot is a hard
    // limit: 6 carried minus 4 taken leaves 2.
    w.run(1, kStep);
    EXPECT_EQ(w.player().pickedPlatesAmount(), 2) << "a full machine takes nothing more";
    EXPECT_EQ(w.sounds("givingStuff"), 1);
    EXPECT_TRUE(bench.equipmentReady);
    EXPECT_FALSE(w.node("Bench/Empty").activeSelf());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(bench.acquiredPlates[i]->parent(), &w.node("Bench/Plates"));
        expectNear(bench.acquiredPlates[i]->position(), benchSlot(w, i));
    }
}

TEST(EquipmentTest, WalkingThroughAlsoHandsPlatesOver) {
    StationWorld w;
    w.host.tick(kFrame);
    w.loadPlates(2);
    // The stick is held while the plates go over. Plates need no standing still, unlike payment,
    // which a moving player does not make.
    w.joystick().setAxes(1, 0);
    w.stepInto("Bench");
    w.run(0.1, kStep);
    EXPECT_TRUE(w.player().isMoving);
    EXPECT_EQ(w.bench().amountAcquired, 2);
    EXPECT_TRUE(w.node("Bench/Empty").activeSelf()) << "two of four slots filled";
}

TEST(EquipmentTest, StillPlayerBuysTheLockedMachineOneUnitPerStep) {
    StationWorld w;
    GlobalVariables& registry = w.registry();
    registry.firstUnlock = true;
    // The Rack costs 3, so a wallet of 10 is not what ends the payment: it stops at the price and
    // leaves 7.
    registry.cashAmount = 10;
    w.host.tick(kFrame);
    Equipment& rack = w.rack();
    const host::UIText& label = w.get<host::UIText>("Rack/Price");
    EXPECT_EQ(label.text, "3$");
    EXPECT_FALSE(w.node("Rack/Model").activeSelf());

    w.stepInto("Rack");
    const char* labels[] = {"2$", "1$", "0$"};
    for (int step = 0; step < 3; ++step) {
        w.host.tick(kStep);
        EXPECT_EQ(label.text, labels[step]);
        // Index 1 is the Rack's place in the registry lists and index 0 the Bench's. The slot is
        // checked after each step, so a payment broken off half-way is still recorded.
        EXPECT_EQ(registry.equipmentSpent[1], step + 1) << "every unit goes into the slot at once";
        // The machine opens in the same step that pays the last unit: after steps 0 and 1 it has 1
        // and 2 of 3, and step 2 completes it.
        EXPECT_EQ(rack.isUnlocked(), step == 2);
    }
    EXPECT_EQ(registry.cashAmount, 7);
    EXPECT_TRUE(rack.equipmentUnlocked);
    EXPECT_TRUE(registry.equipmentUnlocks[1]);
    EXPECT_TRUE(w.node("Rack/Model").activeSelf());
    EXPECT_FALSE(w.node("Rack/Price").activeSelf());
    EXPECT_EQ(w.sounds("openMachine"), 1);
    // One pulse for three units paid means the haptic marks the opening and not each payment. The
    // ASSERT guards the index in the next check.
    ASSERT_EQ(w.host.haptics().pulses().size(), 1u);
    EXPECT_EQ(w.host.haptics().pulses()[0], host::HapticType::Success);
    EXPECT_EQ(w.get<host::ParticleEffect>("Rack/Stars").playCount(), 1);

    // For half a second the machine ignores the player, plates and all.
    const double unlockedAt = w.host.time();
    // The player has not left the zone since paying, so the plates could go over at once if there
    // were no pause. The time limit in the loop makes a machine that never takes one fail the
    // check below instead of hanging the test.
    w.loadPlates(2);
    while (rack.amountAcquired == 0 && w.host.time() < unlockedAt + 1) w.host.tick(kStep);
    // The first plate goes over one physics step after the pause has run out, hence the extra
    // kStep. The small tolerance covers the summing of many time steps.
    EXPECT_NEAR(w.host.time() - unlockedAt, Equipment::kSpendPause + kStep, 1e-6);
    EXPECT_EQ(registry.cashAmount, 7);
}

// Each case breaks one condition of payment and keeps the other two, so a failure points to the
// condition that is no longer checked.
TEST(EquipmentTest, NoPaymentWithoutAStillPlayerWithCashAfterTheGuidanceAllowsIt) {
    struct Case {
        const char* name;
        int cash;
        bool firstUnlock;
        bool stickHeld;
    };
    const Case cases[] = {
        {"stick held", 10, true, true},
        {"no cash", 0, true, false},
        {"before the buying stage", 10, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world for each case keeps cash, stage and stick state from leaking into the next
        // one.
        StationWorld w;
        w.registry().cashAmount = c.cash;
        w.registry().firstUnlock = c.firstUnlock;
        w.host.tick(kFrame);
        // The stick decides `isMoving` before the next physics step; the avatar then walks
        // across the trigger volume.
        if (c.stickHeld) {
            w.joystick().setAxes(0, 1);
            w.host.tick(kFrame);
        }
        w.stepInto("Rack");
        w.run(0.2, kStep);
        EXPECT_EQ(w.registry().cashAmount, c.cash);
        // The machine's own count and its registry slot are separate values, so both are checked:
        // a refused payment must change neither of them.
        EXPECT_EQ(w.rack().spentAmount, 0);
        EXPECT_EQ(w.registry().equipmentSpent[1], 0);
        EXPECT_EQ(w.get<host::UIText>("Rack/Price").text, "3$");
        EXPECT_EQ(w.sounds("sfxPurchase"), 0);
    }
}

TEST(EquipmentTest, MachineWithoutARegistrySlotShowsItsFullPriceAndKeepsThePlayersCash) {
    struct Case {
        const char* name;
        bool listed;  // false: missing from `equipments`; true: listed, but the save's value lists end before
                      // it
    };
    for (const Case& c : {Case{"not listed", false}, Case{"short save lists", true}}) {
        SCOPED_TRACE(c.name);
        host::Json scene = stationScene();
        if (!c.listed) componentEntry(scene, "Registry", "GlobalVariables")["equipments"] = {"@Bench"};
        StationWorld w(scene);
        GlobalVariables& registry = w.registry();
        if (c.listed) {
            // Both saved lists are cut to one entry while `equipments` still names two machines,
            // so the Rack's index 1 lies past their end. This is done before the first tick, so
            // the machine already meets the short lists when it begins.
            registry.equipmentUnlocks.pop_back();
            registry.equipmentSpent.pop_back();
        }
        registry.firstUnlock = true;
        registry.cashAmount = 10;
        w.host.tick(kFrame);
        EXPECT_GT(w.logged(kNotFound), 0);
        EXPECT_EQ(w.get<host::UIText>("Rack/Price").text, "3$");
        EXPECT_FALSE(w.rack().isUnlocked());

        w.stepInto("Rack");
        w.run(0.5, kStep);
        // Cash, stage and a still player are all in place, so for half a second the lack of a slot
        // is the one thing that holds the payment back. Cash taken here could not be stored and
        // would be lost on a restart.
        EXPECT_EQ(registry.cashAmount, 10);
        EXPECT_EQ(w.rack().spentAmount, 0);
        // The list must not be grown to make room for the Rack either: it keeps its single entry
        // in both cases.
        EXPECT_EQ(registry.equipmentSpent.size(), 1u);
    }
}

TEST(EquipmentTest, PaidAmountAtOrAboveALoweredPriceUnlocksAtBegin) {
    // The price is 3, so one value meets it exactly and the other exceeds it. A test for equality
    // alone would leave the machine with 5 paid locked for good.
    for (int paid : {3, 5}) {
        SCOPED_TRACE(paid);
        host::Json scene = stationScene();
        // Set to show that a machine opened by its paid amount is not filled as well: the count at
        // the end is 1, from the one plate handed over.
        componentEntry(scene, "Rack", "Equipment")["equipmentStartsReady"] =
            true;  // only for scene-unlocked machines
        StationWorld w(scene);
        // Written before the first tick, because the machine compares the paid amount with its
        // price when it begins.
        w.registry().equipmentSpent[1] = paid;  // saved while the price was higher
        w.registry().cashAmount = 10;
        w.registry().firstUnlock = true;
        w.host.tick(kFrame);
        EXPECT_TRUE(w.rack().isUnlocked());
        EXPECT_TRUE(w.registry().equipmentUnlocks[1]);
        EXPECT_TRUE(w.node("Rack/Model").activeSelf());
        EXPECT_FALSE(w.node("Rack/Price").activeSelf());

        w.loadPlates(1);
        w.stepInto("Rack");
        w.run(0.1, kStep);
        EXPECT_EQ(w.registry().cashAmount, 10) << "nothing more to pay";
        // The run of 0.1 s is shorter than the half-second pause after a purchase in play, so this
        // also shows that opening at the start sets no such pause.
        EXPECT_EQ(w.rack().amountAcquired, 1) << "it takes plates at once";
    }
}

TEST(EquipmentTest, RestartKeepsABoughtMachineOpenAndAPartPaidOneAtItsRemainingPrice) {
    // Both machines locked in the scene: only the save can open one.
    host::Json scene = stationScene();
    componentEntry(scene, "Bench", "Equipment")["equipmentUnlocked"] = false;
    // The save manager is added to this scene so that the registry's values pass through the save
    // file. Both worlds use the same file, and the inner block destroys the first before the
    // second opens it.
    scene["nodes"].push_back({{"name", "Saves"}, {"components", {{{"type", "SaveManager"}}}}});
    TempDir dir;
    host::HostOptions options;
    options.savePath = dir.file("save.db");
    {
        StationWorld first(scene, options);
        first.registry().firstUnlock = true;
        first.registry().cashAmount = 20;
        first.host.tick(kFrame);
        first.stepInto("Rack");
        // Three steps pay the Rack's 3 units; the five steps below pay 5 towards the Bench and
        // leave it locked.
        first.run(3 * kStep, kStep);
        ASSERT_TRUE(first.rack().isUnlocked());
        first.stepInto("Bench");
        first.run(5 * kStep, kStep);
        ASSERT_EQ(first.bench().spentAmount, 5);
        first.stepOut();
        first.host.quit();
    }

    StationWorld w(scene, options);
    w.host.tick(kFrame);
    // 20 at the start, less 3 for the Rack and 5 for the Bench, leaves 12.
    EXPECT_EQ(w.registry().cashAmount, 12);
    EXPECT_TRUE(w.rack().isUnlocked());
    EXPECT_TRUE(w.node("Rack/Model").activeSelf());
    EXPECT_FALSE(w.node("Rack/Price").activeSelf());
    EXPECT_EQ(w.rack().amountAcquired, 0) << "plates on machines are not saved";
    EXPECT_EQ(w.player().pickedPlatesAmount(), 0) << "nor those on the barbell";
    EXPECT_FALSE(w.bench().isUnlocked());
    EXPECT_FALSE(w.node("Bench/Model").activeSelf());
    EXPECT_TRUE(w.node("Bench/Price").activeSelf());
    // The Bench costs 20, so with 5 paid the label shows the remaining 15 and not the full price.
    EXPECT_EQ(w.get<host::UIText>("Bench/Price").text, "15$");

    w.loadPlates(1);
    w.stepInto("Rack");
    w.run(0.1, kStep);
    EXPECT_EQ(w.rack().amountAcquired, 1) << "the bought machine takes plates";
    EXPECT_EQ(w.registry().cashAmount, 12) << "and no cash";
}

TEST(EquipmentTest, FlippedPriceLabelIsTurnedHalfAboutItsOwnZAxis) {
    host::Json scene = stationScene();
    componentEntry(scene, "Rack", "Equipment")["flipPriceText"] = true;
    // The parent is turned a quarter about Y so that the label's own Z axis and the world's
    // differ. Without this a flip about the wrong axis would pass.
    nodeEntry(scene, "Rack")["rotation"] = {0, 90, 0};
    StationWorld w(scene);
    // Read before the first tick, since the flip is applied when the machine begins.
    const host::quat before = w.node("Rack/Price").rotation();
    w.host.tick(kFrame);
    // Multiplying on the right turns the label in its own frame; with the factors swapped the turn
    // would be about the world's Z axis.
    const host::quat expected = before * glm::angleAxis(glm::pi<float>(), host::vec3(0, 0, 1));
    // A quaternion and its negative stand for the same rotation, so the absolute dot product is
    // compared with 1.
    EXPECT_NEAR(std::abs(glm::dot(w.node("Rack/Price").rotation(), expected)), 1, 1e-5f);
    // The Bench has no flip flag, so its label must keep the identity rotation.
    EXPECT_NEAR(std::abs(glm::dot(w.node("Bench/Price").rotation(), host::identityRotation())), 1, 1e-5f);
}

TEST(EquipmentTest, MachineStartingFilledIsFullAtBeginAndCallsOneCustomer) {
    host::Json scene = stationScene();
    componentEntry(scene, "Bench", "Equipment")["equipmentStartsReady"] = true;
    componentEntry(scene, "Rack", "Equipment")["equipmentStartsReady"] =
        true;  // locked in the scene: stays empty
    StationWorld w(scene);
    w.host.tick(kFrame);
    Equipment& bench = w.bench();
    EXPECT_EQ(bench.amountAcquired, 4);
    EXPECT_TRUE(bench.equipmentReady);
    EXPECT_FALSE(w.node("Bench/Empty").activeSelf());
    ASSERT_EQ(w.node("Bench/Plates").childCount(), 4u);
    for (int i = 0; i < 4; ++i) {
        // The list and the children of Bench/Plates must agree in order, because index i also
        // decides the slot.
        EXPECT_EQ(bench.acquiredPlates[i], w.node("Bench/Plates").child(i));
        expectNear(bench.acquiredPlates[i]->position(), benchSlot(w, i));
    }
    EXPECT_EQ(w.rack().amountAcquired, 0);

    // Either kind of customer may come, so the two log counts are added. The sum has to be one
    // after 2 s and still one after 5 s, which rules out a call for each plate or a repeated call.
    auto spawned = [&] { return w.logged("spawned male") + w.logged("spawned female"); };
    w.run(2);
    EXPECT_EQ(spawned(), 1);
    w.run(3);
    EXPECT_EQ(spawned(), 1);
}

TEST(EquipmentTest, FinishedTrainingsClearThePlatesAndDropBanknotesOnTheSpotsInTurn) {
    host::Json scene = stationScene();
    componentEntry(scene, "Bench", "Equipment")["equipmentStartsReady"] = true;
    StationWorld w(scene);
    w.host.tick(kFrame);
    Equipment& bench = w.bench();
    bench.StartAnimation();
    // A copy taken before the first finish empties the machine's own list. A Ref tests false once
    // its node is destroyed, which is how the plates are checked below.
    const std::vector<host::Ref<host::SceneNode>> plates = bench.acquiredPlates;

    // The machine is not refilled in between, so only the first call has plates to clear. The
    // later four must cope with an empty list and still drop their banknote.
    for (int training = 0; training < 5; ++training) bench.FinishedFromEquipment();
    w.host.tick(kFrame);
    for (const auto& plate : plates) EXPECT_FALSE(plate) << "the used plates are destroyed";
    EXPECT_TRUE(bench.acquiredPlates.empty());
    EXPECT_EQ(bench.amountAcquired, 0);
    EXPECT_FALSE(bench.equipmentReady);
    EXPECT_TRUE(w.node("Bench/Empty").activeSelf());

    // A note laid on a spot where one still lies goes on top of it.
    const host::SceneNode& money = w.node("Bench/Money");
    ASSERT_EQ(money.childCount(), 5u);
    // Three spots are used in turn, so drop i lands on spot i % 3: drops 3 and 4 return to spots 0
    // and 1 and lie one note height up.
    const int spots[] = {0, 1, 2, 0, 1};
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(money.child(i)->compareTag("Cash"));
        const float height = i < 3 ? 0 : Equipment::kNoteHeight;
        expectNear(money.child(i)->position(),
                   w.node("Bench/MoneySpots").child(spots[i])->position() + host::vec3(0, height, 0));
    }
    EXPECT_EQ(w.registry().equipmentCash[0], 5 * w.registry().cashValue);
    // StartAnimation fires the training trigger once and each of the five finishes fires one
    // Revert, which makes six in this order.
    const std::vector<std::string> triggers = {"BenchPress", "Revert", "Revert",
                                               "Revert",     "Revert", "Revert"};
    EXPECT_EQ(w.get<host::Animator>("Bench").triggers(), triggers);
}

// A pile shows a bounded number of notes however long it is left; the cash of every later drop
// rides on the notes, and picking them up pays it all, a pull and a credit per note.
TEST(EquipmentTest, AFullPileKeepsItsNotesAndPaysEveryDropWhenPickedUp) {
    StationWorld w;
    w.host.tick(kFrame);
    Equipment& bench = w.bench();
    const int cashValue = w.registry().cashValue;
    // The limit grows with the number of spots in the scene. The 50 drops below have to exceed it,
    // or the test would no longer reach a full pile.
    const size_t most = Equipment::kNotesPerSpot * w.node("Bench/MoneySpots").childCount();
    const host::SceneNode& money = w.node("Bench/Money");
    for (int drop = 0; drop < 50; ++drop) bench.GenerateMoney();
    EXPECT_EQ(money.childCount(), most);
    // The registry counts the cash of all 50 drops although fewer notes lie there, so the number
    // of notes must never be used to work out the amount.
    EXPECT_EQ(w.registry().equipmentCash[0], 50 * cashValue);

    // Taken as a baseline, so that the difference below counts just the pulses of the pick-up.
    const size_t pulsesBefore = w.host.haptics().pulses().size();
    for (const host::SceneNode* spot : w.node("Bench/MoneySpots").children()) {
        w.player().node().setPosition(spot->position() + host::vec3(0, 1, 0));
        w.run(0.1, kStep);
    }
    w.run(Equipment::kSpendPause);
    EXPECT_EQ(w.registry().cashAmount, 50 * cashValue);
    EXPECT_EQ(w.registry().equipmentCash[0], 0);
    EXPECT_EQ(money.childCount(), 0u);
    EXPECT_EQ(w.host.haptics().pulses().size() - pulsesBefore, most) << "one pull per note";

    // An emptied pile starts again from one note.
    bench.GenerateMoney();
    ASSERT_EQ(money.childCount(), 1u);
    EXPECT_EQ(w.registry().equipmentCash[0], cashValue);
}

// A saved pile lays out at start in as many notes as the pile shows, whatever it holds: a note
// of a drop each, and the last carries the rest, the largest amount as soon as a small one.
TEST(EquipmentTest, ASavedPileLaysOutInTheNotesItShowsTheLastCarryingTheRest) {
    host::Json scene = stationScene();
    scene["nodes"].push_back({{"name", "Saves"}, {"components", {{{"type", "SaveManager"}}}}});
    const int cashValue = GlobalVariables().cashValue;
    const int most = Equipment::kNotesPerSpot * 3;  // the bench has three money spots
    // For 2 * cashValue + 1 the notes hold cashValue, cashValue and 1. For INT_MAX the first most
    // - 1 notes hold cashValue and the last holds the rest; the notes add up to exactly INT_MAX,
    // so the sum still fits an int.
    const struct {
        int saved;
        int notes;
        int lastNote;
    } cases[] = {{2 * cashValue + 1, 3, 1}, {INT_MAX, most, INT_MAX - (most - 1) * cashValue}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        StationWorld w(scene);
        // `most` is worked out with a fixed 3 before any world exists; this stops the test if the
        // scene's spots no longer match it.
        ASSERT_EQ(static_cast<int>(w.node("Bench/MoneySpots").childCount()), 3);
        // Stored before the first tick, when the saved values are read. The list has one entry for
        // each machine, the Bench first.
        w.host.saveStore().save("equipmentCash", std::vector<int>{c.saved, 0});
        w.host.tick(kFrame);
        const host::SceneNode& money = w.node("Bench/Money");
        ASSERT_EQ(static_cast<int>(money.childCount()), c.notes);
        for (int i = 0; i < c.notes; ++i)
            EXPECT_EQ(money.child(i)->getComponent<Banknote>()->value,
                      i + 1 < c.notes ? cashValue : c.lastNote)
                << i;
        EXPECT_EQ(w.registry().equipmentCash[0], c.saved);
    }
}

TEST(EquipmentTest, PlateColorsFollowTheSlotOrder) {
    StationWorld w;
    w.host.tick(kFrame);
    Equipment& bench = w.bench();
    EXPECT_TRUE(bench.GetPlateColors().empty());

    // The player's plates are coloured green, green, blue, blue; the top one goes first.
    w.loadPlates(4);
    w.stepInto("Bench");
    w.run(0.1, kStep);
    const host::Color green{0, 1, 0, 1}, blue{0, 0, 1, 1};
    // The top of the stack leaves first, so the two blue plates land in slots 0 and 1 and the
    // green ones in 2 and 3: the player's order reversed.
    const std::vector<host::Color> expected = {blue, blue, green, green};
    EXPECT_EQ(bench.GetPlateColors(), expected);
    // Both calls return the same object, so a caller that needs the colours beyond the next call
    // has to copy them.
    EXPECT_EQ(&bench.GetPlateColors(), &bench.GetPlateColors()) << "one list, rewritten on each call";
}

TEST(EquipmentTest, FirstMachineFilledDuringTheGuidanceOpensTheBuyingStage) {
    StationWorld w;
    // With firstFill set and firstUnlock not, the guidance waits for the first filled machine,
    // which is why UnlockGoal starts hidden.
    w.registry().firstFill = true;
    w.host.tick(kFrame);
    EXPECT_FALSE(w.node("UnlockGoal").activeSelf());
    w.loadPlates(4);
    w.stepInto("Bench");
    // Exactly one step for each of the four plates, so the checks see the state at the moment the
    // machine fills.
    w.run(4 * kStep, kStep);
    EXPECT_TRUE(w.registry().firstUnlock);
    EXPECT_TRUE(w.node("UnlockGoal").activeSelf()) << "the gates are refreshed at once";
    EXPECT_EQ(w.virtualCamera().follow, &w.node("UnlockGoal"));
    w.host.tick(kFrame);
    EXPECT_TRUE(w.node("Indicator/Pointer").activeSelf());
    expectNear(w.node("Indicator").position(), w.node("UnlockGoal").position());

    // Filling again changes nothing in the guidance.
    w.get<ArrowIndicator>("Indicator").StopIndicating();
    // Empties the machine so it can be filled a second time while the player still stands in its
    // zone. The arrow was stopped just before, so a repeated guidance step would show as an active
    // pointer.
    w.bench().FinishedFromEquipment();
    w.loadPlates(4);
    w.run(0.2, kStep);
    EXPECT_EQ(w.bench().amountAcquired, 4);
    EXPECT_FALSE(w.node("Indicator/Pointer").activeSelf());
}

TEST(EquipmentTest, FirstMachineBoughtDuringTheGuidanceRevealsTheSecondStage) {
    // Both values of firstPickUp run through the same purchase: false is a player still in the
    // guidance, true one who is past this step and must see no reveal.
    for (bool firstPickUp : {false, true}) {
        SCOPED_TRACE(firstPickUp);
        StationWorld w;
        GlobalVariables& registry = w.registry();
        registry.firstFill = registry.firstUnlock = true;
        registry.firstPickUp = firstPickUp;
        // Exactly the Rack's price, paid off in the three steps below.
        registry.cashAmount = 3;
        w.host.tick(kFrame);
        EXPECT_FALSE(w.node("Stage2").activeSelf());
        w.stepInto("Rack");
        w.run(3 * kStep, kStep);
        ASSERT_TRUE(w.rack().isUnlocked());
        EXPECT_EQ(registry.progress1, !firstPickUp);

        // Just over a second, enough for the reveal and the arrow's lead-in. With firstPickUp set,
        // the same wait shows that neither comes late.
        w.run(1.05);
        EXPECT_EQ(w.node("Stage2").activeSelf(), !firstPickUp) << "shown half-way through the focus";
        EXPECT_EQ(w.node("Indicator/Pointer").activeSelf(), !firstPickUp) << "after the 1 s lead-in";
        // The arrow stands 1.5 units in front of the gate on the -Z side, not on the gate itself.
        // It is compared only when it was sent there.
        if (!firstPickUp)
            expectNear(w.node("Indicator").position(),
                       w.node("UpgradeMachine").position() + host::vec3(0, 0, -1.5f));
    }
}

}  // namespace
