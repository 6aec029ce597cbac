/*
 * Keeps the one list of raise observers and passes each raise on to it as a record of event name
 * and NPC name.
 */
#include "game/core/Game_Events.h"

#include "engine/core/GameObject.h"
#include "engine/core/Event.h"

namespace {
Event<const GameEventRaise&>& O() {
    // Built on first use, so it is ready even for a call made during another file's static
    // initialisation.
    static Event<const GameEventRaise&> o;
    return o;
}
}  // namespace

namespace game_events_detail {
void NotifyRaise(const char* name, const std::string& npc) {
    // With no observers, the record and its strings are not built.
    if (O().empty()) return;
    O().Invoke(GameEventRaise{name, npc});
}

std::string ObjectName(const Component* component) {
    if (!component || !component->gameObject()) return {};
    return component->gameObject()->name;
}
}  // namespace game_events_detail

int Game_Events::AddRaiseObserver(std::function<void(const GameEventRaise&)> observer) {
    return O().Subscribe(std::move(observer));
}

void Game_Events::RemoveRaiseObserver(int id) {
    O().Unsubscribe(id);
}

void Game_Events::ClearRaiseObservers() { O().Clear(); }
