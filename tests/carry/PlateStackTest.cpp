// The plates on the barbell: where each one lands, which colour it gets, how the most recent one
// goes to a machine, and how the bar and its rig follow the load.
#include <gtest/gtest.h>

#include <vector>

#include "carry/PlateStack.h"
#include "core/ColorChanger.h"
#include "host/devices/Animation.h"
#include "host/devices/Haptics.h"
#include "host/devices/Material.h"
#include "host/devices/Sound.h"
#include "player/PlayerScene.h"

namespace player_test {
namespace {

// Away from the rig and unlike zero in each axis, so a plate still at its start cannot pass for
// one that has landed.
const host::vec3 kStorageOrigin{3, 0.5f, -2};

// Plates are driven through the player's own calls, and results are read back from the scene
// nodes. The helpers dereference what they look up, so a misspelt child name fails inside the
// helper, not in an expectation.
class PlateStackTest : public PlayerSceneTest {
protected:
    const PlateStack& stack() { return player().plateStack(); }
    host::SceneNode& rig(const char* child) { return *at("Player/BarbellRoot").find(child); }
    // Index 0 is the oldest plate still carried. A hand-over removes from the end, so lower
    // indexes stay valid, but a test that follows a departing plate must keep its node first.
    host::SceneNode& plate(size_t i) { return *stack().plates().at(i); }
    host::Color colorOf(host::SceneNode& plate) { return plate.getComponent<host::Renderer>()->color; }
    // No frame runs between the pick-ups, so all n plates take off together and one run of
    // kFlightSeconds lands them all.
    void pickUp(int n) {
        for (int i = 0; i < n; ++i) player().PickUpPlate(kStorageOrigin);
    }
    // Each plate is sent to the same slot(0), whatever n is; only the order of the plates in the
    // machine's list tells them apart.
    void handOver(int n) {
        for (int i = 0; i < n; ++i) player().SpendPlate(slot(0), machine().plateReceiver());
    }
};

TEST_F(PlateStackTest, PlatesAlternateLeftAndRightAndSpreadOutward) {
    struct Landing {
        const char* marker;
        float shift;
    };
    // The offset grows by 0.08 after each left plate, and left plates subtract it while right ones
    // add it. It starts at 0, so the first goes left at 0, the second right at 0.08, the third
    // left at -0.08 and the fourth right at 0.16.
    const Landing expected[] = {
        {"LeftMarker", 0}, {"RightMarker", 0.08f}, {"LeftMarker", -0.08f}, {"RightMarker", 0.16f}};

    pickUp(4);
    ASSERT_EQ(player().pickedPlatesAmount(), 4);
    // Must come before the first frame, since from then on the flight moves the plate away from
    // the storage.
    EXPECT_TRUE(Near(plate(0).position(), kStorageOrigin)) << "a plate starts where the storage hands it out";
    EXPECT_TRUE(Near(plate(0).rotation(), host::identityRotation()));
    run(PlateStack::kFlightSeconds);

    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        host::SceneNode& marker = rig(expected[i].marker);
        EXPECT_EQ(plate(i).parent(), &rig("PlateContainer"));
        // Compared in local coordinates, because the rig itself is easing toward the carrying pose
        // at the same time and world positions would shift with it.
        EXPECT_TRUE(
            Near(plate(i).localPosition(), marker.localPosition() + host::vec3(expected[i].shift, 0, 0)));
        EXPECT_TRUE(Near(plate(i).localRotation(), marker.localRotation()));
    }
    // A right plate leaves the offset as it is, so the fifth plate would go left with the same
    // 0.16 the fourth used.
    EXPECT_FLOAT_EQ(stack().nextOffset(), 0.16f);
    EXPECT_FALSE(stack().nextIsRight());
}

TEST_F(PlateStackTest, HandOverTakesTheMostRecentPlateAndUndoesItsPickUp) {
    pickUp(3);
    // The node is kept by pointer because plate(2) no longer exists once the hand-over has
    // shortened the stack.
    host::SceneNode* third = &plate(2);
    run(PlateStack::kFlightSeconds);

    handOver(1);
    EXPECT_EQ(player().pickedPlatesAmount(), 2);
    ASSERT_EQ(machine().acquiredPlates.size(), 1u);
    EXPECT_EQ(machine().acquiredPlates[0].get(), third);
    EXPECT_EQ(third->parent(), &at("MachineParts/Plates"));
    EXPECT_TRUE(Near(third->localScale(), host::vec3(1)))
        << "the player's plate takes the machine's scale, not its size on the bar";
    // Three pick-ups had brought the offset to 0.16 with the right side next. Undoing the third, a
    // left plate, takes back its 0.08 step and its turn.
    EXPECT_FLOAT_EQ(stack().nextOffset(), 0.08f);
    EXPECT_FALSE(stack().nextIsRight()) << "the next plate goes left again";

    run(PlateStack::kFlightSeconds);
    EXPECT_TRUE(Near(third->position(), slot(0).position()));
    EXPECT_TRUE(Near(third->rotation(), slot(0).rotation()));

    // The replacement must land where the third plate had been, 0.08 to the left of the marker,
    // with no gap and no overlap.
    pickUp(1);
    run(PlateStack::kFlightSeconds);
    EXPECT_TRUE(Near(plate(2).localPosition(), rig("LeftMarker").localPosition() - host::vec3(0.08f, 0, 0)));
}

TEST_F(PlateStackTest, HandOverDuringThePickUpFlightEndsExactlyOnTheSlot) {
    pickUp(1);
    host::SceneNode& flying = plate(0);
    run(0.2);  // still on its way to the bar
    player().SpendPlate(slot(1), machine().plateReceiver());
    run(PlateStack::kFlightSeconds);
    // Compared exactly, not with Near: the hand-over flight has to finish on the slot's own
    // position even though it began in mid-air.
    EXPECT_EQ(flying.position(), slot(1).position());
    EXPECT_TRUE(Near(flying.rotation(), slot(1).rotation(), 1e-6f));
    run(1);
    EXPECT_EQ(flying.position(), slot(1).position())
        << "nothing of the pick-up flight is left to pull it away";
}

TEST_F(PlateStackTest, PlayerPlatesCycleThroughThePaletteOnLeftSidePickUps) {
    pickUp(8);
    run(PlateStack::kFlightSeconds);  // a plate's own ColorChanger would have struck by now
    // The palette steps on before each left plate is painted, so the first pair gets kB, not kA.
    // The right plate reuses the current colour, and after kA the cycle returns to kB for the
    // fourth pair.
    const host::Color expected[] = {kB, kB, kC, kC, kA, kA, kB, kB};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(colorOf(plate(i)), expected[i]) << "plate " << i + 1;
        EXPECT_FALSE(plate(i).getComponent<ColorChanger>()->enabled());
    }

    // Plates leave last first, so acquiredPlates[0] is the eighth one picked up, painted kB. The
    // next left pick-up steps on to kC.
    handOver(8);
    EXPECT_EQ(colorOf(*machine().acquiredPlates[0]), kB) << "a handed-over plate keeps its colour";
    pickUp(2);
    EXPECT_EQ(colorOf(plate(0)), kC) << "the palette runs on; it does not restart with an empty bar";
    EXPECT_EQ(colorOf(plate(1)), kC);
}

TEST_F(PlateStackTest, RightSidePlateTakesTheColourOfTheLastLeftSidePickUp) {
    pickUp(3);  // B, B, C
    // The third and second plates go, leaving one kB plate and the right side next. A right
    // pick-up does not step the palette, so it gets the current kC and not the colour of its
    // neighbour on the bar.
    handOver(2);
    pickUp(1);
    ASSERT_EQ(player().pickedPlatesAmount(), 2);
    EXPECT_EQ(colorOf(plate(0)), kB);
    EXPECT_EQ(colorOf(plate(1)), kC) << "the third plate left the bar, but its colour is still current";
    run(PlateStack::kFlightSeconds);
    EXPECT_TRUE(Near(plate(1).localPosition(), rig("RightMarker").localPosition() + host::vec3(0.08f, 0, 0)))
        << "and it went to the right side";
}

TEST_F(PlateStackTest, PickUpSoundsAndPulses) {
    pickUp(2);
    EXPECT_EQ(host.sound().count("collect"), 2);
    EXPECT_EQ(host.sound().played().front().volume, 1.0f);
    EXPECT_EQ(host.haptics().pulses(),
              (std::vector{host::HapticType::HeavyImpact, host::HapticType::HeavyImpact}));
}

TEST_F(PlateStackTest, CapacityIsFullAtTheRegistryLimit) {
    registry().playerMaxPlates = 3;
    pickUp(2);
    EXPECT_FALSE(player().isCapacityFull());
    pickUp(1);
    EXPECT_TRUE(player().isCapacityFull());
    EXPECT_TRUE(player().hasPlate());
}

TEST_F(PlateStackTest, BarSwitchesPoseAtOnceAndTheRigEasesAfterIt) {
    host::SceneNode& bar = rig("Barbell");
    host::SceneNode& root = at("Player/BarbellRoot");
    EXPECT_FALSE(animator().getBool("hasPlates"));
    EXPECT_TRUE(Near(bar.position(), rig("VerticalBarPos").position()))
        << "the bar rests from the first frame";
    EXPECT_TRUE(Near(bar.rotation(), rig("VerticalBarPos").rotation()));

    pickUp(1);
    EXPECT_TRUE(animator().getBool("hasPlates"));
    // No frame has run since the pick-up, so the bar's pose has to change inside the call itself.
    // Bar and pose markers belong to the same rig, which keeps this true while the rig moves.
    EXPECT_TRUE(Near(bar.position(), rig("HorizontalBarPos").position()));
    EXPECT_TRUE(Near(bar.rotation(), rig("HorizontalBarPos").rotation()));

    // Each frame the rig covers 5 x dt of the way that is left toward the carrying pose.
    host::SceneNode& carry = at("Player/CarryPose");
    // Measured after the pick-up but before a frame, so it is the whole way still to go. With a
    // frame of 0.02 s, for example, one tick would cover a tenth of it.
    const float before = glm::distance(root.position(), carry.position());
    host.tick(kFrame);
    EXPECT_NEAR(glm::distance(root.position(), carry.position()), before * (1 - 5 * kFrame), 1e-4);
    // Easing by a share of the rest never quite arrives, but after 3 s less than a millionth of
    // the way is left, well within the tolerances below.
    run(3);
    EXPECT_TRUE(Near(root.position(), carry.position(), 1e-3f));
    EXPECT_TRUE(Near(root.rotation(), carry.rotation(), 1e-5f));

    handOver(1);
    EXPECT_FALSE(animator().getBool("hasPlates"));
    EXPECT_TRUE(Near(bar.position(), rig("VerticalBarPos").position()))
        << "the last hand-over rests the bar at once";
    host::SceneNode& rest = at("Player/RestPose");
    const float away = glm::distance(root.position(), rest.position());
    host.tick(kFrame);
    EXPECT_LT(glm::distance(root.position(), rest.position()), away) << "and the rig eases back";
    run(3);
    EXPECT_TRUE(Near(root.position(), rest.position(), 1e-3f));
}

TEST_F(PlateStackTest, StateDumpShowsTheLoad) {
    pickUp(2);
    const host::Json fields = player().typeInfo()->writeFields(player());
    EXPECT_EQ(fields["pickedPlatesAmount"], 2);
    EXPECT_EQ(fields["isMoving"], false);
}

/// A carrier in the trainers' style: no feedback, the plates' own colours, the world size kept.
class PlainCarrier : public host::Component {
public:
    explicit PlainCarrier(host::SceneNode& rigRoot) : rigRoot(rigRoot) {}
    // TakeRig is handed the Animator of this node, so the Animator must be added before this
    // component, as the trainer test does.
    void onCreate() override { stack.TakeRig(&rigRoot, getComponent<host::Animator>()); }
    host::SceneNode& rigRoot;
    // Only the capacity is set; the other style fields keep their defaults, which is what makes
    // this carrier plain. The capacity is a pointer to a registry member, so the limit can still
    // change after the stack is built.
    PlateStack stack{*this, CarrierStyle{.capacity = &GlobalVariables::trainerMaxPlates}};
};

TEST_F(PlateStackTest, TrainerStyleCarrierKeepsThePlatesOwnColoursAndSize) {
    host::SceneNode& trainer = host.scene().createNode("Trainer");
    host::SceneNode& root = host.scene().createNode("BarbellRoot", &trainer);
    // Six children, as many as the rig needs. Apart from PlateContainer their names differ from
    // the player's rig, so the stack must work without those names.
    for (const char* name : {"PlateContainer", "Right", "Left", "Horizontal", "Vertical", "Bar"})
        host.scene().createNode(name, &root);
    trainer.addComponent<host::Animator>();
    PlateStack& plain = trainer.addComponent<PlainCarrier>(root).stack;
    registry().trainerMaxPlates = 2;

    plain.PickUpPlate(kStorageOrigin);
    EXPECT_FALSE(plain.isCapacityFull()) << "the trainers' capacity counts, not the player's";
    plain.PickUpPlate(kStorageOrigin);
    EXPECT_TRUE(plain.isCapacityFull());
    EXPECT_TRUE(trainer.getComponent<host::Animator>()->getBool("hasPlates"));
    EXPECT_EQ(host.sound().count("collect"), 0);
    EXPECT_TRUE(host.haptics().pulses().empty());

    // The colours are read only after a frame, which gives each plate's own ColorChanger the
    // chance to paint.
    host.tick(kFrame);
    // The first plate's list stands for all of them, which holds as long as the plates share one
    // set of colours.
    const std::vector<host::Color> own = plain.plates()[0]->getComponent<ColorChanger>()->colors;
    for (const auto& p : plain.plates()) {
        const host::Color c = p->getComponent<host::Renderer>()->color;
        EXPECT_NE(std::find(own.begin(), own.end(), c), own.end()) << "a colour of the plate's own list";
        EXPECT_TRUE(c != kA && c != kB && c != kC);
    }

    plain.SpendPlate(slot(0), machine().plateReceiver());
    // Local 0.5 under a parent of scale 2 gives world size 1. The player's plate instead ends with
    // local scale 1 and so grows with the machine.
    EXPECT_TRUE(Near(machine().acquiredPlates[0]->localScale(), host::vec3(0.5f)))
        << "under the double-size machine the plate keeps its world size";
}

TEST_F(PlateStackTest, IncompleteRigIsReportedAndTakesNoPlates) {
    host::SceneNode& carrier = host.scene().createNode("Broken");
    host::SceneNode& root = host.scene().createNode("BarbellRoot", &carrier);
    // One child of the six, so taking the rig fails as soon as the component is added, before any
    // frame runs.
    host.scene().createNode("PlateContainer", &root);
    PlateStack& broken = carrier.addComponent<PlainCarrier>(root).stack;
    EXPECT_TRUE(logged(host, "the barbell rig needs 6"));

    broken.PickUpPlate(kStorageOrigin);
    broken.CheckBarbellHold();
    EXPECT_EQ(broken.pickedPlatesAmount(), 0);
    // Nothing is expected afterwards: the point is that a frame with a rejected rig runs through.
    host.tick(kFrame);
}

}  // namespace
}  // namespace player_test
