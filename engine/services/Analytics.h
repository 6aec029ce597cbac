#pragma once
// Level progress analytics: each call is appended as one JSON line to a journal beside
// the prefs and handed to the sinks (the event stream writes an "analytics" line).
#include <functional>
#include <string>

#include "engine/services/Storage.h"

class Analytics {
public:
    // name: "level_started", "level_completed", "level_failed".
    using Sink = std::function<void(const std::string& name, int level)>;

    static void LevelStarted(int level);
    static void LevelCompleted(int level);
    static void LevelFailed(int level);

    // The journal lines go to (not owned; null: no journal). The engine passes a
    // FileJournal on PathBeside(prefsPath, "analytics.jsonl").
    static void SetJournal(JournalStorage* journal);
    static int AddSink(Sink sink);
    static void RemoveSink(int id);
    static void ClearSinks();
};
