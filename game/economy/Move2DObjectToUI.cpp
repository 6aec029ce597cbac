/*
 * Flies a UI coin with one tween sequence: an optional hop to a random nearby point, then a
 * straight run to the target, then the stored callback. SetTarget may be called again on the same
 * coin, which drops the flight in progress and its arrival callback.
 */
#include "game/economy/Move2DObjectToUI.h"

#include <utility>

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/tween/Tween.h"

namespace Korvane {

void Move2DObjectToUI::Awake() { _transform = transform(); }

void Move2DObjectToUI::SetTarget(Vector3 target, bool canBurst, Callback callback) {
    _target = target;
    _callback = std::move(callback);
    gameObject()->SetActive(true);
    if (!_transform) _transform = transform();
    Tween::Kill(this);  // a reused coin starts a fresh flight

    _transform->SetLocalScale(Vector3(1));
    _transform->SetLocalEulerAngles(Vector3(0, 0, static_cast<float>(Random::Range(0, 360))));
    Vector3 p = _transform->localPosition();
    // Up to 100 local units each way: a coin at x = 50 hops to between -50 and 150.
    Vector3 burst(Random::Range(p.x - 100.0f, p.x + 100.0f), Random::Range(p.y - 100.0f, p.y + 100.0f), 0.0f);

    Sequence s = Tween::Sequence();
    s.SetTarget(this);  // the flight dies with the coin
    if (canBurst)
        s.Append(DOLocalMove(_transform, burst, Random::Range(_burstSpeedMin, _burstSpeedMax)).SetEase(Ease::OutBack));
    s.Append(DOLocalMove(_transform, _target, Random::Range(_moveSpeedMin, _moveSpeedMax)).SetEase(Ease::Linear));
    s.OnComplete([this] {
        if (_callback) _callback();
    });
}

}  // namespace Korvane
