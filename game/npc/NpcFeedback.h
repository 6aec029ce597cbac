#pragma once
// Camera shakes asked for by NPCs and obstacles: started on the scene's camera manager,
// and reported to the observers (tests, the event stream).
#include "engine/core/Event.h"

namespace NpcFeedback {
// Starts Camera_Manager::Shake(strength, duration) as a routine on the camera manager
// of GameManager::Instance, when there is one.
void ShakeCamera(float strength, float duration);
// Every shake asked for: (strength, duration).
Event<float, float>& ShakeRequested();
}  // namespace NpcFeedback
