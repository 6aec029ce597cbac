/*
 * Copies the main camera's rotation; without one, the object's own stays.
 */
#include "camera/FaceTowardsCamera.h"

#include "core/GameObject.h"
#include "scene/Camera.h"

void FaceTowardsCamera::LateUpdate() {
    if (Camera* cam = Camera::main()) transform()->SetRotation(cam->transform()->rotation());
}
