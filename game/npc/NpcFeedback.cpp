#include "game/npc/NpcFeedback.h"

#include "game/camera/Camera_Manager.h"
#include "game/game/GameManager.h"

namespace NpcFeedback {

Event<float, float>& ShakeRequested() {
    static Event<float, float> event;
    return event;
}

void ShakeCamera(float strength, float duration) {
    ShakeRequested().Invoke(strength, duration);
    GameManager* gm = GameManager::Instance.get();
    if (Camera_Manager* cam = gm ? gm->cameraManager.get() : nullptr) cam->StartRoutine(cam->Shake(strength, duration));
}

}  // namespace NpcFeedback
