#include "engine/audio/Audio.h"

#include <map>

#include "engine/audio/AudioOutput.h"
#include "engine/services/Log.h"
#include "engine/core/Event.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace {
struct State {
    Mixer mixer{48000};
    std::map<std::string, std::shared_ptr<const AudioClip>> clips;
    std::unique_ptr<AudioOutput> output;
    bool enabled[kAudioBusCount] = {true, true};
    Event<const SoundStarted&> sinks;
};
State& S() {
    static State s;
    return s;
}

#ifdef __EMSCRIPTEN__
// Browsers start an audio context suspended until the page is touched, clicked or
// typed on; SDL keeps its context at Module.SDL2.audioContext.
EM_JS(void, roundup_audio_unlock_on_gesture, (), {
    if (Module.roundupAudioUnlock) return;
    Module.roundupAudioUnlock = function() {
        var ctx = Module.SDL2 && Module.SDL2.audioContext;
        if (ctx && ctx.state === 'suspended') ctx.resume();
        if (ctx && ctx.state === 'running') {
            ['touchstart', 'touchend', 'mousedown', 'keydown'].forEach(function(e) {
                window.removeEventListener(e, Module.roundupAudioUnlock, true);
            });
        }
    };
    ['touchstart', 'touchend', 'mousedown', 'keydown'].forEach(function(e) {
        window.addEventListener(e, Module.roundupAudioUnlock, true);
    });
});
#endif
}  // namespace

Mixer& Audio::mixer() { return S().mixer; }

void Audio::RegisterClip(const std::string& name, std::shared_ptr<const AudioClip> clip) {
    S().clips[name] = std::move(clip);
}

bool Audio::HasClip(const std::string& name) { return S().clips.count(name) > 0; }

std::shared_ptr<const AudioClip> Audio::FindClip(const std::string& name) {
    auto it = S().clips.find(name);
    return it == S().clips.end() ? nullptr : it->second;
}

void Audio::ClearClips() {
    S().mixer.StopAll();
    S().clips.clear();
}

int Audio::Play(const std::string& name, VoiceParams params) {
    State& s = S();
    if (!s.enabled[static_cast<int>(params.bus)]) return 0;
    auto it = s.clips.find(name);
    if (it == s.clips.end()) {
        Log::Warn("audio: no sound named '" + name + "'");
        return 0;
    }
    int id = s.mixer.Play(it->second, params);
    if (id) s.sinks.Invoke(SoundStarted{name, params.bus, params.gain, params.pitch});
    return id;
}

void Audio::SetBusEnabled(AudioBus bus, bool enabled) {
    State& s = S();
    s.enabled[static_cast<int>(bus)] = enabled;
    s.mixer.SetBusGain(bus, enabled ? 1.0f : 0.0f);
    if (!enabled) s.mixer.StopBus(bus);
}

bool Audio::busEnabled(AudioBus bus) { return S().enabled[static_cast<int>(bus)]; }

bool Audio::OpenDevice() {
    State& s = S();
    if (s.output) return true;
    std::string why;
    s.output = AudioOutput::Open(s.mixer, &why);
    if (!s.output) {
        Log::Info("audio: no audio device (" + (why.empty() ? std::string("unknown reason") : why) +
                  "); the game runs silently");
        return false;
    }
    Log::Info("audio: " + s.output->driver() + " at " + std::to_string(s.output->sampleRate()) + " Hz");
#ifdef __EMSCRIPTEN__
    roundup_audio_unlock_on_gesture();
#endif
    return true;
}

void Audio::CloseDevice(double maxDrainSeconds) {
    State& s = S();
    if (!s.output) return;
    if (maxDrainSeconds > 0) s.output->DrainEffects(maxDrainSeconds);
    s.output.reset();
}

bool Audio::deviceOpen() { return S().output != nullptr; }

std::string Audio::driver() { return S().output ? S().output->driver() : std::string(); }

int Audio::AddSink(Sink sink) { return S().sinks.Subscribe(std::move(sink)); }
void Audio::RemoveSink(int id) { S().sinks.Unsubscribe(id); }
