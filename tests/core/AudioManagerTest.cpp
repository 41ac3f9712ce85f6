// Sound effects: the purchase sound's gap, which keeps a price zone taking cash on every physics
// step from sounding on every one, and every other clip sounding each time it is asked for.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/AudioManager.h"
#include "host/Host.h"
#include "host/devices/Sound.h"
#include "support/Helpers.h"

namespace {

using test_support::kFrame;

class AudioManagerTest : public ::testing::Test {
protected:
    AudioManagerTest() {
        audio.collect = {"collect"};
        audio.moneySFX = {"moneySFX"};
        audio.sfxPurchase = {"sfxPurchase"};
        host.tick(kFrame);  // begun, with one frame step behind it
    }

    void purchase() { audio.PlaySound(audio.sfxPurchase, 0.3f, false, nullptr); }
    int purchases() { return host.sound().count("sfxPurchase"); }

    host::Host host;
    AudioManager& audio = host.scene().createNode("Audio").addComponent<AudioManager>();
};

TEST_F(AudioManagerTest, PurchaseAskedForEveryFrameSoundsEveryThirdFrame) {
    std::vector<bool> sounded;
    for (int frame = 0; frame < 12; ++frame) {
        const int before = purchases();
        purchase();
        purchase();  // a second request in the same frame is always silent
        sounded.push_back(purchases() > before);
        host.tick(kFrame);
    }
    EXPECT_EQ(sounded, (std::vector<bool>{true, false, false, true, false, false, true, false, false, true,
                                          false, false}));
    EXPECT_EQ(host.sound().played()[0].volume, 0.3f);
}

/// Asks for the purchase sound on every physics step, as a price zone taking cash does.
class CashTaker : public host::Component {
public:
    void onPhysicsStep() override {
        AudioManager::instance->PlaySound(AudioManager::instance->sfxPurchase, 0.3f, false, nullptr);
    }
};

TEST_F(AudioManagerTest, PriceZoneAtSixtyFramesSoundsAtMostEveryThirdFrameAndKeepsSounding) {
    host.scene().createNode("Zone").addComponent<CashTaker>();
    for (int i = 0; i < 120; ++i) host.tick(kFrame);
    std::vector<long> frames;
    for (const auto& p : host.sound().played()) frames.push_back(std::lround(p.time / kFrame));
    ASSERT_GE(frames.size(), 2u);
    for (size_t i = 1; i < frames.size(); ++i) {
        EXPECT_GE(frames[i] - frames[i - 1], 3)
            << "sounds in frames " << frames[i - 1] << " and " << frames[i];
        EXPECT_LE(frames[i] - frames[i - 1], 5) << "the zone went silent after frame " << frames[i - 1];
    }
}

TEST_F(AudioManagerTest, OtherClipsSoundEveryTimeOverlappingEvenInsideThePurchaseGap) {
    purchase();
    audio.PlaySound(audio.collect, 1, false, nullptr);
    audio.PlaySound(audio.collect, 1, false, nullptr);
    audio.PlaySound(audio.moneySFX, 1, false, nullptr);
    audio.PlaySound(audio.collect, 1, false, nullptr);
    EXPECT_EQ(host.sound().count("collect"), 3);
    EXPECT_EQ(host.sound().count("moneySFX"), 1);
    EXPECT_EQ(purchases(), 1);
    for (const auto& p : host.sound().played()) EXPECT_EQ(p.time, host.time()) << "all started at once";
}

TEST_F(AudioManagerTest, SecondAudioManagerDestroysItsOwnNode) {
    host::SceneNode& second = host.scene().createNode("Audio2");
    second.addComponent<AudioManager>();
    EXPECT_EQ(AudioManager::instance.get(), &audio);
    host.tick(kFrame);
    EXPECT_EQ(host.scene().findPath("Audio2"), nullptr);
    EXPECT_EQ(AudioManager::instance.get(), &audio);
}

}  // namespace
