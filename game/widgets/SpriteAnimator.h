#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/ui/Graphic.h"

namespace Korvane {

class SpriteRenderer;

// Flip-book on an interface image and/or a world sprite. Runs while enabled; each
// enable starts over from a random frame, then after the last frame it pauses _delay
// seconds and loops from the first. Waits are in scaled game time.
class SpriteAnimator : public Component {
public:
    Ref<UiImage> _targetImage;
    Ref<SpriteRenderer> _targetRenderer;
    std::vector<SpriteRef> _sprites;
    float _speed = 10.0f;  // frames per second
    float _delay = 0.0f;   // seconds after the last frame
    RoutineHandle _animationRoutine;

    void OnEnable() override;
    void OnDisable() override;

private:
    Routine Animate();
    void Show(size_t index);
};

}  // namespace Korvane
