#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

class GameObject;

namespace Korvane::Pelmora {

// A sorting zone on a trigger volume: counts each target of its layers once, with a
// heavy haptic and a punch-and-flash on the target's visual (its first child).
class HandleTrigger : public Component {
public:
    int LayerToDetect = 0;  // layer mask of the targets this zone takes
    std::vector<Ref<GameObject>> DetectedTargets;

    void Start() override;
    void OnTriggerEnter(Collider& other) override;
};

}  // namespace Korvane::Pelmora
