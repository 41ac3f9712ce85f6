#pragma once
// One-shot sounds, recorded as they start; a window adds real output.
#include <string>
#include <string_view>
#include <vector>

#include "host/Resources.h"

namespace host {

/// Plays one-shot sounds. The recording backend keeps every sound started; a window adds output.
class SoundManager {
public:
    struct Played {
        std::string clip;
        float volume;
        double time;
    };
    virtual ~SoundManager() = default;
    void play(const AudioClip& clip, float volume, double time) {
        played_.push_back({clip.name, volume, time});
        output(clip, volume);
    }
    const std::vector<Played>& played() const { return played_; }
    int count(std::string_view clip) const;

protected:
    virtual void output(const AudioClip&, float) {}

private:
    std::vector<Played> played_;
};

}  // namespace host
