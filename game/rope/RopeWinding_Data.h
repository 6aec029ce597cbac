#pragma once
#include "engine/core/Component.h"

// The scene's shared tuning of every rope's loop.
class RopeWinding_Data : public Component {
public:
    float shrinkingDuration = 1.0f;  // seconds of one contraction
};
