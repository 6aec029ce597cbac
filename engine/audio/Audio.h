#pragma once
// The game's sound service: named clips, one process-wide mixer, the device behind it
// and the player's switches per bus. With no device (headless, CI, no hardware) every
// call still works and reports to the sinks; nothing is heard.
#include <functional>
#include <memory>
#include <string>

#include "engine/audio/Mixer.h"

struct SoundStarted {
    std::string name;
    AudioBus bus = AudioBus::Effects;
    float gain = 1.0f;
    float pitch = 1.0f;
};

class Audio {
public:
    static Mixer& mixer();

    static void RegisterClip(const std::string& name, std::shared_ptr<const AudioClip> clip);
    // A clip made only when it can be heard, so a run without a device pays nothing for
    // samples nobody hears: with a device open it waits for MakePendingClip (the app
    // makes one a frame once the first frame is out), or is made when first played as
    // an effect. A loop played before then starts on a silent stand-in (same voice,
    // same sink line) and takes its samples when they are made; without a device
    // everything plays as the stand-in.
    using ClipMaker = std::function<std::shared_ptr<const AudioClip>(int sampleRate)>;
    static void RegisterClipMaker(const std::string& name, ClipMaker make);
    // Makes one clip that waits to be made (a loop already playing first); false when
    // none waits.
    static bool MakePendingClip();
    static bool HasClip(const std::string& name);
    // The clip's samples; a clip registered by its maker is made now if it was not yet.
    static std::shared_ptr<const AudioClip> FindClip(const std::string& name);
    // How many registered clips are made (for tests and the start-up bench).
    static int clipsMade();
    static void ClearClips();

    // Starts the named clip; returns the voice id, or 0 when nothing started (unknown
    // name, or its bus switched off). Every start reaches the sinks.
    static int Play(const std::string& name, VoiceParams params = {});
    static int PlayEffect(const std::string& name, float gain = 1.0f, float pitch = 1.0f) {
        return Play(name, VoiceParams{AudioBus::Effects, gain, pitch, 0.0f, false});
    }
    static void Stop(int voiceId) { mixer().Stop(voiceId); }

    // The player's switches. Off stops what plays on that bus and refuses new starts.
    static void SetBusEnabled(AudioBus bus, bool enabled);
    static bool busEnabled(AudioBus bus);

    // Opens the output device; false (one log line) when there is none.
    static bool OpenDevice();
    // Lets the last effects finish (up to maxDrainSeconds), then closes the device.
    static void CloseDevice(double maxDrainSeconds = 0.0);
    static bool deviceOpen();
    static std::string driver();  // empty without a device

    using Sink = std::function<void(const SoundStarted&)>;
    static int AddSink(Sink sink);
    static void RemoveSink(int id);
};
