#include "game/camera/Camera_Manager.h"

#include "engine/core/GameObject.h"
#include "engine/services/Log.h"
#include "engine/vcam/VirtualCamera.h"

void Camera_Manager::Start() {
    if (gameplayCam) noise = gameplayCam->Noise();
}

void Camera_Manager::DisableDefaultCam() {
    Log::Info("disable default cam");
    if (gameplayCam) gameplayCam->gameObject()->SetActive(true);
}

Routine Camera_Manager::Shake(float strength, float duration) {
    // A shake may start in the same frame as the level, before Start has run.
    if (!noise && gameplayCam) noise = gameplayCam->Noise();
    if (noise) noise->amplitudeGain = strength;
    co_await Wait(duration);
    if (noise) noise->amplitudeGain = 0;
}
