/*
 * Measures the samples that synthesizeClip and synthesizeBed return. Loudness is taken at the
 * volume a sound is played at, so sounds played at different volumes compare as heard. The payment
 * tick must lie near the median of the other clips, and each looping bed well below the median of
 * all the clips.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <tuple>
#include <vector>

#include "host/platform/ClipSynth.h"

using namespace host::platform;

TEST(ClipSynth, EveryClipIsAShortAudibleSound) {
    for (std::string_view name : kClipNames) {
        const std::vector<int16_t> s = synthesizeClip(name);
        int peak = 0;
        for (int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
        EXPECT_GT(s.size(), static_cast<size_t>(kSampleRate / 100)) << name;
        EXPECT_LT(s.size(), static_cast<size_t>(kSampleRate)) << name;
        EXPECT_GT(peak, 3000) << name;
        // Ends faded out, so the clip does not click.
        EXPECT_LT(std::abs(static_cast<int>(s.back())), 200) << name;
    }
    EXPECT_NE(synthesizeClip("collect"), synthesizeClip("expand"));
}

namespace {

/// Loudness of samples played at `volume`: their RMS, in dB below full scale.
double loudness(const std::vector<int16_t>& s, double volume) {
    // Summed as double, since two full-scale squares already overflow an int. Samples all at 16384
    // with volume 0.5 give 0.25 of full scale, about -12 dB; silence gives minus infinity.
    double sum = 0;
    for (int16_t v : s) sum += static_cast<double>(v) * v;
    return 20 * std::log10(std::sqrt(sum / static_cast<double>(s.size())) * volume / 32768);
}

/// The volume the game plays each clip at: every one at full volume but the payment tick.
double volumeOf(std::string_view name) {
    // 0.3 takes off about 10.5 dB, which the tick's own samples have to make up.
    return name == "sfxPurchase" ? 0.3 : 1.0;
}

}  // namespace

TEST(ClipSynth, ThePaymentTicksSoundAsLoudAsTheOtherClips) {
    std::vector<double> others;
    for (std::string_view name : kClipNames)
        if (name != "sfxPurchase") others.push_back(loudness(synthesizeClip(name), volumeOf(name)));
    std::sort(others.begin(), others.end());
    // With an even count this is the upper of the two middle values.
    const double median = others[others.size() / 2];
    const double tick = loudness(synthesizeClip("sfxPurchase"), volumeOf("sfxPurchase"));
    // 6 dB either way is about half to twice the amplitude.
    EXPECT_NEAR(tick, median, 6) << "the ticks at " << tick << " dB, the other clips' median at " << median;
}

TEST(ClipSynth, TheMusicAndTheAmbienceLoopWithoutASeamUnderTheEffects) {
    // Unlike the tick's test, this list includes the payment tick.
    std::vector<double> effects;
    for (std::string_view name : kClipNames)
        effects.push_back(loudness(synthesizeClip(name), volumeOf(name)));
    std::sort(effects.begin(), effects.end());
    const double quietMedian = effects[effects.size() / 2];
    for (const auto& [bed, volume, name] : {std::tuple{Bed::Music, kMusicVolume, "music"},
                                            std::tuple{Bed::Ambience, kAmbienceVolume, "ambience"}}) {
        const std::vector<int16_t> s = synthesizeBed(bed);
        EXPECT_GT(s.size(), static_cast<size_t>(4 * kSampleRate)) << name << ": seconds long, not a blip";
        // Where the loop starts again it goes on from where it ended.
        EXPECT_LT(std::abs(s.back() - s.front()), 400) << name;
        const double level = loudness(s, volume);
        EXPECT_GT(level, -60) << name << " is heard";
        // At least 6 dB under means at most about half the median clip's amplitude.
        EXPECT_LT(level, quietMedian - 6)
            << name << " at " << level << " dB under the effects' " << quietMedian;
    }
    EXPECT_NE(synthesizeBed(Bed::Music), synthesizeBed(Bed::Ambience));
}
