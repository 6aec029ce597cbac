/*
 * Passes game reports from whoever notifies to whoever has registered, with a separate observer
 * list for each kind. An id from one Add function belongs to the matching Remove function. Content
 * errors are also remembered, so code that registers late can still read the last one.
 */
#include "game/GameReport.h"

#include "game/ObserverList.h"

namespace {
struct Hooks {
    ObserverList<const GameSceneReady&> scene;
    ObserverList<const EndScreenShown&> screen;
    ObserverList<const std::string&> contentError;
    ObserverList<const RopeResult&> rope;
    std::string lastError;
};
Hooks& H() {
    // Created on first use, so observers may register even during static initialisation.
    static Hooks h;
    return h;
}
}  // namespace

namespace GameReport {
int AddSceneReadyObserver(std::function<void(const GameSceneReady&)> fn) { return H().scene.Add(std::move(fn)); }
void RemoveSceneReadyObserver(int id) { H().scene.Remove(id); }
void NotifySceneReady(const GameSceneReady& info) { H().scene.Call(info); }

int AddRopeObserver(std::function<void(const RopeResult&)> fn) { return H().rope.Add(std::move(fn)); }
void RemoveRopeObserver(int id) { H().rope.Remove(id); }
void NotifyRope(const RopeResult& result) { H().rope.Call(result); }

int AddScreenObserver(std::function<void(const EndScreenShown&)> fn) { return H().screen.Add(std::move(fn)); }
void RemoveScreenObserver(int id) { H().screen.Remove(id); }
void NotifyScreenShown(const EndScreenShown& info) { H().screen.Call(info); }

int AddContentErrorObserver(std::function<void(const std::string&)> fn) { return H().contentError.Add(std::move(fn)); }
void RemoveContentErrorObserver(int id) { H().contentError.Remove(id); }
void NotifyContentError(const std::string& line) {
    // Stored before the call, so an observer that reads ContentError gets this line.
    H().lastError = line;
    H().contentError.Call(line);
}
// Refers to the stored string itself: copy it if it must outlast the next error or clear.
const std::string& ContentError() { return H().lastError; }
void ClearContentError() { H().lastError.clear(); }
}  // namespace GameReport
