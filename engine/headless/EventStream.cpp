/*
 * Turns what happens during a run into JSON lines on a FILE. The constructor hooks callbacks into
 * the log, analytics and haptics, and those callbacks end in Write, as do the direct calls such as
 * Scene or Coins. Write stamps the line with the clock last given to SetClock, counts it by type
 * and passes the text to WriteLine. One mutex guards the clock, the counters and the output, and
 * it is released before anything is logged.
 */
#include "engine/headless/EventStream.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "engine/services/Analytics.h"

using nlohmann::json;

namespace {
// Text that is not UTF-8 (an odd object name, a log line with raw bytes) is written
// with U+FFFD instead of failing the line.
std::string Dump(const json& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace); }
}  // namespace

std::unique_ptr<EventStream> EventStream::Open(const std::string& target, std::string* error) {
    // Stdout is not owned here, so the destructor only flushes it; a file opened below is closed.
    if (target == "-") return std::make_unique<EventStream>(stdout, false);
    FILE* f = std::fopen(target.c_str(), "wb");
    if (!f) {
        if (error) *error = target + ": cannot create (" + std::strerror(errno) + ")";
        return nullptr;
    }
    return std::make_unique<EventStream>(f, true);
}

EventStream::EventStream(FILE* out, bool closeAtEnd) : out_(out), closeAtEnd_(closeAtEnd) {
    // The three sinks capture this, so they must be removed before the object goes; the ids kept
    // here are what the destructor needs for that.
    logSink_ = Log::AddSink([this](LogLevel level, const std::string& text) { LogLine(level, text); });
    analyticsSink_ = Analytics::AddSink([this](const std::string& name, int level) { AnalyticsEvent(name, level); });
    hapticSink_ = Haptics::AddSink([this](HapticKind kind) { Haptic(kind); });
}

EventStream::~EventStream() {
    // Sinks go first: a callback arriving after the fclose below would write to a closed file.
    Log::RemoveSink(logSink_);
    Analytics::RemoveSink(analyticsSink_);
    Haptics::RemoveSink(hapticSink_);
    if (closeAtEnd_ && out_) std::fclose(out_);
    else if (out_) std::fflush(out_);
}

void EventStream::SetClock(double seconds, uint64_t frame) {
    // Both values change under one lock, so a line written from another thread cannot pair the new
    // time with the old frame.
    std::lock_guard lock(mutex_);
    time_ = seconds;
    frame_ = frame;
}

void EventStream::Write(const std::string& type, const json& fields) {
    double t;
    uint64_t frame;
    {
        std::lock_guard lock(mutex_);
        t = time_;
        frame = frame_;
        // Counted before the write is tried, which is why Count also includes lines that failed to
        // reach the output.
        ++counts_[type];
    }
    // Microseconds are plenty and keep lines short ("t":1.016667).
    t = std::round(t * 1e6) / 1e6 + 0.0;
    // Built by hand so that t, frame and type lead the line, whatever order the json object keeps
    // its own keys in.
    std::string line = "{\"t\":" + Dump(t) + ",\"frame\":" + std::to_string(frame) + ",\"type\":" + Dump(type);
    if (fields.is_object()) {
        for (auto& [key, value] : fields.items()) {
            if (key == "t" || key == "frame" || key == "type") continue;
            line += "," + Dump(key) + ":" + Dump(value);
        }
    }
    line += "}\n";
    WriteLine(line);
}

uint64_t EventStream::Count(const std::string& type) const {
    std::lock_guard lock(mutex_);
    auto it = counts_.find(type);
    return it == counts_.end() ? 0 : it->second;
}

void EventStream::WriteLine(const std::string& line) {
    bool firstFailure = false;
    int error = 0;
    {
        std::lock_guard lock(mutex_);
        const bool ok = std::fwrite(line.data(), 1, line.size(), out_) == line.size() && std::fflush(out_) == 0;
        if (ok) {
            ++lines_;
        } else if (!failed_) {
            // Read errno at once, before another library call can change it.
            error = errno;
            // Set before the error is logged. The message returns through LogLine and fails again,
            // but then failed_ is already true and the recursion stops.
            failed_ = firstFailure = true;
        }
    }
    // Logged outside the lock: the log comes back here as a sink.
    if (firstFailure) Log::Error(std::string("event stream: write failed (") + std::strerror(error) + ")");
}

void EventStream::Scene(const std::string& name, int buildIndex, const std::string& templatePath) {
    json f = {{"name", name}, {"buildIndex", buildIndex}};
    if (!templatePath.empty()) f["template"] = templatePath;
    Write("scene", f);
}

void EventStream::LogLine(LogLevel level, const std::string& text) {
    Write("log", {{"text", text}, {"level", LogLevelName(level)}});
}

void EventStream::AnalyticsEvent(const std::string& name, int level) {
    Write("analytics", {{"name", name}, {"level", level}});
}

void EventStream::GameEvent(const std::string& name, const std::string& npc) {
    json f = {{"name", name}};
    if (!npc.empty()) f["npc"] = npc;
    Write("event", f);
}

void EventStream::Coins(int64_t balance, int64_t delta, int64_t earnedThisLevel) {
    Write("coins", {{"balance", balance}, {"delta", delta}, {"earnedThisLevel", earnedThisLevel}});
}

void EventStream::Screen(const std::string& name, int level, int64_t coins) {
    Write("screen", {{"name", name}, {"level", level}, {"coins", coins}});
}

void EventStream::Haptic(HapticKind kind) { Write("haptic", {{"kind", HapticKindName(kind)}}); }

void EventStream::State(const json& state) { Write("state", state); }

void EventStream::Sound(const std::string& name, const char* bus, float gain, float pitch) {
    // Two decimals: the stream tells which sound and roughly how, not the waveform.
    auto round2 = [](float v) { return std::round(static_cast<double>(v) * 100.0) / 100.0; };
    // Rounding is done in double because a float 0.33 would print as 0.3300000131.
    Write("sound", {{"name", name}, {"bus", bus}, {"gain", round2(gain)}, {"pitch", round2(pitch)}});
}
