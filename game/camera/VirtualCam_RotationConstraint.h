#pragma once
#include "engine/vcam/VirtualCamera.h"

// Keeps the virtual camera's own object unrotated after every stage of its pipeline;
// the shot's rotation comes from the aim stage.
class VirtualCam_RotationConstraint : public VirtualCameraExtension {
public:
    void PostPipelineStageCallback(VirtualCamera& vcam, CameraStage stage, VcamState& state,
                                   float deltaTime) override;
};
