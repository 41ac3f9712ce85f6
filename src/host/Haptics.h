#pragma once
// Device haptics.
#include <vector>

namespace host {

enum class HapticType { HeavyImpact, Success };

/// Device haptics; every pulse is recorded, and a window adds a rumble device when it has one.
class Haptics {
public:
    virtual ~Haptics() = default;
    void pulse(HapticType type) {
        pulses_.push_back(type);
        output(type);
    }
    const std::vector<HapticType>& pulses() const { return pulses_; }

protected:
    virtual void output(HapticType) {}

private:
    std::vector<HapticType> pulses_;
};

}  // namespace host
