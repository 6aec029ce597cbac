#pragma once
// Camera shakes asked for by NPCs and obstacles: started on the scene's camera manager,
// and reported to the observers (tests, the event stream).
#include "engine/core/Event.h"

namespace NpcFeedback {
// Asks the running game (GameContext) to shake its camera, when there is one.
void ShakeCamera(float strength, float duration);
// Every shake asked for: (strength, duration).
Event<float, float>& ShakeRequested();
}  // namespace NpcFeedback
