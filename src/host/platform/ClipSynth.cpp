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
    // Played at a third of full volume on every unit paid: loud in itself, so the ticks of a
    // payment sound as loud as the other clips.
    if (name == "sfxPurchase") return {{0, 0.04f, 1500, 1700, 1.0f}};
    if (name == "sfxUpgrade")
        return {{0, 0.35f, 330, 990, 0.45f, N::Triangle}, {0.1f, 0.3f, 660, 1320, 0.2f}};
    if (name == "sfxUpgrade1") return {{0, 0.1f, 660, 660, 0.4f}, {0.08f, 0.2f, 990, 990, 0.4f}};
    if (name == "sfxVitaminBar")
        return {{0, 0.05f, 0, 0, 0.25f, N::Noise}, {0.04f, 0.2f, 880, 440, 0.35f, N::Triangle}};
    return {{0, 0.06f, 660, 660, 0.3f}};
}

/// The music loop: eight bars of four beats at 112 beats a minute, over C, G, A minor and F: a
/// soft bass, a triangle pad and a plucked arpeggio, every note ending inside the loop.
constexpr float kBeat = 60.0f / 112;
constexpr int kBars = 8;

std::vector<Note> musicNotes() {
    using N = Note;
    // Root, third and fifth of each chord, Hz; two bars a chord.
    constexpr float kChords[4][3] = {{261.6f, 329.6f, 392.0f},
                                     {196.0f, 246.9f, 293.7f},
                                     {220.0f, 261.6f, 329.6f},
                                     {174.6f, 220.0f, 261.6f}};
    constexpr int kArpeggio[8] = {0, 1, 2, 1, 0, 2, 1, 2};
    std::vector<Note> notes;
    for (int bar = 0; bar < kBars; ++bar) {
        const float* chord = kChords[(bar / 2) % 4];
        const float start = static_cast<float>(bar) * 4 * kBeat;
        for (int beat = 0; beat < 4; beat += 2)
            notes.push_back({start + static_cast<float>(beat) * kBeat, 1.9f * kBeat, chord[0] / 2,
                             chord[0] / 2, 0.28f, N::Triangle});
        for (int voice = 0; voice < 3; ++voice)
            notes.push_back({start, 3.9f * kBeat, chord[voice], chord[voice], 0.07f, N::Triangle});
        for (int step = 0; step < 8; ++step)
            notes.push_back({start + static_cast<float>(step) * kBeat / 2, 0.45f * kBeat,
                             chord[kArpeggio[step]] * 2, chord[kArpeggio[step]] * 2, 0.12f});
    }
    return notes;
}

/// A plate set down somewhere in the gym, now and then: a dull knock and a short ring.
std::vector<Note> ambienceNotes() {
    using N = Note;
    std::vector<Note> notes;
    for (const float at : {0.7f, 2.9f, 4.4f}) {
        notes.push_back({at, 0.12f, 140, 90, 0.16f, N::Triangle});
        notes.push_back({at, 0.35f, 1180, 1175, 0.025f});
    }
    return notes;
}
constexpr float kAmbienceSeconds = 6;

/// Adds `notes` into `mix`, each with its envelope.
void addNotes(const std::vector<Note>& notes, std::vector<float>& mix) {
    uint32_t noise = 12345;
    for (const Note& n : notes) {
        const size_t first = static_cast<size_t>(n.at * kSampleRate);
        const size_t count = static_cast<size_t>(n.length * kSampleRate);
        double phase = 0;
        for (size_t i = 0; i < count && first + i < mix.size(); ++i) {
            const float t = static_cast<float>(i) / kSampleRate;
            const float u = t / n.length;
            // A quick attack and an exponential-looking fade keep clicks away.
            const float envelope = std::min(1.0f, t / kAttack) * (1 - u) * (1 - u);
            phase += (n.from + (n.to - n.from) * u) / kSampleRate;
            mix[first + i] += n.gain * envelope * wave(n.wave, phase, noise);
        }
    }
}

std::vector<int16_t> toSamples(const std::vector<float>& mix) {
    std::vector<int16_t> out(mix.size());
    for (size_t i = 0; i < mix.size(); ++i)
        out[i] = static_cast<int16_t>(std::clamp(mix[i], -1.0f, 1.0f) * kPeak);
    return out;
}

}  // namespace

std::vector<int16_t> synthesizeClip(std::string_view name) {
    const std::vector<Note> notes = notesOf(name);
    float end = 0;
    for (const Note& n : notes) end = std::max(end, n.at + n.length);
    std::vector<float> mix(static_cast<size_t>(end * kSampleRate) + 1, 0.0f);
    addNotes(notes, mix);
    return toSamples(mix);
}

std::vector<int16_t> synthesizeBed(Bed bed) {
    if (bed == Bed::Music) {
        std::vector<float> mix(static_cast<size_t>(kBars * 4 * kBeat * kSampleRate), 0.0f);
        addNotes(musicNotes(), mix);
        return toSamples(mix);
    }
    // The air of the hall: noise through two gentle low-pass steps, with a slow swell, laid over its
    // own start at the end so the loop has no seam; then the knocks of plates.
    const size_t length = static_cast<size_t>(kAmbienceSeconds * kSampleRate);
    const size_t fade = kSampleRate / 2;
    std::vector<float> air(length + fade);
    uint32_t noise = 777;
    float low = 0, lower = 0;
    for (size_t i = 0; i < air.size(); ++i) {
        low += 0.03f * (wave(Note::Noise, 0, noise) - low);
        lower += 0.03f * (low - lower);
        const float t = static_cast<float>(i) / kSampleRate;
        air[i] =
            lower * 1.6f * (0.8f + 0.2f * std::sin(t * 2 * std::numbers::pi_v<float> / kAmbienceSeconds));
    }
    std::vector<float> mix(air.begin(), air.begin() + static_cast<std::ptrdiff_t>(length));
    for (size_t i = 0; i < fade; ++i) {
        const float w = static_cast<float>(i) / static_cast<float>(fade);
        mix[i] = mix[i] * w + air[length + i] * (1 - w);
    }
    addNotes(ambienceNotes(), mix);
    return toSamples(mix);
}

}  // namespace host::platform
