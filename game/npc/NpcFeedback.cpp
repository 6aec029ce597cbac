/*
 * Passes a shake request first to the event's observers, then to the running game's camera if
 * there is a game.
 */
#include "game/npc/NpcFeedback.h"

#include "game/core/GameContext.h"

namespace NpcFeedback {

Event<float, float>& ShakeRequested() {
    static Event<float, float> event;
    return event;
}

void ShakeCamera(float strength, float duration) {
    ShakeRequested().Invoke(strength, duration);
    if (GameContext* game = GameContext::Current()) game->ShakeCamera(strength, duration);
}

}  // namespace NpcFeedback
