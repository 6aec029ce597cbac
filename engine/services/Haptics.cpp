/*
 * Sends each pulse through one on/off switch, then to a single back-end and after it to the sinks.
 * The switch and the back-end pointer are plain globals without a lock.
 */
#include "engine/services/Haptics.h"

#include "engine/services/Log.h"
#include "engine/core/Event.h"

namespace {

// Borrowed; null means the log back-end plays instead. The owner must uninstall its back-end
// before destroying it.
HapticBackend* gBackend = nullptr;
bool gEnabled = true;

// Built on first use, so a static initialiser elsewhere can already add a sink.
Event<HapticKind>& Sinks() {
    static Event<HapticKind> sinks;
    return sinks;
}

}  // namespace

const char* HapticKindName(HapticKind kind) {
    switch (kind) {
        case HapticKind::Light: return "light";
        case HapticKind::Medium: return "medium";
        case HapticKind::Heavy: return "heavy";
        case HapticKind::Success: return "success";
        case HapticKind::Failure: return "failure";
    }
    // Reached only by a value outside the enum.
    return "light";
}

void LogHapticBackend::Play(HapticKind kind) { Log::Info(std::string("haptic: ") + HapticKindName(kind)); }

HapticBackend& Haptics::backend() {
    static LogHapticBackend logBackend;
    return gBackend ? *gBackend : logBackend;
}

void Haptics::Play(HapticKind kind) {
    if (!gEnabled) return;
    backend().Play(kind);
    Sinks().Invoke(kind);
}

void Haptics::SetBackend(HapticBackend* backend) { gBackend = backend; }
void Haptics::SetEnabled(bool enabled) { gEnabled = enabled; }
bool Haptics::enabled() { return gEnabled; }
int Haptics::AddSink(Sink sink) { return Sinks().Subscribe(std::move(sink)); }
void Haptics::RemoveSink(int id) { Sinks().Unsubscribe(id); }
void Haptics::ClearSinks() { Sinks().Clear(); }
