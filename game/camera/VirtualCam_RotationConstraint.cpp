/*
 * Writes zero Euler angles to the camera object's transform and leaves the pipeline's state
 * untouched.
 */
#include "game/camera/VirtualCam_RotationConstraint.h"

#include "engine/core/Transform.h"

void VirtualCam_RotationConstraint::PostPipelineStageCallback(VirtualCamera& vcam, CameraStage, VcamState&, float) {
    vcam.transform()->SetEulerAngles(Vector3(0, 0, 0));
}
