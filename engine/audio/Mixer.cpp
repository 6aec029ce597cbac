/*
 * Mixes a fixed set of voices into one interleaved stereo stream. Play claims a slot, and Mix,
 * called from the audio output's callback, reads and advances the active ones. One mutex guards
 * both sides, so a call from the game can wait for a block to finish. A voice id names one start,
 * not a slot: once that voice ends or is displaced, calls with its id find nothing. Bus gains and
 * the duck are only targets, which Mix approaches frame by frame.
 */
#include "engine/audio/Mixer.h"

#include <algorithm>
#include <cmath>

const char* AudioBusName(AudioBus bus) { return bus == AudioBus::Music ? "music" : "effects"; }

namespace {
// Gain glide time constant: short enough to feel instant, long enough not to click.
constexpr float kGlideSeconds = 0.01f;

// The share of the remaining distance to cover in each frame. For 0.01 s at 48000 Hz that is 1 -
// exp(-1/480), about 0.0021, so 480 frames cover some 63% of the way. A time of zero, below zero
// or NaN gives 1, a jump in one frame.
float Coefficient(float seconds, int rate) {
    if (!(seconds > 0) || rate <= 0) return 1.0f;
    return 1.0f - std::exp(-1.0f / (seconds * static_cast<float>(rate)));
}
}  // namespace

Mixer::Mixer(int sampleRate) : sampleRate_(sampleRate > 0 ? sampleRate : 48000) {}

// The caller must hold mutex_.
int Mixer::StartLocked(std::shared_ptr<const AudioClip> clip, const VoiceParams& params) {
    Voice* slot = nullptr;
    for (Voice& v : voices_)
        if (!v.active) {
            slot = &v;
            break;
        }
    if (!slot) {
        // Full: the oldest effect gives way; music keeps playing.
        for (Voice& v : voices_)
            if (v.params.bus == AudioBus::Effects && (!slot || v.started < slot->started)) slot = &v;
        // Every slot holds music, so the new sound is refused.
        if (!slot) return 0;
    }
    if (++nextId_ <= 0) nextId_ = 1;
    slot->clip = std::move(clip);
    slot->params = params;
    // Non-finite values are replaced before the clamp, because clamp lets NaN through and it would
    // spread into the whole output.
    slot->params.pitch = std::clamp(std::isfinite(params.pitch) ? params.pitch : 1.0f, 0.05f, 8.0f);
    slot->params.gain = std::isfinite(params.gain) ? std::max(0.0f, params.gain) : 0.0f;
    slot->params.pan = std::clamp(std::isfinite(params.pan) ? params.pan : 0.0f, -1.0f, 1.0f);
    slot->position = 0;
    slot->id = nextId_;
    slot->started = ++starts_;
    slot->active = true;
    return slot->id;
}

int Mixer::Play(std::shared_ptr<const AudioClip> clip, const VoiceParams& params) {
    if (!clip || clip->samples.empty()) return 0;
    std::lock_guard lock(mutex_);
    return StartLocked(std::move(clip), params);
}

void Mixer::Stop(int voiceId) {
    std::lock_guard lock(mutex_);
    for (Voice& v : voices_)
        if (v.active && v.id == voiceId) {
            v.active = false;
            v.clip.reset();
        }
}

void Mixer::StopBus(AudioBus bus) {
    std::lock_guard lock(mutex_);
    for (Voice& v : voices_)
        if (v.active && v.params.bus == bus) {
            v.active = false;
            v.clip.reset();
        }
}

void Mixer::StopAll() {
    std::lock_guard lock(mutex_);
    for (Voice& v : voices_) {
        v.active = false;
        v.clip.reset();
    }
}

// The voice keeps its id, gain, pan, pitch and age, and starts the new clip from its beginning.
// False means the voice has ended or lost its slot.
bool Mixer::Replace(int voiceId, std::shared_ptr<const AudioClip> clip) {
    if (!clip || clip->samples.empty()) return false;
    std::lock_guard lock(mutex_);
    for (Voice& v : voices_)
        if (v.active && v.id == voiceId) {
            v.clip = std::move(clip);
            v.position = 0;
            return true;
        }
    return false;
}

void Mixer::SetPitch(int voiceId, float pitch) {
    if (!std::isfinite(pitch)) return;
    std::lock_guard lock(mutex_);
    for (Voice& v : voices_)
        if (v.active && v.id == voiceId) v.params.pitch = std::clamp(pitch, 0.05f, 8.0f);
}

bool Mixer::IsPlaying(int voiceId) const {
    std::lock_guard lock(mutex_);
    for (const Voice& v : voices_)
        if (v.active && v.id == voiceId) return true;
    return false;
}

int Mixer::ActiveVoices() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.active; }));
}

int Mixer::ActiveVoices(AudioBus bus) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(
        std::count_if(voices_.begin(), voices_.end(), [bus](const Voice& v) { return v.active && v.params.bus == bus; }));
}

void Mixer::SetBusGain(AudioBus bus, float gain) {
    std::lock_guard lock(mutex_);
    targetGain_[static_cast<int>(bus)] = std::isfinite(gain) ? std::clamp(gain, 0.0f, 4.0f) : 0.0f;
}

float Mixer::busGain(AudioBus bus) const {
    std::lock_guard lock(mutex_);
    return targetGain_[static_cast<int>(bus)];
}

void Mixer::SetMasterGain(float gain) {
    std::lock_guard lock(mutex_);
    master_ = std::isfinite(gain) ? std::clamp(gain, 0.0f, 4.0f) : 0.0f;
}

// A level that is not finite means no ducking. NaN times become 0, since max keeps its first
// argument when the comparison fails, and a time of 0 makes the duck jump.
void Mixer::SetDucking(float level, float attackSeconds, float releaseSeconds) {
    std::lock_guard lock(mutex_);
    duckLevel_ = std::isfinite(level) ? std::clamp(level, 0.0f, 1.0f) : 1.0f;
    duckAttack_ = std::max(0.0f, attackSeconds);
    duckRelease_ = std::max(0.0f, releaseSeconds);
}

float Mixer::duckFactor() const {
    std::lock_guard lock(mutex_);
    return duck_;
}

void Mixer::Mix(float* out, int frames) {
    if (!out || frames <= 0) return;
    std::fill(out, out + 2 * static_cast<size_t>(frames), 0.0f);
    std::lock_guard lock(mutex_);

    // Per-frame gains of both buses for this block: glides and the duck are worked out
    // once, not once per voice.
    bool effectsPlaying = false;
    for (const Voice& v : voices_)
        if (v.active && v.params.bus == AudioBus::Effects) effectsPlaying = true;
    const float glide = Coefficient(kGlideSeconds, sampleRate_);
    const float duckTarget = effectsPlaying ? duckLevel_ : 1.0f;
    const float duckRate = Coefficient(effectsPlaying ? duckAttack_ : duckRelease_, sampleRate_);
    for (auto& ramp : busRamp_) ramp.resize(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        gain_[0] += (targetGain_[0] - gain_[0]) * glide;
        gain_[1] += (targetGain_[1] - gain_[1]) * glide;
        duck_ += (duckTarget - duck_) * duckRate;
        busRamp_[0][static_cast<size_t>(i)] = gain_[0] * master_;
        // Only index 1 is ducked. The indices are AudioBus values cast to int, so reordering that
        // enum would duck the other bus.
        busRamp_[1][static_cast<size_t>(i)] = gain_[1] * duck_ * master_;
    }

    for (Voice& v : voices_) {
        if (!v.active) continue;
        const std::vector<float>& s = v.clip->samples;
        const size_t n = s.size();
        const float* ramp = busRamp_[static_cast<int>(v.params.bus)].data();
        // Constant-power pan.
        const float angle = (v.params.pan + 1.0f) * 0.25f * 3.14159265f;
        // The factor of root 2 leaves a centred voice unchanged: pan 0 gives cos(45°) * 1.414 = 1
        // on both sides, while pan -1 gives 1.414 left and 0 right.
        const float gl = std::cos(angle) * v.params.gain * 1.41421356f;
        const float gr = std::sin(angle) * v.params.gain * 1.41421356f;
        // Clip samples per output frame: a 24000 Hz clip at pitch 1 in a 48000 Hz mixer advances
        // 0.5.
        const double step = v.params.pitch * static_cast<double>(v.clip->sampleRate) / sampleRate_;
        double pos = v.position;
        for (int i = 0; i < frames; ++i) {
            if (pos >= static_cast<double>(n)) {
                if (!v.params.loop) {
                    v.active = false;
                    break;
                }
                // fmod keeps the fraction, so a loop does not drift, and copes with a step longer
                // than the clip.
                pos = std::fmod(pos, static_cast<double>(n));
            }
            const size_t k = static_cast<size_t>(pos);
            const float frac = static_cast<float>(pos - static_cast<double>(k));
            const float a = s[k];
            // After the last sample a loop blends into its first one, and a one-shot fades towards
            // silence.
            const float b = k + 1 < n ? s[k + 1] : (v.params.loop ? s[0] : 0.0f);
            const float x = (a + (b - a) * frac) * ramp[i];
            out[2 * i] += x * gl;
            out[2 * i + 1] += x * gr;
            pos += step;
        }
        // A one-shot that reaches its end on the block's last frame stays active until the next
        // call, which retires it.
        v.position = pos;
        // Released only after the loop, because s refers to the clip's samples.
        if (!v.active) v.clip.reset();
    }
    // Clamped after all voices are summed, so 0.7 + 0.6 becomes 1 whatever their order.
    for (int i = 0; i < 2 * frames; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}
