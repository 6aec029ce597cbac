#pragma once
// Haptic feedback: short impacts and success / failure patterns. A back-end plays
// them (controller rumble later; a log line now); every pulse also reaches the sinks
// (the event stream writes a "haptic" line).
#include <functional>
#include <string>

enum class HapticKind { Light, Medium, Heavy, Success, Failure };

const char* HapticKindName(HapticKind kind);  // "light", "medium", "heavy", "success", "failure"

class HapticBackend {
public:
    virtual ~HapticBackend() = default;
    virtual void Play(HapticKind kind) = 0;
    virtual const char* Name() const = 0;
};

// Writes "haptic: <kind>" to the log.
class LogHapticBackend final : public HapticBackend {
public:
    void Play(HapticKind kind) override;
    const char* Name() const override { return "log"; }
};

class Haptics {
public:
    using Sink = std::function<void(HapticKind)>;

    static void Play(HapticKind kind);
    static void Light() { Play(HapticKind::Light); }
    static void Medium() { Play(HapticKind::Medium); }
    static void Heavy() { Play(HapticKind::Heavy); }
    static void Success() { Play(HapticKind::Success); }
    static void Failure() { Play(HapticKind::Failure); }

    // Not owned; null restores the log back-end.
    static void SetBackend(HapticBackend* backend);
    static HapticBackend& backend();
    // The player's setting: when off nothing is played, and sinks are not told.
    static void SetEnabled(bool enabled);
    static bool enabled();

    static int AddSink(Sink sink);
    static void RemoveSink(int id);
    static void ClearSinks();
};
