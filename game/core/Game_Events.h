#pragma once
// The game's static event hub. Components subscribe when created and remove the same
// callbacks when destroyed: the events outlive scene reloads.
//
// Every raise is also reported to the raise observers (the event stream of headless
// runs) with the event's name and, for events that carry an NPC, its object name.
#include <functional>
#include <string>

#include "engine/core/Event.h"

class Npc;
class NpcSpawner;

struct GameEventRaise {
    std::string name;  // the event's name in code, e.g. "onRopeDrawnEvent"
    std::string npc;   // object name of the NPC it carries; empty for the others
};

class Component;

namespace game_events_detail {
void NotifyRaise(const char* name, const std::string& npc);
// The object name of a component; empty for none. The NPC events name their NPC (a
// template, so this layer needs no NPC header: the raising code has the whole type).
std::string ObjectName(const Component* component);
template <class T> std::string NameOf(T* component) { return ObjectName(component); }
inline std::string NameOf(NpcSpawner*) { return {}; }
}  // namespace game_events_detail

// An Event that reports each raise to the observers before calling its subscribers.
template <class... Args>
class GameEvent {
public:
    explicit GameEvent(const char* name) : name_(name) {}
    GameEvent(const GameEvent&) = delete;
    GameEvent& operator=(const GameEvent&) = delete;

    template <class T> void Subscribe(T* obj, void (T::*method)(Args...)) { event_.Subscribe(obj, method); }
    template <class T> void Unsubscribe(T* obj, void (T::*method)(Args...)) { event_.Unsubscribe(obj, method); }
    int Subscribe(std::function<void(Args...)> fn) { return event_.Subscribe(std::move(fn)); }
    void Unsubscribe(int id) { event_.Unsubscribe(id); }

    void Invoke(Args... args) {
        std::string npc;
        if constexpr (sizeof...(Args) == 1) npc = (game_events_detail::NameOf(args), ...);
        game_events_detail::NotifyRaise(name_, npc);
        event_.Invoke(args...);
    }
    void operator()(Args... args) { Invoke(args...); }

    size_t count() const { return event_.count(); }
    const char* name() const { return name_; }

private:
    const char* name_;
    Event<Args...> event_;
};

class Game_Events {
public:
    Game_Events() = delete;

    static inline GameEvent<> onRopeDrawnEvent{"onRopeDrawnEvent"};
    static inline GameEvent<> onRopeDestroyEvent{"onRopeDestroyEvent"};
    static inline GameEvent<> OnLevelWinEvent{"OnLevelWinEvent"};
    static inline GameEvent<> OnLevelFailEvent{"OnLevelFailEvent"};
    static inline GameEvent<> OnNpcCapturedBeforeShrink{"OnNpcCapturedBeforeShrink"};
    static inline GameEvent<NpcSpawner*> OnNpcsSpawned{"OnNpcsSpawned"};
    static inline GameEvent<Npc*> onNpcDeadEvent{"onNpcDeadEvent"};
    static inline GameEvent<> onObstacleEvent{"onObstacleEvent"};

    // Observers of every raise; returns an id for RemoveRaiseObserver.
    static int AddRaiseObserver(std::function<void(const GameEventRaise&)> observer);
    static void RemoveRaiseObserver(int id);
    static void ClearRaiseObservers();
};
