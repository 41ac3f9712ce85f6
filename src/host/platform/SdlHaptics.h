#pragma once
// Haptics through SDL: a rumble device when SDL finds one, else pulses are only recorded.
#include "host/Haptics.h"

typedef struct _SDL_Haptic SDL_Haptic;

namespace host::platform {

class SdlHaptics : public Haptics {
public:
    SdlHaptics();
    ~SdlHaptics() override;
    bool live() const { return device_ != nullptr; }
    /// Haptics on or off (the pause menu's toggle).
    void setEnabled(bool on) { enabled_ = on; }
    bool enabled() const { return enabled_; }

protected:
    void output(HapticType type) override;

private:
    SDL_Haptic* device_ = nullptr;
    bool enabled_ = true;
};

}  // namespace host::platform
