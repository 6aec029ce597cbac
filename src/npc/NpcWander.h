#pragma once
#include "core/Component.h"

// Walking about the play area. The heading routine arrives with the wandering work.
class NpcWander : public Component {
public:
    bool stopHeading = false;  // true: no heading changes and no movement
    float speed = 1.0f;        // negative walks backwards
    bool isWalkable = false;

    void Init(bool walkable);
};
