/*
 * Turns the object in whichever loop phase _loopType selects; FaceCamera then follows the root if
 * there is one and otherwise the camera.
 */
#include "game/widgets/FaceTowardsCamera.h"

#include "engine/core/GameObject.h"
#include "engine/scene/Camera.h"

void FaceTowardsCamera::Start() {
    if (!_camera)
        if (Camera* cam = Camera::main()) _camera = cam->transform();
    _transform = transform();
}

void FaceTowardsCamera::Update() {
    if (_loopType == LoopType::Update) FaceCamera();
}

void FaceTowardsCamera::LateUpdate() {
    if (_loopType == LoopType::LateUpdate) FaceCamera();
}

void FaceTowardsCamera::FixedUpdate() {
    if (_loopType == LoopType::FixedUpdate) FaceCamera();
}

void FaceTowardsCamera::FaceCamera() {
    if (!_transform) _transform = transform();
    if (!_rootTransform) {
        if (!_camera) return;
        Vector3 forward = _transform->position() - _camera->position();
        // Forward runs from the camera to the object, so the object's z axis points away from the
        // viewer. At almost zero distance there is no direction to use and the old rotation stays.
        if (glm::length(forward) > 1e-6f) _transform->SetRotation(Quat::LookRotation(forward, Vec3::up));
        return;
    }
    Vector3 r = _rootTransform->localEulerAngles();
    _transform->SetLocalEulerAngles(Vector3(-r.z, -r.y, -r.x));
}
