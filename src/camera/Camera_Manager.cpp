/*
 * Switches the gameplay camera on before the default one goes off, so they overlap briefly.
 */
#include "camera/Camera_Manager.h"

#include "core/GameObject.h"

void Camera_Manager::DisableDefaultCam() {
    if (gameplayCam) gameplayCam->SetActive(true);
    if (defaultCam) defaultCam->SetActive(false);
}

Routine Camera_Manager::Shake(float, float) { co_return; }
