#pragma once
// The game's sound effects, synthesized at start so the game ships no audio files.
#include <cstdint>
#include <string_view>
#include <vector>

namespace host::platform {

/// Samples per second of every synthesized clip.
constexpr int kSampleRate = 44100;

/// The clips the game plays, by name.
constexpr std::string_view kClipNames[] = {"collect",    "expand",      "givingStuff",
                                           "moneySFX",   "openMachine", "sfxPurchase",
                                           "sfxUpgrade", "sfxUpgrade1", "sfxVitaminBar"};

/// Mono 16-bit samples of the clip `name`; an unknown name gets a short neutral blip.
std::vector<int16_t> synthesizeClip(std::string_view name);

}  // namespace host::platform
