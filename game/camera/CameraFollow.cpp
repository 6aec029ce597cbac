/*
 * Moves its object after a target: Start records the world offset between the two, and the loop
 * callback matching _loopType adds it to the target's position, scales each axis and sets or eases
 * towards the result.
 */
#include "game/camera/CameraFollow.h"

#include "engine/core/Time.h"
#include "engine/core/Transform.h"

namespace Korvane {

void CameraFollow::Start() {
    _transform = transform();
    CalculateOffset();
}

void CameraFollow::Update() {
    if (_loopType == LoopType::Update) FollowTarget();
}

void CameraFollow::LateUpdate() {
    if (_loopType == LoopType::LateUpdate) FollowTarget();
}

void CameraFollow::FixedUpdate() {
    if (_loopType == LoopType::FixedUpdate) FollowTarget();
}

void CameraFollow::CalculateOffset() {
    if (followTarget) _offset = transform()->position() - followTarget->position();
}

void CameraFollow::FollowTarget() {
    if (!follow || !followTarget) return;
    if (!_transform) _transform = transform();
    const Vector3 ratios(_xFollowRatio, _yFollowRatio, _zFollowRatio);
    // Clamped so that a long frame lands on the target instead of passing it: at speed 5, from 0.2
    // s up.
    const float t = Mathf::Clamp01(Time::deltaTime() * _lerpSpeed);
    if (!localMode) {
        // The ratio scales the whole coordinate, not the offset: target 4, offset 2 and ratio 0.5
        // give 3.
        Vector3 target = (followTarget->position() + _offset) * ratios;
        Vector3 p = _transform->position();
        _transform->SetPosition(_useLerp ? p + (target - p) * t : target);
    } else {
        Vector3 target = (followTarget->localPosition() + _offset) * ratios;
        Vector3 p = _transform->localPosition();
        _transform->SetLocalPosition(_useLerp ? p + (target - p) * t : target);
    }
}

}  // namespace Korvane
