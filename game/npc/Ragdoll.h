#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

class Rigidbody;
class Collider;

// A ball joint between two ragdoll bodies; anchors in each body's local space.
struct RagdollJoint {
    Ref<Rigidbody> body, connectedBody;
    Vector3 anchor{0, 0, 0}, connectedAnchor{0, 0, 0};
};

// The burned NPC's physics figure (an inactive child until the NPC burns). _rb and
// _collider are parallel: entry i of both is the same bone.
class Ragdoll : public Component {
public:
    std::vector<Ref<Rigidbody>> _rb;
    std::vector<Ref<Collider>> _collider;
    std::vector<RagdollJoint> joints;
    // Share of a joint's gap closed per physics step, and passes over the joints.
    float jointStiffness = 0.3f;
    int jointIterations = 4;

    void FixedUpdate() override;

    // Throws the bodies away from source and freezes them 3 s later.
    void ApplyForceRb(Vector3 source, float power);
    // The largest gap between joined anchors now (metres).
    float MaxJointGap() const;
    bool frozen() const { return frozen_; }

private:
    Routine ResetKinematic();
    bool frozen_ = false;
};
