// The hand-over from the "Drag to move" card to the first goal on the default gym: the moment the
// avatar first walks, a marker stands over the serve zone, until the guidance's own arrow shows.
#include <gtest/gtest.h>

#include <string>

#include "core/GlobalVariables.h"
#include "guidance/ArrowIndicator.h"
#include "host/Host.h"
#include "host/devices/Input.h"
#include "host/files/SceneFile.h"
#include "host/save/SaveStore.h"
#include "support/Helpers.h"

namespace {

const std::string kGym = std::string(PLATEHOUSE_ASSETS_DIR) + "/scenes/gym.json";

struct Gym {
    host::Host host{[] {
        host::HostOptions o;
        o.assetsDir = PLATEHOUSE_ASSETS_DIR;
        return o;
    }()};
    void start() {
        host::loadSceneFile(host, kGym);
        host.tick(test_support::kFrame);
    }
    host::SceneNode& marker() { return test_support::nodeAt(host, "Gym/FirstGoal/Marker"); }
    bool arrowShown() { return ArrowIndicator::instance->arrow->activeSelf(); }
    /// A short push of the stick: the avatar's first walk.
    void walk() {
        host::Joystick* stick = host.scene().findWithTag("Joystick")->getComponent<host::Joystick>();
        stick->setAxes(0, 1);
        test_support::runFor(host, 0.2);
        stick->setAxes(0, 0);
        host.tick(test_support::kFrame);
    }
};

}  // namespace

TEST(FirstGoal, TheCardHandsOverToTheServeZoneAtOnceAndTheArrowTakesOver) {
    Gym gym;
    gym.start();
    test_support::runFor(gym.host, 0.5);
    EXPECT_FALSE(gym.marker().activeInHierarchy()) << "while the card says drag to move";
    gym.walk();
    EXPECT_FALSE(test_support::nodeAt(gym.host, "Gym/HUD/MoveHint").activeSelf());
    ASSERT_TRUE(gym.marker().activeInHierarchy()) << "the moment the card goes";
    const host::vec3 zone = test_support::nodeAt(gym.host, "Gym/VendingMachine/HOLO").position();
    EXPECT_TRUE(test_support::Near(gym.marker().position(), zone));
    EXPECT_FALSE(gym.arrowShown()) << "the guidance's arrow keeps its own time";
    // The first customer reaches the queue: the arrow points at the serve zone, the marker goes.
    double waited = 0;
    while (!gym.arrowShown() && waited < 30) {
        gym.host.tick(test_support::kFrame);
        waited += test_support::kFrame;
        if (!gym.arrowShown()) {
            ASSERT_TRUE(gym.marker().activeInHierarchy()) << "at " << waited << " s";
        }
    }
    ASSERT_TRUE(gym.arrowShown());
    gym.host.tick(test_support::kFrame);
    EXPECT_FALSE(gym.marker().activeInHierarchy());
    ArrowIndicator::instance->StopIndicating();
    test_support::runFor(gym.host, 1);
    EXPECT_FALSE(gym.marker().activeInHierarchy()) << "for good";
}

TEST(FirstGoal, ASavedGameUnderWayShowsNone) {
    Gym gym;
    gym.host.saveStore().save("firstVendingServed", true);
    gym.start();
    gym.walk();
    test_support::runFor(gym.host, 1);
    EXPECT_FALSE(gym.marker().activeInHierarchy());
}
