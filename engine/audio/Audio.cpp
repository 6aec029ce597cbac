#include "engine/audio/Audio.h"

#include <map>
#include <vector>

#include "engine/audio/AudioOutput.h"
#include "engine/services/Log.h"
#include "engine/core/Event.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace {
struct ClipEntry {
    std::shared_ptr<const AudioClip> clip;
    Audio::ClipMaker make;  // empty once made, or for a clip registered as samples
    std::vector<int> standIns;  // loops playing the stand-in until the clip is made
};
struct State {
    Mixer mixer{48000};
    std::map<std::string, ClipEntry> clips;
    std::unique_ptr<AudioOutput> output;
    bool enabled[kAudioBusCount] = {true, true};
    Event<const SoundStarted&> sinks;
};
State& S() {
    static State s;
    return s;
}

const std::shared_ptr<const AudioClip>& Made(ClipEntry& e) {
    if (!e.clip && e.make) {
        e.clip = e.make(S().mixer.sampleRate());
        e.make = nullptr;
    }
    return e.clip;
}

// What a not-yet-made clip plays while no device listens: one silent sample, so the
// mixer still hands out a voice (music stays "playing" across scene reloads as before).
std::shared_ptr<const AudioClip> SilentStandIn() {
    static const auto clip = std::make_shared<const AudioClip>(AudioClip{{0.0f}, 48000});
    return clip;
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
    S().clips[name] = ClipEntry{std::move(clip), nullptr, {}};
}

void Audio::RegisterClipMaker(const std::string& name, ClipMaker make) {
    ClipEntry& e = S().clips[name];
    e = ClipEntry{nullptr, std::move(make), {}};
}

bool Audio::MakePendingClip() {
    State& s = S();
    if (!s.output) return false;
    ClipEntry* next = nullptr;
    for (auto& [name, e] : s.clips) {
        if (e.clip || !e.make) continue;
        if (!next || (next->standIns.empty() && !e.standIns.empty())) next = &e;
    }
    if (!next) return false;
    const std::shared_ptr<const AudioClip>& clip = Made(*next);
    for (int voice : next->standIns) s.mixer.Replace(voice, clip);
    next->standIns.clear();
    return true;
}

bool Audio::HasClip(const std::string& name) { return S().clips.count(name) > 0; }

std::shared_ptr<const AudioClip> Audio::FindClip(const std::string& name) {
    auto it = S().clips.find(name);
    return it == S().clips.end() ? nullptr : Made(it->second);
}

int Audio::clipsMade() {
    int n = 0;
    for (const auto& [name, e] : S().clips) n += e.clip != nullptr;
    return n;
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
    ClipEntry& e = it->second;
    std::shared_ptr<const AudioClip> clip = e.clip;
    // An effect waits for nothing (made now, a few milliseconds); a loop, the long
    // music, is not made in the frame that starts it.
    const bool standIn = !clip && e.make && (!s.output || params.loop);
    if (!clip && e.make) clip = standIn ? SilentStandIn() : Made(e);
    int id = s.mixer.Play(clip, params);
    if (id && standIn && s.output) e.standIns.push_back(id);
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
    // The clips are made by MakePendingClip from now on. Voices started on a stand-in
    // before the device opened stay silent; devices open before the first scene.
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
