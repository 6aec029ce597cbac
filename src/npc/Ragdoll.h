#pragma once
#include "core/Component.h"
#include "core/Math.h"

// The NPC's ragdoll. Its bodies arrive with the ragdoll work.
class Ragdoll : public Component {
public:
    // Throws the bodies away from source and freezes them 3 s later.
    void ApplyForceRb(Vector3 source, float power);
};
