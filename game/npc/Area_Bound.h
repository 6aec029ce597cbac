#pragma once
#include "engine/core/Component.h"

// The play area: its uniform scale follows the number of NPCs, and whatever lies
// below it (the walls) grows or shrinks with it.
class Area_Bound : public Component {
public:
    float minAreaSize = 1.0f;
    float maxAreaSize = 1.0f;
    float shrinkDuration = 0.5f;

    // The scale for currentNpcCount of totalNpc: 1 maps to minAreaSize, the total to
    // maxAreaSize, clamped between them.
    float AreaScale(float currentNpcCount, float totalNpc) const;
    void ShrinkArea(float currentNpcCount, float totalNpc);
    void SetInitialArea(float currentNpcCount, float totalNpc);
};
