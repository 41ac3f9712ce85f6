#pragma once
// Device haptics.
#include <vector>

#include "host/devices/BoundedHistory.h"

namespace host {

enum class HapticType { HeavyImpact, Success };

/// Device haptics: the most recent pulses are recorded, for tests and the state. A desktop has no
/// haptic device, and a gamepad is never rumbled for them.
class Haptics {
public:
    void pulse(HapticType type) { pulses_.push(type); }
    /// The most recent pulses, oldest first.
    const std::vector<HapticType>& pulses() const { return pulses_.kept(); }

private:
    BoundedHistory<HapticType> pulses_;
};

}  // namespace host
