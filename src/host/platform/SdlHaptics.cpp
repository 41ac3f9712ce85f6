/*
 * Plays each pulse as a rumble on the first SDL haptic device, with strength and length chosen by
 * its type. A device that cannot rumble is closed during construction, so a non-null `device_` is
 * ready to play.
 */
#include "host/platform/SdlHaptics.h"

#include <SDL2/SDL.h>

namespace host::platform {
namespace {

constexpr float kHeavyStrength = 0.8f;
constexpr Uint32 kHeavyMs = 60;
constexpr float kSuccessStrength = 0.5f;
constexpr Uint32 kSuccessMs = 140;

}  // namespace

SdlHaptics::SdlHaptics() {
    if (SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) return;
    if (SDL_NumHaptics() > 0) device_ = SDL_HapticOpen(0);
    if (device_ && SDL_HapticRumbleInit(device_) != 0) {
        SDL_HapticClose(device_);
        device_ = nullptr;
    }
}

SdlHaptics::~SdlHaptics() {
    if (device_) SDL_HapticClose(device_);
    SDL_QuitSubSystem(SDL_INIT_HAPTIC);
}

void SdlHaptics::output(HapticType type) {
    if (!device_ || !enabled_) return;
    // Every type other than HeavyImpact gets the weaker, longer success rumble.
    const bool heavy = type == HapticType::HeavyImpact;
    SDL_HapticRumblePlay(device_, heavy ? kHeavyStrength : kSuccessStrength, heavy ? kHeavyMs : kSuccessMs);
}

}  // namespace host::platform
