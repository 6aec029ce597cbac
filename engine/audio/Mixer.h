#pragma once
// A small software mixer: mono clips played on voices, two buses (effects, music) with
// their own gains, and music that ducks while effects play. Mix() is called from the
// audio device's thread; everything else from the game thread. One mutex guards the
// voices: the critical sections are a few hundred nanoseconds.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

enum class AudioBus : uint8_t { Effects = 0, Music = 1 };
constexpr int kAudioBusCount = 2;
const char* AudioBusName(AudioBus bus);  // "effects", "music"

// Mono float samples in [-1, 1] at the mixer's sample rate.
struct AudioClip {
    std::vector<float> samples;
    int sampleRate = 48000;
    double duration() const { return sampleRate > 0 ? static_cast<double>(samples.size()) / sampleRate : 0.0; }
};

struct VoiceParams {
    AudioBus bus = AudioBus::Effects;
    float gain = 1.0f;
    float pitch = 1.0f;  // playback rate; 2 is an octave up
    float pan = 0.0f;    // -1 left .. 1 right
    bool loop = false;
};

class Mixer {
public:
    static constexpr int kMaxVoices = 32;

    explicit Mixer(int sampleRate = 48000);

    // Starts a voice; returns its id (never 0). A full mixer drops its oldest effect
    // voice for the new one (a music voice is never dropped for an effect). 0 when
    // the clip is empty or no voice could be had.
    int Play(std::shared_ptr<const AudioClip> clip, const VoiceParams& params);
    void Stop(int voiceId);
    void StopBus(AudioBus bus);
    void StopAll();
    void SetPitch(int voiceId, float pitch);
    // Gives a playing voice other samples, from their start (a loop that began on a
    // silent stand-in takes its real samples); false when the voice has ended.
    bool Replace(int voiceId, std::shared_ptr<const AudioClip> clip);
    bool IsPlaying(int voiceId) const;
    int ActiveVoices() const;
    int ActiveVoices(AudioBus bus) const;

    // Gains glide over a few milliseconds, so switching a bus off does not click.
    void SetBusGain(AudioBus bus, float gain);
    float busGain(AudioBus bus) const;
    void SetMasterGain(float gain);
    // While any effect plays, music glides down to `level` over `attack` seconds and
    // back to full over `release` seconds after the last effect ends.
    void SetDucking(float level, float attackSeconds, float releaseSeconds);
    // The music bus's duck factor now (1: not ducked).
    float duckFactor() const;

    // Writes `frames` interleaved stereo frames (2 * frames floats), replacing out.
    void Mix(float* out, int frames);

    int sampleRate() const { return sampleRate_; }

private:
    struct Voice {
        std::shared_ptr<const AudioClip> clip;
        VoiceParams params;
        double position = 0;
        int id = 0;
        uint64_t started = 0;  // start order, for stealing the oldest
        bool active = false;
    };
    int StartLocked(std::shared_ptr<const AudioClip> clip, const VoiceParams& params);

    const int sampleRate_;
    mutable std::mutex mutex_;
    std::array<Voice, kMaxVoices> voices_{};
    std::array<float, kAudioBusCount> targetGain_{1.0f, 1.0f};
    std::array<float, kAudioBusCount> gain_{1.0f, 1.0f};
    float master_ = 1.0f;
    float duckLevel_ = 0.45f, duckAttack_ = 0.05f, duckRelease_ = 0.4f;
    float duck_ = 1.0f;
    int nextId_ = 0;
    uint64_t starts_ = 0;
    std::vector<float> busRamp_[kAudioBusCount];  // per-frame bus gain of the block being mixed
};
