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

/// The beds the sound device plays under the effects from its start, each looping without a seam:
/// a light music loop, and a soft gym ambience (the air, a murmur, a plate set down now and then).
enum class Bed { Music, Ambience };
std::vector<int16_t> synthesizeBed(Bed bed);
/// The volume each bed plays at (1 = an effect's full volume): well under the effects.
constexpr float kMusicVolume = 0.3f;
constexpr float kAmbienceVolume = 0.22f;

}  // namespace host::platform
