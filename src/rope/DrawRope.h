#pragma once
#include <vector>

#include "core/Component.h"
#include "core/Math.h"
#include "core/Routine.h"

// Turns a finger drag into a rope. The input handling and the rope generation arrive
// with the rope work; the fields others read are here.
class DrawRope : public Component {
public:
    std::vector<Vector3> drawPoints;
    bool drawingInitiated = false;
    float drawHeight = 0.5f;  // rope height is |drawHeight|

    // Turns drawPoints into a rope, then clears drawingInitiated and raises
    // onRopeDrawnEvent. Not built yet: it logs and leaves everything as it was.
    Routine GenerateRope();
};
