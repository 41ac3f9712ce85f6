#pragma once
// Device haptics.
#include <vector>

#include "host/Recording.h"

namespace host {

enum class HapticType { HeavyImpact, Success };

/// Device haptics; desktops have no device, so pulses are only recorded (the most recent ones).
class Haptics {
public:
    void pulse(HapticType type) { pulses_.push(type); }
    /// The most recent pulses, oldest first.
    const std::vector<HapticType>& pulses() const { return pulses_.kept(); }

private:
    Recording<HapticType> pulses_;
};

}  // namespace host
