#include "audio/AudioOutput.h"

#include <SDL.h>

#include "audio/Mixer.h"

namespace {
void Pull(void* user, Uint8* stream, int len) {
    auto* mixer = static_cast<Mixer*>(user);
    const int frames = len / static_cast<int>(2 * sizeof(float));
    mixer->Mix(reinterpret_cast<float*>(stream), frames);
}
}  // namespace

std::unique_ptr<AudioOutput> AudioOutput::Open(Mixer& mixer, std::string* why) {
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (why) *why = SDL_GetError();
        return nullptr;
    }
    SDL_AudioSpec want{};
    want.freq = mixer.sampleRate();
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    // About 10 ms at 48 kHz: short enough that a capture pop lands with its picture.
    want.samples = 512;
    want.callback = Pull;
    want.userdata = &mixer;
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts to whatever the hardware wants.
    SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (dev == 0) {
        if (why) *why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    std::unique_ptr<AudioOutput> out(new AudioOutput());
    out->mixer_ = &mixer;
    out->device_ = dev;
    out->rate_ = have.freq;
    const char* name = SDL_GetCurrentAudioDriver();
    out->driver_ = name ? name : "unknown";
    SDL_PauseAudioDevice(dev, 0);
    return out;
}

AudioOutput::~AudioOutput() {
    if (device_) SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioOutput::DrainEffects(double maxSeconds) {
#ifndef __EMSCRIPTEN__
    const Uint64 start = SDL_GetTicks64();
    while (mixer_ && mixer_->ActiveVoices(AudioBus::Effects) > 0 &&
           static_cast<double>(SDL_GetTicks64() - start) < maxSeconds * 1000.0)
        SDL_Delay(5);
#else
    (void)maxSeconds;  // the page's loop cannot block
#endif
}
