/*
 * Synthesizes each named clip and checks its length, loudness and quiet ending, then that two
 * different names give different samples.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/platform/ClipSynth.h"

using namespace host::platform;

TEST(ClipSynth, EveryClipIsAShortAudibleSound) {
    for (std::string_view name : kClipNames) {
        const std::vector<int16_t> s = synthesizeClip(name);
        int peak = 0;
        // Widened to int because the magnitude of -32768 does not fit in 16 bits.
        for (int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
        EXPECT_GT(s.size(), static_cast<size_t>(kSampleRate / 100)) << name;
        EXPECT_LT(s.size(), static_cast<size_t>(kSampleRate)) << name;
        EXPECT_GT(peak, 3000) << name;
        // Ends faded out, so the clip does not click.
        EXPECT_LT(std::abs(static_cast<int>(s.back())), 200) << name;
    }
    EXPECT_NE(synthesizeClip("collect"), synthesizeClip("expand"));
}
