#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

class GameObject;

namespace Korvane::Pelmora {

// The barriers that hold a runner at the start line.
class DividerManager : public Component {
public:
    std::vector<Ref<GameObject>> _startColliders;

    void DisableColliders();  // makes every barrier inactive
};

}  // namespace Korvane::Pelmora
