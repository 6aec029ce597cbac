/*
 * Sends level events to two places: a JSON line in the journal, if one is set, and then the
 * subscribed sinks. The journal pointer is not owned and must stay valid until it is replaced.
 */
#include "engine/services/Analytics.h"

#include <ctime>
#include <nlohmann/json.hpp>

#include "engine/services/Log.h"
#include "engine/core/Event.h"

namespace {

JournalStorage* gJournal = nullptr;
bool gJournalFailed = false;  // log the first failure of a journal only

Event<const std::string&, int>& Sinks() {
    static Event<const std::string&, int> sinks;
    return sinks;
}

void Record(const char* name, int level) {
    if (gJournal) {
        nlohmann::json line = {{"name", name}, {"level", level}, {"time", static_cast<long long>(std::time(nullptr))}};
        std::string error;
        if (gJournal->Append(line.dump(), &error)) {
            // A success rearms the warning, so each new run of failures is logged once.
            gJournalFailed = false;
        } else if (!gJournalFailed) {
            gJournalFailed = true;
            Log::Warn("analytics: " + error + "; events are not journaled until it works again");
        }
    }
    // Sinks get the event even when the journal is absent or failed.
    Sinks().Invoke(name, level);
}

}  // namespace

void Analytics::LevelStarted(int level) { Record("level_started", level); }
void Analytics::LevelCompleted(int level) { Record("level_completed", level); }
void Analytics::LevelFailed(int level) { Record("level_failed", level); }

void Analytics::SetJournal(JournalStorage* journal) {
    gJournal = journal;
    // A new journal gets to report its own first failure.
    gJournalFailed = false;
}
int Analytics::AddSink(Sink sink) { return Sinks().Subscribe(std::move(sink)); }
void Analytics::RemoveSink(int id) { Sinks().Unsubscribe(id); }
void Analytics::ClearSinks() { Sinks().Clear(); }
