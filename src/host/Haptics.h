#pragma once
// Device haptics.
#include <vector>

namespace host {

enum class HapticType { HeavyImpact, Success };

/// Device haptics; desktops have no device, so pulses are only recorded.
class Haptics {
public:
    void pulse(HapticType type) { pulses_.push_back(type); }
    const std::vector<HapticType>& pulses() const { return pulses_; }

private:
    std::vector<HapticType> pulses_;
};

}  // namespace host
