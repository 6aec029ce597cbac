#pragma once
// The mixer on SDL's audio device (desktop and browser alike).
#include <memory>
#include <string>

class Mixer;

class AudioOutput {
public:
    // Opens the default device (or the driver SDL_AUDIODRIVER names) and starts pulling
    // from mixer, which must outlive the output. Null, with *why, when there is none.
    static std::unique_ptr<AudioOutput> Open(Mixer& mixer, std::string* why);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    const std::string& driver() const { return driver_; }
    int sampleRate() const { return rate_; }
    // Blocks up to maxSeconds while effect voices still play, so the last sound of a
    // run is heard (and written, on the disk driver) before the device closes.
    void DrainEffects(double maxSeconds);

private:
    AudioOutput() = default;
    Mixer* mixer_ = nullptr;
    unsigned device_ = 0;
    int rate_ = 0;
    std::string driver_;
};
