#pragma once
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

class Transform;

namespace Korvane {

// Keeps its object at a fixed offset from a target, axis by axis, optionally smoothed.
class CameraFollow : public Component {
public:
    enum class LoopType { Update = 0, LateUpdate = 1, FixedUpdate = 2 };

    bool follow = true;
    bool localMode = false;  // follow in the parent's space (the offset stays a world one)
    Ref<Transform> followTarget;
    float _xFollowRatio = 1, _yFollowRatio = 1, _zFollowRatio = 1;
    bool _useLerp = false;
    float _lerpSpeed = 5;  // per second
    LoopType _loopType = LoopType::LateUpdate;

    Transform* _transform = nullptr;
    Vector3 _offset{0, 0, 0};

    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;

    void CalculateOffset();
    void FollowTarget();
};

}  // namespace Korvane
