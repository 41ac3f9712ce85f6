/*
 * Builds each sound effect from a short list of notes. `notesOf` maps a clip name to its notes,
 * and `synthesizeClip` adds them into one float buffer, shaping each with an envelope and a
 * waveform from `wave`, then converts the sum to 16-bit samples. Notes may overlap, and their
 * order in the list does not affect when they sound.
 */
#include "host/platform/ClipSynth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace host::platform {
namespace {

/// One tone of a clip: start (s), length (s), start and end pitch (Hz), loudness, waveform.
struct Note {
    float at, length, from, to, gain;
    // Entries that leave out the waveform are sines.
    enum Wave { Sine, Square, Triangle, Noise } wave = Sine;
};

// Full scale after clamping; it stays below the 16-bit limit of 32767.
constexpr float kPeak = 30000;
constexpr float kAttack = 0.005f;

// Phase counts cycles, so its fraction is the place within one period. The triangle runs from 1 at
// p = 0 down to -1 at p = 0.5 and back. Noise ignores phase and pitch: it steps the caller's
// state, with unsigned wraparound, and maps the top 24 bits to -1 up to just under 1.
float wave(Note::Wave w, double phase, uint32_t& noise) {
    const double p = phase - std::floor(phase);
    switch (w) {
        case Note::Square:
            return p < 0.5 ? 0.6f : -0.6f;
        case Note::Triangle:
            return static_cast<float>(4 * std::abs(p - 0.5) - 1);
        case Note::Noise:
            noise = noise * 1664525u + 1013904223u;
            return static_cast<float>(noise >> 8) / static_cast<float>(1u << 23) - 1;
        case Note::Sine:
            break;
    }
    return static_cast<float>(std::sin(2 * std::numbers::pi * p));
}

// A new clip needs an entry here and its name in `kClipNames`; with the name alone it would get
// the blip at the end.
std::vector<Note> notesOf(std::string_view name) {
    using N = Note;
    if (name == "collect") return {{0, 0.08f, 520, 780, 0.5f, N::Triangle}};
    if (name == "expand")
        return {{0, 0.16f, 392, 392, 0.45f},
                {0.12f, 0.16f, 523, 523, 0.45f},
                {0.24f, 0.35f, 659, 784, 0.5f},
                {0, 0.5f, 80, 40, 0.25f, N::Triangle}};
    if (name == "givingStuff")
        return {{0, 0.12f, 300, 220, 0.5f, N::Triangle}, {0, 0.06f, 0, 0, 0.15f, N::Noise}};
    if (name == "moneySFX") return {{0, 0.07f, 1318, 1318, 0.35f}, {0.06f, 0.16f, 1760, 1760, 0.35f}};
    if (name == "openMachine")
        return {{0, 0.12f, 523, 523, 0.4f, N::Square},
                {0.1f, 0.12f, 659, 659, 0.4f, N::Square},
                {0.2f, 0.25f, 1046, 1046, 0.35f, N::Square}};
    if (name == "sfxPurchase") return {{0, 0.03f, 1500, 1700, 0.25f}};
    if (name == "sfxUpgrade")
        return {{0, 0.35f, 330, 990, 0.45f, N::Triangle}, {0.1f, 0.3f, 660, 1320, 0.2f}};
    if (name == "sfxUpgrade1") return {{0, 0.1f, 660, 660, 0.4f}, {0.08f, 0.2f, 990, 990, 0.4f}};
    if (name == "sfxVitaminBar")
        return {{0, 0.05f, 0, 0, 0.25f, N::Noise}, {0.04f, 0.2f, 880, 440, 0.35f, N::Triangle}};
    return {{0, 0.06f, 660, 660, 0.3f}};
}

}  // namespace

std::vector<int16_t> synthesizeClip(std::string_view name) {
    const std::vector<Note> notes = notesOf(name);
    // The clip lasts until its latest note ends, which need not be the last in the list: "expand"
    // ends at 0.24 + 0.35 = 0.59 s, after its final entry stops at 0.5 s.
    float end = 0;
    for (const Note& n : notes) end = std::max(end, n.at + n.length);
    std::vector<float> mix(static_cast<size_t>(end * kSampleRate) + 1, 0.0f);
    // A fixed seed makes each clip come out the same on every run.
    uint32_t noise = 12345;
    for (const Note& n : notes) {
        const size_t first = static_cast<size_t>(n.at * kSampleRate);
        const size_t count = static_cast<size_t>(n.length * kSampleRate);
        double phase = 0;
        // The second bound keeps rounding in the start and length from writing past the buffer.
        for (size_t i = 0; i < count && first + i < mix.size(); ++i) {
            const float t = static_cast<float>(i) / kSampleRate;
            const float u = t / n.length;
            // A quick attack and an exponential-looking fade keep clicks away.
            const float envelope = std::min(1.0f, t / kAttack) * (1 - u) * (1 - u);
            // Adding up the pitch sample by sample keeps the wave continuous while it glides:
            // halfway through "collect" the pitch is 650 Hz, so phase grows by 650 / 44100 of a
            // cycle.
            phase += (n.from + (n.to - n.from) * u) / kSampleRate;
            mix[first + i] += n.gain * envelope * wave(n.wave, phase, noise);
        }
    }
    std::vector<int16_t> out(mix.size());
    // Overlapping notes can sum beyond 1, so the mix is clamped before the cast.
    for (size_t i = 0; i < mix.size(); ++i)
        out[i] = static_cast<int16_t>(std::clamp(mix[i], -1.0f, 1.0f) * kPeak);
    return out;
}

}  // namespace host::platform
