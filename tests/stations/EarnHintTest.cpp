// The way to money on the default gym: while the arrow points at a machine the wallet cannot pay
// for, a line by its price says how much to earn; it goes once the wallet covers the price.
#include <gtest/gtest.h>

#include <string>

#include "core/GlobalVariables.h"
#include "guidance/ArrowIndicator.h"
#include "host/Host.h"
#include "host/devices/Hud.h"
#include "host/files/SceneFile.h"
#include "host/save/SaveStore.h"
#include "stations/EarnHint.h"
#include "support/Helpers.h"

TEST(EarnHint, SaysWhatToEarnWhileThePointedAtPriceIsMoreThanTheWallet) {
    host::HostOptions o;
    o.assetsDir = PLATEHOUSE_ASSETS_DIR;
    host::Host host(o);
    for (const char* flag : {"firstVendingServed", "barbellStorage", "firstFill", "firstUnlock"})
        host.saveStore().save(flag, true);
    host.saveStore().save("cashAmount", 10);
    host::loadSceneFile(host, std::string(PLATEHOUSE_ASSETS_DIR) + "/scenes/gym.json");
    host.tick(test_support::kFrame);
    const host::UIText& line = test_support::componentAt<host::UIText>(host, "Gym/EarnHint");
    EXPECT_EQ(line.text, "") << "no arrow, no line";

    // The guidance's Buy stage: the arrow at the goal beside the 30$ pull-up bar.
    ArrowIndicator::instance->Indicate(&test_support::nodeAt(host, "Gym/UnlockHint"));
    test_support::runFor(host, 0.1);
    EXPECT_EQ(line.text, "Earn 30$ to buy");
    const host::vec3 price = test_support::nodeAt(host, "Gym/Areas/Area1/PullUpBar/PriceText").position();
    EXPECT_TRUE(test_support::Near(line.node().position(), price + EarnHint::kFromPrice));

    GlobalVariables::instance->cashAmount = 30;
    test_support::runFor(host, 0.1);
    EXPECT_EQ(line.text, "") << "the wallet covers it";
    GlobalVariables::instance->cashAmount = 10;
    ArrowIndicator::instance->StopIndicating();
    test_support::runFor(host, 0.1);
    EXPECT_EQ(line.text, "") << "the arrow has gone";
}
