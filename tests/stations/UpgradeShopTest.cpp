// The upgrade shop: holding still on the machine opens the menu, each row's price, label,
// description, slider and button, and what a purchase does to the registry, the sounds and the
// other rows.
#include <gtest/gtest.h>

#include <string>

#include "characters/VisitScene.h"
#include "host/save/SaveStore.h"
#include "stations/ShopScene.h"

namespace {

using namespace station_test;

// Rows with levels fill a tenth of the slider per level, so level 1 of 10 shows 0.1. The cashier
// and trainer rows count what has been bought and start at 0.
TEST(UpgradeShopTest, NewGameRowsShowTheFirstStepOfEveryUpgrade) {
    struct Row {
        const char* type;
        const char* label;
        const char* description;
        float slider;
    };
    const Row rows[] = {
        {"playerWalkSpeed", "$250", "Speed\nLevel 1", 0.1f},
        {"playerMaxPlates", "$200", "Capacity\nLevel 1", 0.1f},
        {"playerPickUpTime", "$250", "Pick Up\nLevel 1", 0.1f},
        {"cashier", "$500", "Serves the drinks", 0},
        {"trainer", "$250", "Trainer 1", 0},
        {"trainerWalkSpeed", "$500", "Trainer Speed\nLevel 1", 0.1f},
        {"trainerMaxPlates", "$500", "Trainer Capacity\nLevel 1", 0.1f},
    };
    ShopWorld w;
    w.openMenu();
    ASSERT_TRUE(w.menuOpen());
    for (const Row& r : rows) {
        // Names the row in a failure message, which the shared loop body could not tell otherwise.
        SCOPED_TRACE(r.type);
        EXPECT_EQ(w.priceLabel(r.type).text, r.label);
        EXPECT_EQ(w.description(r.type).text, r.description);
        EXPECT_FLOAT_EQ(w.row(r.type).progressSlider->value(), r.slider);
        EXPECT_FALSE(w.button(r.type).interactable) << "no cash on a new game";
    }
}

// The three amounts bracket the capacity row's price of 200, so the limit itself must be enough to
// buy.
TEST(UpgradeShopTest, ButtonIsEnabledFromExactlyThePrice) {
    struct Case {
        int cash;
        bool enabled;
    };
    for (const Case c : {Case{199, false}, Case{200, true}, Case{201, true}}) {
        SCOPED_TRACE(c.cash);
        // A new world for each amount, so no case inherits rows or cash from the one before.
        ShopWorld w;
        w.registry().cashAmount = c.cash;
        w.openMenu();
        EXPECT_EQ(w.button("playerMaxPlates").interactable, c.enabled);
        // The speed row costs 250, more than any amount here, so it must stay off even while the
        // capacity row is on: each row is held to its own price.
        EXPECT_EQ(w.button("playerWalkSpeed").interactable, c.cash >= 250);
    }
}

TEST(UpgradeShopTest, LastLevelSellsOutTheRow) {
    ShopWorld w;
    w.registry().playerWalkSpeedLevel = 9;
    // Exactly the price of the last step: a speed step costs 250 times the current level, so 9 x
    // 250 = 2250 and the purchase leaves 0.
    w.registry().cashAmount = 2250;
    w.openMenu();
    EXPECT_EQ(w.priceLabel("playerWalkSpeed").text, "$2250");
    // No frame runs between the click and the checks below, so the purchase must update the
    // registry, the row, the sound and the haptics within the click itself.
    w.button("playerWalkSpeed").click();

    EXPECT_EQ(w.registry().playerWalkSpeedLevel, 10);
    EXPECT_EQ(w.registry().playerWalkSpeed, 8) << "the stats follow at once";
    EXPECT_EQ(w.registry().cashAmount, 0);
    EXPECT_EQ(w.priceLabel("playerWalkSpeed").text, "MAX");
    EXPECT_EQ(w.description("playerWalkSpeed").text, "Speed\nLevel 10");
    EXPECT_FLOAT_EQ(w.row("playerWalkSpeed").progressSlider->value(), 1);
    EXPECT_FALSE(w.button("playerWalkSpeed").interactable);
    // Level steps play `sfxUpgrade1`, while hiring a cashier or trainer plays `sfxUpgrade`; the
    // zero below guards against mixing them up.
    EXPECT_EQ(w.sounds("sfxUpgrade1"), 1);
    EXPECT_EQ(w.sounds("sfxUpgrade"), 0);
    // An assertion that ends the test, because `back()` on an empty list is undefined.
    ASSERT_FALSE(w.host.haptics().pulses().empty());
    EXPECT_EQ(w.host.haptics().pulses().back(), host::HapticType::HeavyImpact);

    // A sold-out row sells nothing, even with its button forced on.
    w.registry().cashAmount = 5000;
    // Turning the button on by hand gets past the first guard, so the purchase itself has to
    // refuse. The cash was raised first so that a lack of money cannot be the reason.
    w.button("playerWalkSpeed").interactable = true;
    w.button("playerWalkSpeed").click();
    EXPECT_EQ(w.registry().cashAmount, 5000);
    EXPECT_EQ(w.registry().playerWalkSpeedLevel, 10);
}

// The cash runs 700 - 200 = 500 after the capacity step, then 500 - 500 = 0 after the cashier. The
// rows not clicked must follow both changes.
TEST(UpgradeShopTest, PurchaseRefreshesEveryRowForTheCashLeft) {
    ShopWorld w;
    w.registry().cashAmount = 700;
    w.openMenu();
    ASSERT_TRUE(w.button("trainerWalkSpeed").interactable);
    w.button("playerMaxPlates").click();

    EXPECT_EQ(w.registry().cashAmount, 500);
    EXPECT_EQ(w.registry().playerMaxPlates, 6);
    // The capacity price also grows with the level: 200 at level 1, 2 x 200 = 400 at level 2.
    EXPECT_EQ(w.priceLabel("playerMaxPlates").text, "$400");
    EXPECT_EQ(w.description("playerMaxPlates").text, "Capacity\nLevel 2");
    EXPECT_TRUE(w.button("trainerWalkSpeed").interactable) << "500 left buys a 500 step";
    w.button("cashier").click();
    EXPECT_EQ(w.registry().cashAmount, 0);
    EXPECT_TRUE(w.registry().cashier);
    EXPECT_EQ(w.priceLabel("cashier").text, "MAX");
    EXPECT_EQ(w.description("cashier").text, "Serves the drinks") << "the cashier row keeps its own text";
    for (const char* type : {"playerWalkSpeed", "playerMaxPlates", "trainer", "trainerWalkSpeed"})
        EXPECT_FALSE(w.button(type).interactable) << type;
    EXPECT_EQ(w.sounds("sfxUpgrade"), 1);
    EXPECT_EQ(w.sounds("sfxUpgrade1"), 1);
}

// 100 is below the 200 asked, so the button is off and its click must change nothing and play
// nothing.
TEST(UpgradeShopTest, DisabledButtonBuysNothing) {
    ShopWorld w;
    w.registry().cashAmount = 100;
    w.openMenu();
    w.button("playerMaxPlates").click();
    EXPECT_EQ(w.registry().cashAmount, 100);
    EXPECT_EQ(w.registry().playerMaxPlatesLevel, 1);
    EXPECT_EQ(w.sounds("sfxUpgrade1"), 0);
}

TEST(UpgradeShopTest, SecondTrainerSellsOutTheRowAndWalksIn) {
    ShopWorld w;
    w.registry().trainer = 1;  // a restart with one trainer hired
    w.registry().cashAmount = 500;
    // This frame brings in the trainer already counted in the registry, so the purchase below has
    // to add a second one beside it.
    w.host.tick(kFrame);
    ASSERT_EQ(w.trainers().size(), 1u);
    w.openMenu();
    EXPECT_EQ(w.priceLabel("trainer").text, "$500");
    EXPECT_EQ(w.description("trainer").text, "Trainer 2");
    // One trainer of two possible, 1 / 2 = 0.5.
    EXPECT_FLOAT_EQ(w.row("trainer").progressSlider->value(), 0.5f);
    w.button("trainer").click();

    EXPECT_EQ(w.registry().trainer, 2);
    EXPECT_EQ(w.priceLabel("trainer").text, "MAX");
    // The text shows the number of trainers plus one, so it reads 3 on the sold-out row although
    // only two can be hired.
    EXPECT_EQ(w.description("trainer").text, "Trainer 3");
    EXPECT_FLOAT_EQ(w.row("trainer").progressSlider->value(), 1);
    EXPECT_FALSE(w.button("trainer").interactable);
    EXPECT_EQ(w.sounds("sfxUpgrade"), 1);
    const auto trainers = w.trainers();
    ASSERT_EQ(trainers.size(), 2u);
    // Spawn points count from 0, so the second trainer belongs to P1. No frame has run since the
    // click, so it still stands exactly there.
    EXPECT_EQ(trainers[1]->node().position(), w.node("Trainers/P1").position());
    EXPECT_EQ(trainers[1]->idlePos, w.node("Trainers/P1").position());
}

TEST(UpgradeShopTest, HoldTimeOpensTheMenuAndLeavingClosesIt) {
    ShopWorld w;
    w.host.tick(kFrame);
    const host::UIImage& circle = w.get<host::UIImage>("ShopCircle");
    EXPECT_FALSE(circle.node().activeSelf());

    // Half-way through the hold the player leaves: the circle resets and the menu stays shut.
    w.stepInto("Shop");
    w.run(0.25, kStep);
    EXPECT_TRUE(w.shop().currentlyLoading);
    EXPECT_TRUE(circle.node().activeSelf());
    // 0.25 s of the 0.5 s hold fills about half the circle; 0.3 leaves room for a frame lost on
    // entry.
    EXPECT_GT(circle.fillAmount(), 0.3f);
    w.stepOut();
    w.host.tick(kStep);
    EXPECT_FALSE(w.shop().currentlyLoading);
    // Compared exactly, because leaving must set the time back to 0 and not let it run down.
    EXPECT_EQ(w.shop().timeSpent, 0);
    EXPECT_EQ(circle.fillAmount(), 0);
    EXPECT_FALSE(circle.node().activeSelf());
    EXPECT_FALSE(w.menuOpen());

    // The next entry starts from 0: the entry frame and 24 more add up 25 frames of 0.02 s, the
    // 0.5 s hold, and the frame after them opens the menu.
    w.stepInto("Shop");
    w.host.tick(kStep);  // the entry itself
    ASSERT_TRUE(w.shop().currentlyLoading);
    for (int frame = 1; frame <= 24; ++frame) {
        w.host.tick(kStep);
        ASSERT_FALSE(w.menuOpen()) << frame;
    }
    w.host.tick(kStep);
    EXPECT_TRUE(w.menuOpen());
    EXPECT_FALSE(circle.node().activeSelf());
    // One play for each entry, so the abandoned first hold counts too.
    EXPECT_EQ(w.get<host::ParticleEffect>("Shop/Holo").playCount(), 2);

    w.stepOut();
    w.host.tick(kStep);
    EXPECT_FALSE(w.menuOpen());
}

TEST(UpgradeShopTest, SavedTrainersBeyondTheSpawnPointsAreClamped) {
    host::Json scene = shopScene();
    scene["nodes"].push_back(
        host::Json::parse(R"({ "name": "Save", "components": [ { "type": "SaveManager" } ] })"));
    ShopWorld w(scene);
    // Stored before the first tick, as the saved values are read when the game begins. The scene
    // has two spawn points, so 5 must come down to 2.
    w.host.saveStore().save("trainer", 5);
    w.host.tick(kFrame);
    EXPECT_EQ(w.registry().trainer, 2);
    EXPECT_EQ(w.trainers().size(), 2u);
    EXPECT_EQ(w.logged("save slot \"trainer\" holds 5, which the game cannot hold; loaded 2"), 1);

    // A spawner with every point taken brings nobody more in.
    TrainerSpawner::instance->SpawnTrainer();
    w.host.tick(kFrame);
    EXPECT_EQ(w.trainers().size(), 2u);
    EXPECT_EQ(w.logged("Trainers: no spawn point left for another trainer (2 in the scene, all taken)"), 1);
}

TEST(UpgradeShopTest, CashierBoughtWithAWaitingQueueServesItAtOnceAndFromThenOn) {
    host::Json scene = visit_test::visitScene();
    // Keeps the bench's own customer out, so the queue holds just the two added below.
    visit_test::componentEntry(scene, "Bench", "Equipment")["equipmentStartsReady"] = false;
    scene["nodes"].push_back(host::Json::parse(R"({ "name": "UI", "components": [
        { "type": "UIManager", "upgradeMenu": "@Menu" } ] })"));
    host::Json menu =
        host::Json::parse(R"({ "name": "Menu", "children": [ { "name": "Rows", "children": [] } ] })");
    menu["children"][0]["children"].push_back(menuRow("cashier", "Cashier", "Serves the drinks"));
    scene["nodes"].push_back(menu);
    visit_test::VisitWorld w(scene);
    // Set before the first tick so that the cashier row, priced 500, can be bought without the
    // player opening the menu.
    w.registry().cashAmount = 500;
    w.host.tick(kFrame);
    VendingMachine& drinks = w.drinks();
    std::vector<Customer*> queue;
    for (int i = 0; i < 2; ++i) {
        queue.push_back(&w.standIn(w.node("Drinks/Queue").child(i)->position(), "Q" + std::to_string(i)));
        queue.back()->currentVendingMachine = &drinks;
        // Reserving comes before joining: it assigns the queue slot that the customer, already
        // standing there, then occupies.
        drinks.ReserveForCustomer(*queue.back());
        drinks.AddCustomer(*queue.back());
    }
    ASSERT_TRUE(drinks.canServe) << "nobody serves them yet";

    w.get<host::UIButton>("Menu/Rows/cashier/Button").click();
    EXPECT_TRUE(w.registry().cashier);
    EXPECT_EQ(w.registry().cashAmount, 0);
    EXPECT_TRUE(drinks.automatic);
    EXPECT_EQ(queue[0]->currentState, Customer::State::Drinking);
    EXPECT_EQ(w.sounds("sfxUpgrade"), 1);
    EXPECT_EQ(w.sounds("sfxVitaminBar"), 0) << "the cashier serves silently";
    // One whole drink plus two frames, enough for the first customer to finish and the next to be
    // served.
    w.run(Customer::kDrinkingDuration + 2 * kFrame);
    EXPECT_EQ(queue[1]->currentState, Customer::State::Drinking) << "the next one without the player";
}

}  // namespace
