#pragma once
// Haptics on a desktop: every pulse rumbles the gamepads plugged in (none, none felt); each pulse
// is recorded either way.
#include "host/Haptics.h"

namespace host::platform {

class Gamepads;

class SdlHaptics : public Haptics {
public:
    /// Rumbles `pads`, which outlive this.
    explicit SdlHaptics(Gamepads& pads) : pads_(pads) {}
    /// Haptics on or off (the pause menu's toggle).
    void setEnabled(bool on) { enabled_ = on; }
    bool enabled() const { return enabled_; }

protected:
    void output(HapticType type) override;

private:
    Gamepads& pads_;
    bool enabled_ = true;
};

}  // namespace host::platform
