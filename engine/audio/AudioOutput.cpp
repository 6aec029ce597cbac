#include "engine/audio/AudioOutput.h"

#include <SDL.h>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#endif

#include "engine/audio/Mixer.h"

namespace {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
// On a machine without a sound card ALSA's library prints its own complaints (eight
// lines or so) to stderr while SDL probes it; the game says it once in its log. SDL
// loads the same library later, so the quiet handler set here stays in place.
void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsa() {
    void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!lib) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler")))
        set(QuietAlsaError);
}
#else
void SilenceAlsa() {}
#endif

void Pull(void* user, Uint8* stream, int len) {
    auto* mixer = static_cast<Mixer*>(user);
    const int frames = len / static_cast<int>(2 * sizeof(float));
    mixer->Mix(reinterpret_cast<float*>(stream), frames);
}
}  // namespace

std::unique_ptr<AudioOutput> AudioOutput::Open(Mixer& mixer, std::string* why) {
    static const bool quiet = (SilenceAlsa(), true);
    (void)quiet;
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
