// The wallet: banknotes drawn in and credited, vending takings collected, spending, and the cash
// counter with the icons that fly into it.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "PlayerScene.h"
#include "core/GameAssets.h"
#include "host/physics/Physics.h"
#include "host/save/SaveStore.h"

namespace player_test {
namespace {

// The wallet changes as soon as a credit falls, while the counter waits for an icon to land, so
// these helpers let a test read the two apart.
class WalletTest : public PlayerSceneTest {
protected:
    host::SceneNode& dropBanknote(host::vec3 at) {
        return *host.scene().instantiate(GameAssets::instance(host)->cash, at, host::identityRotation());
    }
    host::SceneNode& flyingCash() { return at("HUD/FlyingCash"); }
    const std::string& counter() { return hud().cashText->text; }
    host::vec3 counterScale() { return hud().cashIcon->node().localScale(); }
    host::vec3 screenOf(host::vec3 world) { return host::Camera::main(host.scene())->worldToScreen(world); }
};

TEST_F(WalletTest, SpendCashTakesExactlyWhatTheWalletHolds) {
    struct Case {
        int wallet, price;
        bool paid;
        int left;
    };
    for (const Case c : {Case{25, 25, true, 0}, Case{24, 25, false, 24}}) {
        SCOPED_TRACE(c.wallet);
        registry().cashAmount = c.wallet;
        // A planted text shows whether the counter was written: after a refusal it must still read
        // "before", which no amount could produce.
        hud().cashText->text = "before";
        const int sounds = host.sound().count("sfxPurchase");
        run(0.1);  // the purchase sound's gap is over

        EXPECT_EQ(player().SpendCash(c.price), c.paid);
        EXPECT_EQ(registry().cashAmount, c.left);
        EXPECT_EQ(counter(), c.paid ? std::to_string(c.left) : "before")
            << "a spend shows at once; a refusal changes nothing";
        // Compared as a difference because the log keeps growing, and asserted because back()
        // below is undefined on an empty list.
        ASSERT_EQ(host.sound().count("sfxPurchase") - sounds, c.paid ? 1 : 0);
        if (c.paid) {
            EXPECT_EQ(host.sound().played().back().volume, 0.3f);
        }
    }
}

// The contact handler is called by hand to time the steps exactly. The note lies at (2, 0, 2),
// about 2.8 units from the avatar and so beyond its reach, which keeps the physics world from
// taking it first.
TEST_F(WalletTest, BanknoteIsCreditedOnceThreeTenthsOfASecondAfterTheTouch) {
    host::SceneNode& note = dropBanknote({2, 0, 2});
    host::Ref<host::SceneNode> alive(note);
    host.tick(kFrame);

    player().onBodyEnter(note);
    EXPECT_EQ(host.haptics().pulses(), std::vector{host::HapticType::HeavyImpact})
        << "the touch is felt at once";
    EXPECT_EQ(note.tag(), "Untagged");
    EXPECT_FALSE(note.getComponent<host::Collider>()->enabled());
    EXPECT_EQ(note.parent(), &at("Player"));
    player().onBodyEnter(note);  // touched again on its way in
    EXPECT_EQ(host.haptics().pulses().size(), 1u);

    // Stops one frame short of the pull time, so the next tick is the first frame in which the
    // credit may fall.
    run(PlayerController::kCashPullSeconds - kFrame);
    EXPECT_EQ(registry().cashAmount, 0);
    EXPECT_EQ(host.sound().count("moneySFX"), 0);
    host.tick(kFrame);
    EXPECT_EQ(registry().cashAmount, registry().cashValue);
    EXPECT_EQ(host.sound().count("moneySFX"), 1);
    EXPECT_FALSE(alive) << "the note is gone";
    ASSERT_EQ(flyingCash().childCount(), 1u);
    EXPECT_TRUE(Near(flyingCash().child(0)->position(),
                     screenOf(at("Player").position() + host::vec3(0, 1, 0)), 1e-2f))
        << "the icon starts where the note vanished, one unit above the avatar";

    run(1);
    EXPECT_EQ(registry().cashAmount, 10);
    EXPECT_EQ(counter(), "10");
}

TEST_F(WalletTest, ABanknoteIsTakenWithinAboutOneUnitOfTheAvatar) {
    struct Case {
        host::vec3 at;
        bool taken;
    };
    // The avatar stands at the origin; a note is laid at each place in turn.
    const Case cases[] = {
        {{0.9f, 0, 0}, true},  {{-0.7f, 0, 0.7f}, true}, {{0, 0, -1}, true},
        {{1.4f, 0, 0}, false}, {{0, 0, 1.5f}, false},
    };
    for (const Case& c : cases) {
        host::Ref<host::SceneNode> note(&dropBanknote(c.at));
        // A tenth of a second is enough for a contact yet shorter than the pull, so a taken note
        // still exists and shows its changed tag. The diagonal case lies at the square root of
        // 0.98, about 0.99 units.
        run(0.1);
        SCOPED_TRACE(std::to_string(c.at.x) + ", " + std::to_string(c.at.z));
        ASSERT_TRUE(note);
        EXPECT_EQ(note->tag(), c.taken ? "Untagged" : "Cash");
        run(1);
        if (note) host.scene().destroy(*note);
        host.tick(kFrame);
    }
}

TEST_F(WalletTest, OtherBodiesAreNotTaken) {
    host::SceneNode& crate = host.scene().createNode("Crate");
    player().onBodyEnter(crate);
    player().onBodyStay(crate);
    run(1);
    EXPECT_EQ(crate.parent(), nullptr);
    EXPECT_EQ(registry().cashAmount, 0);
    EXPECT_TRUE(host.haptics().pulses().empty());
}

TEST_F(WalletTest, VendingTakingsAreCollectedInOneStepWhileWalkingOrStanding) {
    host::SceneNode& vending = at("Vending");
    VendingMachine& machine = *vending.getComponent<VendingMachine>();
    host::SceneNode& holder = at("Vending/CashHolder");
    machine.collectedCash = 30;
    for (host::SceneNode* prop : holder.children()) prop->setActive(true);
    // Stands for a walking avatar. No frame runs in this test, as a frame step with the centred
    // stick would set it back to false.
    player().isMoving = true;

    // Unlike a note's value, takings are credited inside the call itself, so the checks need no
    // wait.
    player().onBodyStay(vending);
    EXPECT_EQ(registry().cashAmount, 30);
    EXPECT_EQ(machine.collectedCash, 0);
    for (host::SceneNode* prop : holder.children()) EXPECT_FALSE(prop->activeSelf());
    ASSERT_EQ(flyingCash().childCount(), 1u);
    EXPECT_TRUE(Near(flyingCash().child(0)->position(), screenOf(holder.position()), 1e-2f));

    player().onBodyStay(vending);
    player().onBodyStay(vending);
    EXPECT_EQ(registry().cashAmount, 30) << "nothing more until new payments arrive";
    EXPECT_EQ(host.sound().count("moneySFX"), 1);

    machine.collectedCash = 10;
    player().onBodyStay(vending);
    EXPECT_EQ(registry().cashAmount, 40);
}

// The same two ways in, through the physics world: the avatar's body meets the note's and the
// vending machine's trigger volumes.
TEST_F(WalletTest, WalkingOverABanknoteAndStandingAtAVendingMachine) {
    host::SceneNode& note = dropBanknote({0, 0.1f, -1.5f});
    stick().setAxes(0, -1);
    double touched = -1;
    // The cap of 120 frames ends the walk if the note is never met; touched then stays at -1.
    // Otherwise it holds the host time of the frame in which the tag changed, from which the
    // credit's delay is measured.
    for (int frame = 0; frame < 120 && touched < 0; ++frame) {
        host.tick(kFrame);
        if (note.tag() != "Cash") touched = host.time();
    }
    ASSERT_GE(touched, 0) << "the avatar walked into the note";
    stick().setAxes(0, 0);
    run(1);
    EXPECT_EQ(registry().cashAmount, 10);
    ASSERT_EQ(host.sound().count("moneySFX"), 1) << "credited once, though the avatar walked on over it";
    EXPECT_NEAR(host.sound().played().back().time - touched, PlayerController::kCashPullSeconds, 1e-6);

    VendingMachine& machine = *at("Vending").getComponent<VendingMachine>();
    machine.collectedCash = 30;
    at("Player").setPosition(at("Vending").position());
    run(0.1);
    EXPECT_EQ(registry().cashAmount, 40);
    EXPECT_EQ(machine.collectedCash, 0);
    machine.collectedCash = 10;  // a customer pays while the player stands there
    // The avatar has not left the trigger volume, so the 10 can arrive only through a stay, not
    // through a new entry.
    run(0.1);
    EXPECT_EQ(registry().cashAmount, 50);
}

TEST_F(WalletTest, QuickCreditsFlyOneIconEachAndRestartThePulse) {
    // Later waits are worked out from this moment, because run() covers at least the time asked
    // and its overshoot would otherwise add up. Credits fall at 0, 0.1 and 0.2 s and each icon
    // flies for 0.5 s, so they land at 0.5, 0.6 and 0.7 s.
    const double start = host.time();
    const host::vec3 from{1, 0, 3};
    const host::vec3 launch = screenOf(from);
    const host::vec3 landing = hud().cashIcon->node().position();
    for (int i = 0; i < 3; ++i) {
        player().AddCash(10, from);
        if (i < 2) run(0.1);
    }
    EXPECT_EQ(registry().cashAmount, 30);
    EXPECT_EQ(flyingCash().childCount(), 3u);
    EXPECT_EQ(counter(), "0") << "the counter waits for the icons";

    // Eased in: halfway through its flight the first icon has covered a sixteenth of the way.
    run(start + 0.25 - host.time());
    // The share of the way is the share of the time to the fourth power: 0.5^4 = 0.0625.
    EXPECT_TRUE(Near(flyingCash().child(0)->position(), glm::mix(launch, landing, 0.0625f), 1e-2f));

    run(start + 0.5 - host.time());
    EXPECT_EQ(counter(), "30") << "the first icon to land shows the full total";
    EXPECT_TRUE(Near(counterScale(), host::vec3(1.2f), 1e-6f));
    run(0.05);
    EXPECT_LT(counterScale().x, 1.2f);
    run(0.05);
    EXPECT_TRUE(Near(counterScale(), host::vec3(1.2f), 1e-6f)) << "the second landing starts the pulse again";
    EXPECT_EQ(counter(), "30");

    // The third icon lands 0.1 s from here and its pulse must then run out. The scale is compared
    // exactly, as a remainder would leave the counter slightly too large.
    run(0.1 + UIManager::kPulseSeconds);
    EXPECT_EQ(counterScale(), host::vec3(1)) << "the last pulse ends at exactly 1";
    host.tick(kFrame);
    EXPECT_EQ(flyingCash().childCount(), 0u) << "every icon is gone once it has landed";
}

TEST_F(WalletTest, CreditStopsAtTheLargestWallet) {
    struct Case {
        int wallet, credit, expected;
    };
    // INT_MAX - 5 plus 10 does not fit an int, so the sum is capped instead of wrapping to a
    // negative wallet.
    for (const Case c :
         {Case{100, 10, 110}, Case{INT_MAX - 5, 10, INT_MAX}, Case{INT_MAX, INT_MAX, INT_MAX}}) {
        SCOPED_TRACE(c.wallet);
        registry().cashAmount = c.wallet;
        player().AddCash(c.credit, {0, 0, 0});
        EXPECT_EQ(registry().cashAmount, c.expected);
    }
    // No frame ran between the cases, so their icons are still in flight here; whichever lands,
    // the counter shows the wallet as the last case left it.
    run(1);
    EXPECT_EQ(counter(), std::to_string(INT_MAX));
}

TEST_F(WalletTest, UpgradeMenuShowsAndHides) {
    host::SceneNode& menu = at("HUD/UpgradeMenu");
    hud().ShowUpgradeMenu();
    EXPECT_TRUE(menu.activeSelf());
    hud().HideUpgradeMenu();
    EXPECT_FALSE(menu.activeSelf());
}

TEST(WalletStartTest, CounterShowsTheSavedWalletFromTheFirstFrame) {
    host::Host host;
    // Saved before any scene is loaded, so the value is there when the save manager starts. No
    // credit is made, so "250" cannot come from a landing icon.
    host.saveStore().save("cashAmount", 250);
    host::loadScene(host, host::Json::parse(kPlayerScene), "player-scene.json");
    host::loadScene(
        host, host::Json::parse(R"({"nodes": [{"name": "Save", "components": [{"type": "SaveManager"}]}]})"),
        "save.json");
    host.tick(kFrame);
    EXPECT_EQ(UIManager::instance->cashText->text, "250");
}

// Scenes that lack parts of the gym: the player does what it can and says what is missing.
TEST(WalletStartTest, MissingRegistryHudAndSoundsAreSkipped) {
    host::Host host;
    // Under the barbell root stand six children, as many as in the gym but with other names, so a
    // plate can still be picked up.
    host::loadScene(host, host::Json::parse(R"({"nodes": [
      {"name": "Player", "tag": "Player",
       "components": [{"type": "PlayerController", "barbellRoot": "@Player/BarbellRoot"}, {"type": "RigidBody"}],
       "children": [{"name": "BarbellRoot", "children": [
         {"name": "C"}, {"name": "R"}, {"name": "L"}, {"name": "H"}, {"name": "V"}, {"name": "B"}]}]}]})"),
                    "bare.json");
    host.tick(kFrame);
    PlayerController& player = *PlayerController::instance;
    EXPECT_TRUE(logged(host, "Joystick"));
    EXPECT_TRUE(logged(host, "Animator"));

    player.PickUpPlate({0, 0, 0});
    EXPECT_EQ(player.pickedPlatesAmount(), 1);
    EXPECT_TRUE(player.isCapacityFull()) << "without a registry no capacity is known";
    // Without a registry there is no wallet: the credit is dropped with a log line naming the
    // amount, and even a price of 1 is refused.
    player.AddCash(10, {0, 0, 0});
    EXPECT_TRUE(logged(host, "no GlobalVariables to credit 10"));
    EXPECT_FALSE(player.SpendCash(1));
    host.tick(kFrame);
}

TEST(WalletStartTest, WithoutACameraTheIconStillLandsAndTheCounterUpdates) {
    host::Host host;
    host::loadScene(host, host::Json::parse(R"({"nodes": [
      {"name": "Registry", "components": [{"type": "GlobalVariables"}]},
      {"name": "HUD", "components": [{"type": "UIManager", "cashIcon": "@HUD/Icon", "cashText": "@HUD/Text",
          "UICashContainer": "@HUD/Flying"}],
       "children": [{"name": "Icon", "components": [{"type": "UIImage"}]},
                    {"name": "Text", "components": [{"type": "UIText"}]},
                    {"name": "Flying", "components": [{"type": "UIRect"}]}]}]})"),
                    "no-camera.json");
    host.tick(kFrame);
    GlobalVariables::instance->cashAmount = 5;
    // Only the start point is passed, so the 5 on the counter is read from the registry at the
    // landing; no player is needed.
    UIManager::instance->CashTransfer({0, 0, 0});
    EXPECT_TRUE(logged(host, "no camera"));
    // Forty frames must outlast the 0.5 s flight, which holds while a frame is at least 0.0125 s
    // long.
    for (int i = 0; i < 40; ++i) host.tick(kFrame);
    EXPECT_EQ(UIManager::instance->cashText->text, "5");
}

}  // namespace
}  // namespace player_test
