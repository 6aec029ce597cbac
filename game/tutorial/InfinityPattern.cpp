/*
 * Centres the circle on the local position found at Start and computes each place from the clock,
 * so an uneven frame rate causes no drift.
 */
#include "game/tutorial/InfinityPattern.h"

#include <cmath>

#include "engine/core/Time.h"
#include "engine/core/Transform.h"

namespace Korvane {

void InfinityPattern::Start() {
    _transform = transform();
    _startPos = _transform->localPosition();
}

void InfinityPattern::Update() {
    if (!_transform) return;
    float t = static_cast<float>(Time::time());
    _transform->SetLocalPosition(_startPos + Vector3(_xScale * std::cos(_speed * t), 0, _xScale * std::sin(_speed * t)));
}

}  // namespace Korvane
