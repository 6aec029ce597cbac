#pragma once
// The event stream of a run: one JSON object per line, each with "t" (real seconds
// since the run started), "frame" and "type", in the order things happened. Every line
// is flushed as it is written, so a crash loses nothing already written. The stream
// registers itself as a sink of the log, analytics and haptics while it exists.
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "engine/services/Haptics.h"
#include "engine/services/Log.h"

class EventStream {
public:
    // target is a file path, or "-" for stdout. Null (with *error) when it cannot be created.
    static std::unique_ptr<EventStream> Open(const std::string& target, std::string* error);
    // Writes to out; closeAtEnd closes it when the stream goes.
    explicit EventStream(FILE* out, bool closeAtEnd = false);
    ~EventStream();
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;

    // Set by the frame loop once per frame; stamped on every line after it.
    void SetClock(double seconds, uint64_t frame);

    void Scene(const std::string& name, int buildIndex, const std::string& templatePath);  // template left out when empty
    void LogLine(LogLevel level, const std::string& text);                                 // "text", "level"
    void AnalyticsEvent(const std::string& name, int level);
    void GameEvent(const std::string& name, const std::string& npc = "");                  // npc left out when empty
    void Coins(int64_t balance, int64_t delta, int64_t earnedThisLevel);
    void Screen(const std::string& name, int level, int64_t coins);
    void Haptic(HapticKind kind);
    // A sound started: its name, bus ("effects", "music"), gain and pitch.
    void Sound(const std::string& name, const char* bus, float gain, float pitch);
    void State(const nlohmann::json& state);  // the object's fields follow t, frame, type
    // Any other type; fields must be an object (anything else adds no fields). Fields
    // named t, frame or type are dropped: those belong to the line.
    void Write(const std::string& type, const nlohmann::json& fields);

    bool failed() const { return failed_; }  // a write failed (logged once)
    uint64_t linesWritten() const { return lines_; }
    // Lines of that type so far, written or not (scripts wait on these).
    uint64_t Count(const std::string& type) const;

private:
    void WriteLine(const std::string& line);

    FILE* out_;
    bool closeAtEnd_;
    mutable std::mutex mutex_;
    std::map<std::string, uint64_t> counts_;
    double time_ = 0;
    uint64_t frame_ = 0;
    uint64_t lines_ = 0;
    bool failed_ = false;
    int logSink_ = 0, analyticsSink_ = 0, hapticSink_ = 0;
};
