/*
 * Keeps one set of observer lists for the whole process and passes each notice to its subscribers.
 * Subscribing returns the id that the matching Remove call needs. Only the content error is also
 * stored, so it can still be read after its notice has gone out.
 */
#include "game/game/GameReport.h"

#include "engine/core/Event.h"

namespace {
struct Hooks {
    Event<const GameSceneReady&> scene;
    Event<const EndScreenShown&> screen;
    Event<const std::string&> contentError;
    std::string lastError;
};
// Built on first use, so a caller that runs during static initialisation still finds it ready.
Hooks& H() {
    static Hooks h;
    return h;
}
}  // namespace

namespace GameReport {
int AddSceneReadyObserver(std::function<void(const GameSceneReady&)> fn) { return H().scene.Subscribe(std::move(fn)); }
void RemoveSceneReadyObserver(int id) { H().scene.Unsubscribe(id); }
void NotifySceneReady(const GameSceneReady& info) { H().scene.Invoke(info); }

int AddScreenObserver(std::function<void(const EndScreenShown&)> fn) { return H().screen.Subscribe(std::move(fn)); }
void RemoveScreenObserver(int id) { H().screen.Unsubscribe(id); }
void NotifyScreenShown(const EndScreenShown& info) { H().screen.Invoke(info); }

int AddContentErrorObserver(std::function<void(const std::string&)> fn) { return H().contentError.Subscribe(std::move(fn)); }
void RemoveContentErrorObserver(int id) { H().contentError.Unsubscribe(id); }
void NotifyContentError(const std::string& line) {
    // Stored before the observers run, so one that calls ContentError() reads the new line.
    H().lastError = line;
    H().contentError.Invoke(line);
}
const std::string& ContentError() { return H().lastError; }
void ClearContentError() { H().lastError.clear(); }
}  // namespace GameReport
