#pragma once
#include "core/Component.h"

class Transform;

// The enclosure test of one NPC against the live rope loop.
class Npc_Capturable : public Component {
public:
    // True when the rope encloses this object; the anchors do not change the answer.
    // The test itself arrives with the rope-hit work: until then nothing is enclosed.
    bool IsCaptured(Transform* anchor1, Transform* anchor2);
};
