/*
 * Takes each line down one path: Write parks it in the calling thread's held list, or prints it
 * and then tells the sinks. Lines from the core join that path through FromCore. The stderr switch
 * is shared by all threads, while the held list and the in-sink flag exist once per thread.
 */
#include "engine/services/Log.h"

#include <atomic>
#include <cstdio>

#include "engine/core/Diagnostics.h"
#include "engine/core/Event.h"

namespace {

Event<LogLevel, const std::string&>& Sinks() {
    static Event<LogLevel, const std::string&> sinks;
    return sinks;
}

std::atomic<bool> gStderr{true};
thread_local bool tInSink = false;
thread_local std::vector<Log::Held>* tHeld = nullptr;

// Levels of 2 and up become errors, 1 a warning, and the rest, negatives included, info.
void FromCore(int level, const std::string& text) {
    Log::Write(level >= 2 ? LogLevel::Error : level == 1 ? LogLevel::Warning : LogLevel::Info, text);
}

// The core's log lines join this log as soon as the services are linked in.
const bool kCoreHooked = (SetCoreLogSink(&FromCore), true);

}  // namespace

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "info";
}

void Log::Info(const std::string& text) { Write(LogLevel::Info, text); }
void Log::Warn(const std::string& text) { Write(LogLevel::Warning, text); }
void Log::Error(const std::string& text) { Write(LogLevel::Error, text); }

void Log::Write(LogLevel level, const std::string& text) {
    (void)kCoreHooked;
    // Tested first, so a held line reaches neither stderr nor a sink until its holder writes it
    // out.
    if (tHeld) {
        tHeld->push_back({level, text});
        return;
    }
    if (gStderr.load(std::memory_order_relaxed)) {
        const char* prefix = level == LogLevel::Error ? "error: " : level == LogLevel::Warning ? "warning: " : "";
        std::fprintf(stderr, "%s%s\n", prefix, text.c_str());
    }
    if (tInSink) return;
    // The destructor clears the flag even when a sink throws; otherwise this thread's later lines
    // would skip the sinks.
    struct Guard {
        Guard() { tInSink = true; }
        ~Guard() { tInSink = false; }
    } guard;
    Sinks().Invoke(level, text);
}

int Log::AddSink(Sink sink) { return Sinks().Subscribe(std::move(sink)); }
void Log::RemoveSink(int id) { Sinks().Unsubscribe(id); }
void Log::ClearSinks() { Sinks().Clear(); }
void Log::HoldOnThisThread(std::vector<Held>* held) { tHeld = held; }
void Log::SetStderrEnabled(bool enabled) { gStderr.store(enabled); }
bool Log::stderrEnabled() { return gStderr.load(); }
