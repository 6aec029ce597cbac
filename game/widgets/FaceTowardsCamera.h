#pragma once
#include "engine/core/Component.h"
#include "engine/core/Object.h"

class Transform;

// Global, not in Korvane like its twin CameraFollow: the NPCs forward-declare it so.
// Keeps its object turned towards a camera (the main one unless set), or, with a root,
// cancels the root's rotation.
class FaceTowardsCamera : public Component {
public:
    enum class LoopType { Update = 0, LateUpdate = 1, FixedUpdate = 2 };

    Ref<Transform> _camera;
    Ref<Transform> _rootTransform;
    LoopType _loopType = LoopType::LateUpdate;

    Transform* _transform = nullptr;

    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;

    void FaceCamera();
};

