#pragma once
// Device haptics.
#include <vector>

#include "host/Recording.h"

namespace host {

enum class HapticType { HeavyImpact, Success };

/// Device haptics; the most recent pulses are recorded, and a window adds a rumble device when it
/// has one.
class Haptics {
public:
    virtual ~Haptics() = default;
    void pulse(HapticType type) {
        pulses_.push(type);
        output(type);
    }
    /// The most recent pulses, oldest first.
    const std::vector<HapticType>& pulses() const { return pulses_.kept(); }

protected:
    virtual void output(HapticType) {}

private:
    Recording<HapticType> pulses_;
};

}  // namespace host
