#pragma once
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "game/core/Callback.h"

class Camera;
class Transform;

namespace Korvane {

// A world-space coin: bursts a little, then homes in on the point 50 units in front of
// the main camera under a screen position. It never despawns itself.
class Move3DObjectToUI : public Component {
public:
    float _speed = 50.0f;  // world units per second

    Vector3 _target{0, 0, 0};          // screen position (pixels) given to SetTarget
    Vector3 _targetPosition{0, 0, 0};  // world destination
    Callback _callback;
    bool _moveTowardsTarget = false;
    Transform* _transform = nullptr;

    void Awake() override;
    void Update() override;
    // target: x and y are a screen position in pixels. The destination always comes from
    // the main camera; cam stands in when there is none.
    void SetTarget(Vector3 target, bool canBurst, Camera* cam, Callback callback);
};

}  // namespace Korvane
