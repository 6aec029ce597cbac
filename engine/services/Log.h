#pragma once
// The platform log: every line goes to stderr and to the registered sinks (the event
// stream of a headless run adds one). Game code logs through Log::Info as well.
#include <functional>
#include <string>
#include <vector>

enum class LogLevel { Info, Warning, Error };

const char* LogLevelName(LogLevel level);  // "info", "warning", "error"

class Log {
public:
    using Sink = std::function<void(LogLevel, const std::string& text)>;

    static void Info(const std::string& text);
    static void Warn(const std::string& text);
    static void Error(const std::string& text);
    static void Write(LogLevel level, const std::string& text);

    // Returns an id for RemoveSink. A line logged from inside a sink reaches stderr
    // only, so a sink that fails and logs cannot loop.
    static int AddSink(Sink sink);
    static void RemoveSink(int id);
    static void ClearSinks();

    // Lines logged on the calling thread go into *held instead of out (null: out again).
    // A worker thread holds its lines so that only the game thread writes the log (the
    // sinks are not thread-safe, and a run's event stream stays in frame order).
    struct Held {
        LogLevel level;
        std::string text;
    };
    static void HoldOnThisThread(std::vector<Held>* held);

    // Tests silence stderr; sinks still get every line.
    static void SetStderrEnabled(bool enabled);
    static bool stderrEnabled();
};
