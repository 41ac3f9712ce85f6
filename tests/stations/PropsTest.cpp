// Scene props: the automatic door that opens for customers only, and the colour changer.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "core/ColorChanger.h"
#include "host/Host.h"
#include "host/devices/Animation.h"
#include "host/devices/Material.h"
#include "host/physics/Physics.h"
#include "stations/AutomaticDoor.h"
#include "support/Helpers.h"

namespace {

using test_support::kFrame;

/// A door whose trigger volume spans x in [-1, 1] around the origin, and four characters (kinematic
/// bodies placed by code) waiting outside it.
class AutomaticDoorTest : public ::testing::Test {
protected:
    // Builds Door, Model and Rig as a chain, because the door looks for its Animator on child 0 of
    // its own child 0. The rig is in place before the door component is added, and the closing
    // step lets everything begin with the characters still outside.
    AutomaticDoorTest() {
        host::SceneNode& model = host.scene().createNode("Model", &doorNode);
        animator = &host.scene().createNode("Rig", &model).addComponent<host::Animator>();
        host::Collider& volume = doorNode.addComponent<host::Collider>();
        volume.setCenter(host::vec3(0, 1, 0));
        volume.setSize(host::vec3(2, 2, 2));
        volume.setTrigger(true);
        doorNode.addComponent<AutomaticDoor>();
        customerA.setTag("Customer");
        customerB.setTag("Customer");
        player.setTag("Player");
        step();
    }

    host::SceneNode& character(const char* name) {
        host::SceneNode& node = host.scene().createNode(name);
        node.setPosition(kOutside);
        // A kinematic body is not moved by forces, so a character stays where a test puts it. With
        // a radius of 0.3 at x = 6 its nearest point is x = 5.7, well clear of the volume's edge
        // at x = 1.
        node.addComponent<host::RigidBody>().isKinematic = true;
        host::Collider& body = node.addComponent<host::Collider>();
        body.setShape(host::Collider::Shape::Capsule);
        body.setRadius(0.3f);
        body.setCenter(host::vec3(0, 1, 0));
        return node;
    }
    /// One frame holding exactly one physics step.
    void step() { host.tick(host::Host::kFixedStep); }
    // Reads the animator's flag rather than any state of the door, so a test can set the flag
    // itself and see whether the door changes it.
    bool open() const { return animator->getBool("Open"); }

    static constexpr host::vec3 kInside{0, 0, 0};
    static constexpr host::vec3 kOutside{6, 0, 0};
    // Has to stay the first of these non-static members: they are initialised in the order of
    // declaration, and the nodes below are created in this host's scene.
    host::Host host;
    host::SceneNode& doorNode = host.scene().createNode("Door");
    host::Animator* animator = nullptr;
    host::SceneNode& customerA = character("CustomerA");
    host::SceneNode& customerB = character("CustomerB");
    host::SceneNode& player = character("Player");
    // Gets no tag from the fixture, so besides the tagged player the tests also cover a body that
    // was never marked as anything.
    host::SceneNode& trainer = character("Trainer");
};

TEST_F(AutomaticDoorTest, OpenOnEveryStepACustomerStaysClosedWhenOneLeaves) {
    customerA.setPosition(kInside);
    step();
    EXPECT_TRUE(open());
    // Closes the door by hand, so the next true can only come from a stay and not from the flag
    // left by the entry.
    animator->setBool("Open", false);
    step();
    EXPECT_TRUE(open()) << "each stay opens it again";

    customerB.setPosition(kInside);
    step();
    // One customer's leaving may close the door for a moment while the other is inside. Two steps
    // follow so that a stay comes after the exit, whatever order the two arrive in within a step.
    customerA.setPosition(kOutside);
    step();
    step();
    EXPECT_TRUE(open()) << "the customer still inside opens it on its next stay";
    customerB.setPosition(kOutside);
    step();
    EXPECT_FALSE(open());
    // Nobody is inside any more, so a further step must not open the door again.
    step();
    EXPECT_FALSE(open());
}

TEST_F(AutomaticDoorTest, PlayerAndTrainersDoNotMoveIt) {
    player.setPosition(kInside);
    trainer.setPosition(kInside);
    for (int i = 0; i < 5; ++i) step();
    EXPECT_FALSE(open());

    // The flag is set by hand because these characters cannot open the door; otherwise a closing
    // on their exit would go unseen.
    animator->setBool("Open", true);
    player.setPosition(kOutside);
    trainer.setPosition(kOutside);
    step();
    EXPECT_TRUE(open()) << "their leaving does not close it either";
}

TEST(AutomaticDoorSetup, DoorWithoutItsAnimatorWarnsAndIgnoresCustomers) {
    host::Host host;
    host::SceneNode& doorNode = host.scene().createNode("Door");
    AutomaticDoor& door = doorNode.addComponent<AutomaticDoor>();
    host::SceneNode& customer = host.scene().createNode("Customer");
    customer.setTag("Customer");
    host.tick(kFrame);
    // The callbacks are called directly, as this door has no collider. Both have to cope with the
    // animator that was not found.
    door.onBodyStay(customer);
    door.onBodyExit(customer);
    // One warning over a begin, a stay and an exit: it must not be repeated for every customer on
    // every step.
    EXPECT_EQ(host.log().count("AutomaticDoor: no Animator on child 0 of child 0 of Door"), 1);
}

class ColorChangerTest : public ::testing::Test {
protected:
    /// A node with a grey renderer and a colour changer with `colors`.
    ColorChanger& plate(std::vector<host::Color> colors) {
        host::SceneNode& node = host.scene().createNode("Plate");
        // Grey is in none of the colour lists used here, so a renderer that is still grey was not
        // touched.
        node.addComponent<host::Renderer>().color = kGrey;
        ColorChanger& changer = node.addComponent<ColorChanger>();
        changer.colors = std::move(colors);
        return changer;
    }
    static host::Color colorOf(const ColorChanger& c) { return c.getComponent<host::Renderer>()->color; }

    static constexpr host::Color kGrey{0.5f, 0.5f, 0.5f, 1};
    static constexpr host::Color kRed{1, 0, 0, 1};
    static constexpr host::Color kGreen{0, 1, 0, 1};
    static constexpr host::Color kBlue{0, 0, 1, 1};
    host::Host host;
};

TEST_F(ColorChangerTest, SingleColourIsAlwaysApplied) {
    std::vector<ColorChanger*> plates;
    for (int i = 0; i < 5; ++i) plates.push_back(&plate({kRed}));
    host.tick(kFrame);
    for (ColorChanger* p : plates) EXPECT_EQ(colorOf(*p), kRed);
}

TEST_F(ColorChangerTest, EachPlateDrawsFromTheWholeListOnItsOwnMaterial) {
    std::vector<ColorChanger*> plates;
    // With three colours drawn evenly, the chance that 60 plates miss one is about 3 * (2/3)^60,
    // less than one in ten billion, so the test does not fail by bad luck. A single shared
    // material would leave just one colour in the set.
    for (int i = 0; i < 60; ++i) plates.push_back(&plate({kRed, kGreen, kBlue}));
    host.tick(kFrame);
    // Colours are stored as tuples because a set needs an ordering; alpha is left out, being 1 in
    // all three.
    std::set<std::tuple<float, float, float>> seen;
    for (ColorChanger* p : plates) seen.insert({colorOf(*p).r, colorOf(*p).g, colorOf(*p).b});
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(ColorChangerTest, DisabledBeforeItsFirstFrameAppliesNothing) {
    ColorChanger& changer = plate({kRed});
    changer.setEnabled(false);  // as the plate stack does right after creating a plate
    host.tick(kFrame);
    EXPECT_EQ(colorOf(changer), kGrey);
    // Being disabled puts off the begin itself, not just the colouring, so the changer has not
    // used up its one start.
    EXPECT_FALSE(changer.begun());
}

TEST_F(ColorChangerTest, EmptyListLeavesTheColourAsItIs) {
    ColorChanger& changer = plate({});
    host.tick(kFrame);
    EXPECT_EQ(colorOf(changer), kGrey);
    // An empty list has no valid index to draw, so the changer reports it with the node's name and
    // leaves the renderer alone.
    EXPECT_EQ(host.log().count("ColorChanger: no colours to choose from on Plate"), 1);
}

}  // namespace
