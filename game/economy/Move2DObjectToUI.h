#pragma once
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "game/core/Callback.h"

class Transform;

namespace Korvane {

// A screen-space coin: bursts a little away from where it appeared, then flies to the
// counter in the coin layer's local coordinates. It never despawns itself.
class Move2DObjectToUI : public Component {
public:
    // Durations in seconds, though the names say speed.
    float _burstSpeedMin = 0.3f;
    float _burstSpeedMax = 0.6f;
    float _moveSpeedMin = 0.3f;
    float _moveSpeedMax = 0.6f;

    Vector3 _target{0, 0, 0};
    Callback _callback;
    Transform* _transform = nullptr;

    void Awake() override;
    // Activates the object and flies it to target (local coordinates); the callback runs
    // once, on arrival. Scaled game time.
    void SetTarget(Vector3 target, bool canBurst, Callback callback);
};

}  // namespace Korvane
