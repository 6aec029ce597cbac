/*
 * Moves a world coin in two stages: a tween plays the optional burst, then Update steps the coin
 * towards its target at constant speed. _moveTowardsTarget is the switch between the stages, so
 * Update leaves the coin alone until the burst has ended.
 */
#include "game/economy/Move3DObjectToUI.h"

#include <string>
#include <utility>

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/scene/Camera.h"
#include "engine/services/Log.h"
#include "engine/tween/Tween.h"

namespace Korvane {

namespace {
std::string Text(const Vector3& v) {
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}
}  // namespace

void Move3DObjectToUI::Awake() { _transform = transform(); }

void Move3DObjectToUI::SetTarget(Vector3 target, bool canBurst, Camera* cam, Callback callback) {
    _target = target;
    _callback = std::move(callback);
    _moveTowardsTarget = false;
    gameObject()->SetActive(true);
    if (!_transform) _transform = transform();
    Tween::Kill(_transform);

    Camera* main = Camera::main();
    if (!main) main = cam;
    // Worked out once per flight, so a camera that moves later does not shift the destination.
    // With no camera the coin's own position serves, and it arrives at once.
    _targetPosition = main ? main->ScreenToWorldPoint(Vector3(target.x, target.y, 50.0f)) : _transform->position();
    Vector3 p = _transform->position();
    Log::Info("coin at " + Text(p));

    if (!canBurst) {
        _moveTowardsTarget = true;
        return;
    }
    Vector3 burst(p.x + Random::Range(-0.3f, 0.3f), p.y + Random::Range(-0.3f, 0.3f), p.z - 0.3f);
    DOMove(_transform, burst, Random::Range(0.5f, 0.75f))
        .SetEase(Ease::OutBack)
        .SetUpdate(true)
        .OnComplete([this] { _moveTowardsTarget = true; });
}

void Move3DObjectToUI::Update() {
    if (!_moveTowardsTarget) return;
    _transform->SetPosition(Vec3::MoveTowards(_transform->position(), _targetPosition, Time::deltaTime() * _speed));
    if (Vec3::Distance(_transform->position(), _targetPosition) < 0.1f) {
        // Lowered before the callback, so each flight reports its arrival once.
        _moveTowardsTarget = false;
        if (_callback) _callback();
    }
}

}  // namespace Korvane
