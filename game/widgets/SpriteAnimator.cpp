#include "game/widgets/SpriteAnimator.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/services/Log.h"
#include "game/widgets/SpriteRenderer.h"

namespace Korvane {

void SpriteAnimator::OnEnable() { _animationRoutine = StartRoutine(Animate()); }

void SpriteAnimator::OnDisable() {
    StopRoutine(_animationRoutine);
    _animationRoutine = RoutineHandle();
}

void SpriteAnimator::Show(size_t index) {
    if (_targetImage) _targetImage->sprite = _sprites[index];
    if (_targetRenderer) _targetRenderer->SetSprite(_sprites[index]);
}

Routine SpriteAnimator::Animate() {
    float frameTime = 1.0f / _speed;
    if (!(_speed > 0) || !std::isfinite(frameTime)) {
        // A stopped or broken speed holds each frame instead of flickering every frame.
        Log::Warn("SpriteAnimator on " + gameObject()->name + ": speed must be above 0, holding the frame");
        frameTime = INFINITY;
    }
    size_t index = static_cast<size_t>(Random::Range(0, static_cast<int>(_sprites.size())));
    for (;;) {
        // Read the list each pass: authored frames may be swapped while it runs.
        for (; index < _sprites.size(); ++index) {
            Show(index);
            co_await Wait(frameTime);
        }
        co_await Wait(_delay);
        index = 0;
    }
}

}  // namespace Korvane
