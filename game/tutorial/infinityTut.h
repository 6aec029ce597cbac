#pragma once
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

class TrailRenderer;

// The tutorial's pointer: traces a horizontal figure eight in its local x-y plane,
// one figure every 4 pi / speed seconds, leaving a trail.
class infinityTut : public Component {
public:
    float speed = 5;   // radians per second
    float xScale = 3;  // half-width of the figure
    float yScale = 1;  // half-height of each loop
    Ref<TrailRenderer> tr;
    Vector3 startPos{0, 0, 0};

    void OnEnable() override;
    void Start() override;
    void Update() override;

    // Clears the trail for a moment, so showing the pointer again draws no streak from
    // where it was hidden.
    Routine initLineRenderer();

private:
    float trailTime_ = -1;  // the authored lifetime of the trail's points
};
