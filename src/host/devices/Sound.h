#pragma once
// One-shot sounds, recorded as they start; a window adds real output.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/devices/BoundedHistory.h"
#include "host/scene/Resources.h"

namespace host {

/// Plays one-shot sounds. The recording backend keeps the most recent sounds started and a count
/// of every clip; a window adds output.
class SoundManager {
public:
    struct Played {
        std::string clip;
        float volume;
        double time;
    };
    virtual ~SoundManager() = default;
    void play(const AudioClip& clip, float volume, double time) {
        played_.push({clip.name, volume, time});
        ++counts_[clip.name];
        output(clip, volume);
    }
    /// The most recent sounds started, oldest first.
    const std::vector<Played>& played() const { return played_.kept(); }
    /// How many times `clip` was started in all.
    int count(std::string_view clip) const;

protected:
    virtual void output(const AudioClip&, float) {}

private:
    BoundedHistory<Played> played_;
    /// Starts per clip name; clips are few, so this stays small.
    std::map<std::string, int, std::less<>> counts_;
};

}  // namespace host
