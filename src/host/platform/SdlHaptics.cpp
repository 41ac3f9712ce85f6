#include "host/platform/SdlHaptics.h"

#include <cstdint>

#include "host/platform/Gamepads.h"

namespace host::platform {
namespace {

/// A heavy impact is a short hard knock, a success a longer soft one.
constexpr float kHeavyStrength = 0.8f;
constexpr uint32_t kHeavyMs = 60;
constexpr float kSuccessStrength = 0.5f;
constexpr uint32_t kSuccessMs = 140;

}  // namespace

void SdlHaptics::output(HapticType type) {
    if (!enabled_) return;
    const bool heavy = type == HapticType::HeavyImpact;
    pads_.rumble(heavy ? kHeavyStrength : kSuccessStrength, heavy ? kHeavyMs : kSuccessMs);
}

}  // namespace host::platform
