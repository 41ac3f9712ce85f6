// Moments that land on the default gym: an area bought shows its banner for a moment, and staff
// hired in play wear a "Hired!" badge for a moment, while staff there as the game loads wear none.
#include <gtest/gtest.h>

#include <string>

#include "core/BriefShow.h"
#include "host/Host.h"
#include "host/files/SceneFile.h"
#include "host/save/SaveStore.h"
#include "stations/AreaUnlocker.h"
#include "stations/VendingMachine.h"
#include "support/Helpers.h"

namespace {

host::HostOptions gymOptions() {
    host::HostOptions o;
    o.assetsDir = PLATEHOUSE_ASSETS_DIR;
    return o;
}

// Loads the scene and runs one frame so that the components begin. Whatever a test wants them to
// find in the save has to be stored before this call.
void startGym(host::Host& host) {
    host::loadSceneFile(host, std::string(PLATEHOUSE_ASSETS_DIR) + "/scenes/gym.json");
    host.tick(test_support::kFrame);
}

}  // namespace

TEST(Reveal, AnAreaBoughtShowsItsBannerForAMoment) {
    host::Host host(gymOptions());
    for (const char* flag : {"firstVendingServed", "barbellStorage", "firstFill", "firstUnlock", "progress1"})
        host.saveStore().save(flag, true);
    startGym(host);
    host::SceneNode& banner = test_support::nodeAt(host, "Gym/HUD/AreaBanner");
    EXPECT_FALSE(banner.activeSelf());
    EXPECT_TRUE(test_support::nodeAt(host, "Gym/Gates/Wall2").activeSelf());
    // A second of play separates the purchase from the load, so the banner answers the purchase
    // and not the start.
    test_support::runFor(host, 1);
    // Opens the area directly, without paying for it or walking to the zone.
    test_support::componentAt<AreaUnlocker>(host, "Gym/Zone2").UnlockArea();
    EXPECT_TRUE(banner.activeSelf());
    EXPECT_FALSE(test_support::nodeAt(host, "Gym/Gates/Wall2").activeSelf());
    EXPECT_TRUE(test_support::nodeAt(host, "Gym/Areas/Area2/Floor2Lit").activeInHierarchy())
        << "its floor lights up";
    // The two checks bracket the banner's time: still shown after 2 s, gone after 3 s.
    test_support::runFor(host, 2);
    EXPECT_TRUE(banner.activeSelf());
    test_support::runFor(host, 1);
    EXPECT_FALSE(banner.activeSelf()) << "it goes by itself";
}

TEST(Reveal, StaffHiredInPlayWearAHiredBadgeForAMomentAndStaffFromTheSaveNone) {
    {
        host::Host host(gymOptions());
        host.saveStore().save("firstVendingServed", true);
        startGym(host);
        host::SceneNode& badge = test_support::nodeAt(host, "Gym/VendingMachine/Cashier/HiredBadge");
        EXPECT_FALSE(badge.activeInHierarchy());
        test_support::runFor(host, 1);
        // Setting the flag alone shows nobody; CheckForCashier below acts on it. The second played
        // before this makes it a hiring in play.
        GlobalVariables::instance->cashier = true;
        test_support::componentAt<VendingMachine>(host, "Gym/VendingMachine").CheckForCashier();
        host.tick(test_support::kFrame);
        EXPECT_TRUE(badge.activeInHierarchy()) << "a cashier hired in play";
        test_support::runFor(host, 3.2);
        EXPECT_FALSE(badge.activeInHierarchy());
    }
    // The first host is gone by now, as its block has ended, so the two games do not share the
    // global registry instance.
    host::Host host(gymOptions());
    host.saveStore().save("firstVendingServed", true);
    host.saveStore().save("cashier", true);
    startGym(host);
    host.tick(test_support::kFrame);
    // The cashier has to be visible here, or a hidden badge would prove nothing. For the same
    // reason the badge is then read with activeSelf, which ignores its parents.
    EXPECT_TRUE(test_support::nodeAt(host, "Gym/VendingMachine/Cashier").activeInHierarchy());
    EXPECT_FALSE(test_support::nodeAt(host, "Gym/VendingMachine/Cashier/HiredBadge").activeSelf())
        << "a cashier from the save";
}
