#include "host/platform/SdlSound.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "host/platform/ClipSynth.h"

namespace host::platform {
namespace {

constexpr int kChannels = 16;
/// The beds' channels, reserved below the effects' own: music, then ambience.
constexpr int kBedChannels = 2;
constexpr int kBufferSamples = 1024;

/// Standard error, sent elsewhere while it lives (the sound libraries' own chatter).
class StderrAside {
public:
    StderrAside() : saved_(dup(STDERR_FILENO)) {
        const int null = open("/dev/null", O_WRONLY);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~StderrAside() {
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    StderrAside(const StderrAside&) = delete;
    StderrAside& operator=(const StderrAside&) = delete;

private:
    int saved_;
};

}  // namespace

bool SdlSound::openQuietly() {
    // The audio library prints its failed probes (a machine with no sound card makes ALSA list
    // nine of them) straight to standard error; the game says in one line of its own what came of it.
    std::fflush(stderr);
    const StderrAside aside;
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 &&
           Mix_OpenAudio(kSampleRate, AUDIO_S16SYS, 1, kBufferSamples) == 0;
}

SdlSound::SdlSound(std::string& info) {
    if (!openQuietly()) {
        info = std::string("no audio device (") + SDL_GetError() + "): the game plays silent";
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    live_ = true;
    Mix_AllocateChannels(kChannels);
    Mix_ReserveChannels(kBedChannels);
    // The first seconds of a game are not silent: the beds start with the device, looping.
    const std::pair<Bed, float> beds[kBedChannels] = {{Bed::Music, kMusicVolume},
                                                      {Bed::Ambience, kAmbienceVolume}};
    beds_.resize(kBedChannels);
    for (int channel = 0; channel < kBedChannels; ++channel) {
        Clip& c = beds_[static_cast<size_t>(channel)];
        c.samples = synthesizeBed(beds[channel].first);
        c.chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(c.samples.data()),
                                    static_cast<Uint32>(c.samples.size() * sizeof(int16_t)));
        if (!c.chunk) continue;
        Mix_Volume(channel, static_cast<int>(beds[channel].second * MIX_MAX_VOLUME));
        Mix_PlayChannel(channel, c.chunk, -1);
    }
    for (std::string_view name : kClipNames) {
        Clip& c = clips_[std::string(name)];
        c.samples = synthesizeClip(name);
        c.chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(c.samples.data()),
                                    static_cast<Uint32>(c.samples.size() * sizeof(int16_t)));
    }
}

SdlSound::~SdlSound() {
    if (!live_) return;
    Mix_HaltChannel(-1);
    for (auto& [name, c] : clips_)
        if (c.chunk) Mix_FreeChunk(c.chunk);
    for (Clip& c : beds_)
        if (c.chunk) Mix_FreeChunk(c.chunk);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlSound::setEnabled(bool on) {
    enabled_ = on;
    if (!live_) return;
    for (int channel = 0; channel < kBedChannels; ++channel) {
        if (on)
            Mix_Resume(channel);
        else
            Mix_Pause(channel);
    }
}

void SdlSound::output(const AudioClip& clip, float volume) {
    if (!live_ || !enabled_) return;
    auto it = clips_.find(clip.name);
    if (it == clips_.end() || !it->second.chunk) return;
    // Each request sounds on a channel of its own, overlapping the ones still playing.
    const int channel = Mix_PlayChannel(-1, it->second.chunk, 0);
    // The mixer picks the channel, so its volume can be set only after the play call; 0.5 becomes
    // 64 of 128.
    if (channel >= 0) Mix_Volume(channel, static_cast<int>(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

}  // namespace host::platform
