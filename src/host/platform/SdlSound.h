#pragma once
// Sound output through SDL2_mixer: the synthesized clips, at the volumes the game asks for, over the
// device's own beds of music and gym ambience, which loop from the start while sound is on.
#include <map>
#include <string>
#include <vector>

#include "host/devices/Sound.h"

struct Mix_Chunk;

namespace host::platform {

class SdlSound : public SoundManager {
public:
    /// Opens the audio device and synthesizes the clips; with no device the game runs silent and
    /// `info` says so (one line).
    explicit SdlSound(std::string& info);
    ~SdlSound() override;

    /// Whether a device is open.
    bool live() const { return live_; }
    /// Sound on or off (the pause menu's toggle); off plays nothing, beds included, but still records.
    void setEnabled(bool on);
    bool enabled() const { return enabled_; }

protected:
    void output(const AudioClip& clip, float volume) override;

private:
    /// Opens the audio device, keeping the libraries' messages off the console; false without one.
    static bool openQuietly();
    struct Clip {
        std::vector<int16_t> samples;
        Mix_Chunk* chunk = nullptr;
    };
    std::map<std::string, Clip, std::less<>> clips_;
    /// The beds, each looping on a channel of its own that the effects never take.
    std::vector<Clip> beds_;
    bool live_ = false;
    bool enabled_ = true;
};

}  // namespace host::platform
