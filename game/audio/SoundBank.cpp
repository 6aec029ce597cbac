/*
 * Synthesises the game's sounds from code instead of loading audio files. EnsureRegistered walks
 * Names and asks Make for each clip; Make has Build render the samples, lowers them if they peak
 * too high and wraps them with their sample rate. Build picks a recipe by name, and each recipe
 * layers tones and filtered noise into one Synth buffer. Nothing depends on a clock or a random
 * source, so the same name and rate repeat the same sound.
 */
#include "game/audio/SoundBank.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "engine/audio/Audio.h"

namespace {
constexpr float kTau = 6.28318531f;

// One mono buffer that Tone and Noise add into, so layers may overlap and come in any order. Its
// length is fixed at construction, and whatever a layer would write past the end is dropped.
struct Synth {
    int rate;
    std::vector<float> out;

    explicit Synth(int r, float seconds) : rate(r), out(static_cast<size_t>(seconds * static_cast<float>(r)), 0.0f) {}
    // Negative times are raised to 0 first, because converting a negative float to an unsigned
    // type is undefined.
    size_t At(float t) const { return static_cast<size_t>(std::max(0.0f, t) * static_cast<float>(rate)); }

    // A tone from t0 for dur seconds: frequency glides f0 -> f1, amplitude has a short
    // attack and an exponential decay; shape 0 sine, 1 square-ish, 2 triangle.
    void Tone(float t0, float dur, float f0, float f1, float amp, float decay, int shape = 0, float attack = 0.004f) {
        const size_t a = At(t0), n = At(dur);
        double phase = 0;
        for (size_t i = 0; i < n && a + i < out.size(); ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(rate);
            const float f = f0 + (f1 - f0) * (t / dur);
            // Phase is summed in cycles, sample by sample, so a gliding pitch stays continuous.
            // Multiplying the current frequency by t instead would overshoot the glide.
            phase += static_cast<double>(f) / rate;
            const float p = static_cast<float>(phase - std::floor(phase));
            // Position within the cycle, 0 to 1. The triangle runs from -1 at 0 to 1 at 0.5 and
            // back; the squarish shape is a sine flattened by tanh and peaks near 0.7.
            float w;
            if (shape == 1)
                w = std::tanh(4.0f * std::sin(kTau * p)) * 0.7f;
            else if (shape == 2)
                w = 1.0f - 4.0f * std::abs(p - 0.5f);
            else
                w = std::sin(kTau * p);
            // A linear rise times an exponential fall: with decay 30 the level is down to about 5%
            // after 0.1 s. The rise also hides the triangle's start at -1.
            float env = std::exp(-decay * t) * std::min(1.0f, t / attack);
            const float tail = dur - t;
            if (tail < 0.005f) env *= tail / 0.005f;  // no click at the end
            out[a + i] += w * env * amp;
        }
    }

    // Noise through a one-pole low-pass whose cut-off glides c0 -> c1 (0..1).
    void Noise(float t0, float dur, float c0, float c1, float amp, float decay, uint32_t seed) {
        const size_t a = At(t0), n = At(dur);
        float y = 0;
        for (size_t i = 0; i < n && a + i < out.size(); ++i) {
            // A linear congruential generator that relies on 32-bit wraparound; a fixed seed gives
            // the same noise on each run.
            seed = seed * 1664525u + 1013904223u;
            // Drops the low 8 bits, the least random ones, and maps the remaining 24 to -1 up to
            // just under 1.
            const float x = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
            const float t = static_cast<float>(i) / static_cast<float>(rate);
            const float c = c0 + (c1 - c0) * (t / dur);
            // Moves y a fraction c of the way to the new sample: a steady input of 1 at c = 0.2
            // gives 0.2, then 0.36. Near 1 the noise stays bright, near 0 it turns dull.
            y += (x - y) * c;
            float env = std::exp(-decay * t) * std::min(1.0f, t / 0.003f);
            const float tail = dur - t;
            if (tail < 0.005f) env *= tail / 0.005f;
            out[a + i] += y * env * amp;
        }
    }
};

// Equal temperament: 12 gives 880 Hz and 3 gives about 523 Hz, the C above A4.
float Note(int semitonesFromA4) { return 440.0f * std::pow(2.0f, static_cast<float>(semitonesFromA4) / 12.0f); }

// A calm loop of four bars: bass, soft chords and a light beat. Seamless: every voice
// ends inside the loop.
std::vector<float> Music(int rate) {
    // One beat at 104 per minute lasts about 0.577 s, so the 16-beat loop runs about 9.2 s.
    const float beat = 60.0f / 104.0f;
    const int bars = 4;
    Synth s(rate, beat * 4 * bars);
    // I - vi - IV - V in C.
    const int roots[bars] = {-21, -24, -28, -26};            // C3, A2, F2, G2 (from A4)
    const int chords[bars][3] = {{3, 7, 10}, {0, 3, 7}, {-4, 0, 3}, {-2, 2, 5}};  // triads around C5
    for (int bar = 0; bar < bars; ++bar) {
        const float t0 = static_cast<float>(bar) * beat * 4;
        for (int b = 0; b < 4; ++b) {
            const float t = t0 + static_cast<float>(b) * beat;
            s.Tone(t, beat * 0.9f, Note(roots[bar]), Note(roots[bar]), 0.28f, 3.0f, 2);
            // The second and fourth beats hit twice as hard as the first and third.
            s.Noise(t, 0.05f, 0.6f, 0.2f, b % 2 ? 0.10f : 0.05f, 60.0f, 77u + static_cast<uint32_t>(b));
            if (b % 2 == 1) s.Noise(t + beat * 0.5f, 0.03f, 0.9f, 0.9f, 0.04f, 90.0f, 99u);
        }
        for (int k = 0; k < 3; ++k) {
            // Each chord sounds an octave below the table and is struck on beats 0 and 2. At 1.9
            // beats long, the second strike ends at 3.9, inside the bar.
            s.Tone(t0, beat * 1.9f, Note(chords[bar][k] - 12), Note(chords[bar][k] - 12), 0.06f, 0.8f, 0, 0.05f);
            s.Tone(t0 + beat * 2, beat * 1.9f, Note(chords[bar][k] - 12), Note(chords[bar][k] - 12), 0.05f, 0.9f, 0,
                   0.05f);
        }
        // A little melody on the off-beats.
        const int melody[4] = {chords[bar][2], chords[bar][1], chords[bar][0], chords[bar][1]};
        for (int m = 0; m < 4; ++m)
            s.Tone(t0 + (static_cast<float>(m) + 0.5f) * beat, beat * 0.45f, Note(melody[m]), Note(melody[m]), 0.05f,
                   5.0f);
    }
    // A member of a local is not moved out implicitly on return; without std::move the whole
    // buffer would be copied.
    return std::move(s.out);
}

std::vector<float> Build(const std::string& name, int rate) {
    using namespace SoundBank;
    if (name == kPress) {
        Synth s(rate, 0.06f);
        s.Tone(0, 0.06f, 700, 900, 0.35f, 60);
        return std::move(s.out);
    }
    if (name == kDraw) {
        Synth s(rate, 0.05f);
        s.Tone(0, 0.05f, 520, 540, 0.22f, 70, 2);
        return std::move(s.out);
    }
    if (name == kRope) {
        Synth s(rate, 0.28f);
        s.Noise(0, 0.28f, 0.05f, 0.4f, 0.5f, 10, 1u);
        s.Tone(0, 0.2f, 180, 320, 0.2f, 14, 2);
        return std::move(s.out);
    }
    if (name == kTighten) {
        Synth s(rate, 0.3f);
        s.Tone(0, 0.3f, 300, 950, 0.25f, 5, 1);
        s.Noise(0, 0.3f, 0.1f, 0.5f, 0.12f, 6, 5u);
        return std::move(s.out);
    }
    if (name == kCapture) {
        Synth s(rate, 0.16f);
        s.Tone(0, 0.12f, 950, 220, 0.6f, 30);
        s.Noise(0, 0.03f, 0.9f, 0.5f, 0.3f, 80, 11u);
        // Starts at 0.03 s and lasts 0.13 s, ending exactly with the 0.16 s buffer; lengthening it
        // means lengthening the Synth too.
        s.Tone(0.03f, 0.13f, 1400, 1500, 0.12f, 40);
        return std::move(s.out);
    }
    if (name == kPolice) {
        Synth s(rate, 0.42f);
        s.Tone(0, 0.18f, 466, 466, 0.22f, 4, 1);
        s.Tone(0.2f, 0.22f, 349, 330, 0.22f, 4, 1);
        return std::move(s.out);
    }
    if (name == kExplosion) {
        Synth s(rate, 0.9f);
        s.Noise(0, 0.9f, 0.5f, 0.03f, 0.9f, 5, 3u);
        s.Tone(0, 0.5f, 90, 40, 0.7f, 7);
        return std::move(s.out);
    }
    if (name == kCoin) {
        Synth s(rate, 0.12f);
        s.Tone(0, 0.12f, 1568, 1568, 0.18f, 30);
        s.Tone(0.035f, 0.085f, 2093, 2093, 0.16f, 30);
        return std::move(s.out);
    }
    if (name == kButton) {
        Synth s(rate, 0.04f);
        s.Tone(0, 0.04f, 1100, 800, 0.3f, 90);
        return std::move(s.out);
    }
    if (name == kBuy) {
        Synth s(rate, 0.34f);
        // The notes start 0.08 s apart but last at least 0.12 s, so each overlaps the next by 0.04
        // s.
        s.Tone(0.00f, 0.12f, Note(3), Note(3), 0.22f, 14);
        s.Tone(0.08f, 0.12f, Note(7), Note(7), 0.22f, 14);
        s.Tone(0.16f, 0.18f, Note(10), Note(10), 0.24f, 10);
        return std::move(s.out);
    }
    if (name == kWin) {
        Synth s(rate, 1.2f);
        const int notes[5] = {3, 7, 10, 15, 15};
        const float at[5] = {0.0f, 0.12f, 0.24f, 0.36f, 0.36f};
        for (int i = 0; i < 4; ++i) s.Tone(at[i], 0.5f, Note(notes[i]), Note(notes[i]), 0.2f, 5, 2);
        s.Tone(0.36f, 0.84f, Note(15), Note(15), 0.18f, 2.5f, 0);
        s.Tone(0.36f, 0.84f, Note(10), Note(10), 0.10f, 2.5f, 0);
        return std::move(s.out);
    }
    if (name == kLose) {
        Synth s(rate, 1.1f);
        const int notes[3] = {-2, -5, -9};
        // The last note starts at 0.44 s, rings for 0.66 s to fill the buffer and sags by 3% in
        // pitch, from about 262 to 254 Hz.
        for (int i = 0; i < 3; ++i)
            s.Tone(static_cast<float>(i) * 0.22f, i == 2 ? 0.66f : 0.3f, Note(notes[i]),
                   Note(notes[i]) * (i == 2 ? 0.97f : 1.0f), 0.22f, i == 2 ? 3.0f : 6.0f, 2);
        return std::move(s.out);
    }
    if (name == kMusic) return Music(rate);
    // An unknown name yields no samples, which Make turns into a null clip.
    return {};
}
}  // namespace

// A new sound needs both a recipe in Build and an entry here, or EnsureRegistered passes it by.
// kMusic has to stay last.
std::vector<std::string> SoundBank::Names() {
    return {kPress, kDraw, kRope, kTighten, kCapture, kPolice, kExplosion, kCoin, kButton, kBuy, kWin, kLose, kMusic};
}

std::shared_ptr<AudioClip> SoundBank::Make(const std::string& name, int sampleRate) {
    std::vector<float> samples = Build(name, sampleRate);
    if (samples.empty()) return nullptr;
    // Layered partials can sum past full scale; bring the loudest down to 0.9.
    float peak = 0;
    for (float v : samples) peak = std::max(peak, std::abs(v));
    // A peak of 1.2 scales everything by 0.75. Quieter clips are left as they are, which keeps
    // their loudness relative to each other.
    if (peak > 0.9f)
        for (float& v : samples) v *= 0.9f / peak;
    auto clip = std::make_shared<AudioClip>();
    clip->samples = std::move(samples);
    clip->sampleRate = sampleRate;
    return clip;
}

void SoundBank::EnsureRegistered() {
    // Music is registered last, so finding it means the earlier names have been through the loop
    // as well.
    if (Audio::HasClip(kMusic)) return;
    // How long this takes is measured in bench/ (a log line with a time in it would
    // make two runs' event streams differ).
    const int rate = Audio::mixer().sampleRate();
    for (const std::string& name : Names()) Audio::RegisterClip(name, Make(name, rate));
}
