#pragma once
#include "engine/core/Component.h"
#include "engine/core/Object.h"

class Rope;
class Rope_Winding;
class RopeParticleAttachment;

// On the root of the rope template: the parts of one drawn rope.
class RopeComponents : public Component {
public:
    Ref<::Rope> Rope;
    Ref<Rope_Winding> ropeWinding;
    Ref<RopeParticleAttachment> DynamicPoint;  // first particle group -> anchor 1
    Ref<RopeParticleAttachment> StaticPoint;   // last particle group -> anchor 2

    void Start() override;
    // Takes the first two particle attachments below the root, in hierarchy order.
    void CollectAttachments();
};
