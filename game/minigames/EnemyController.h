#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

class Animator;
class Rigidbody;

namespace Korvane::Pelmora {

// A runner enemy that starts animated, its ragdoll bodies asleep (kinematic and
// touching nothing) until something throws it.
class EnemyController : public Component {
public:
    Ref<Animator> _animator;
    std::vector<Ref<Rigidbody>> _rbs;

    void Start() override;
};

}  // namespace Korvane::Pelmora
