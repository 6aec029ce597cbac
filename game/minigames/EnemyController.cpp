/*
 * Hands the enemy's pose to the animator at start: the listed bodies turn kinematic and stop
 * colliding, so physics leaves them alone.
 */
#include "game/minigames/EnemyController.h"

#include "engine/anim/Animator.h"
#include "engine/physics/Physics.h"

namespace Korvane::Pelmora {

void EnemyController::Start() {
    if (_animator) _animator->SetEnabled(true);
    for (const Ref<Rigidbody>& rb : _rbs) {
        if (!rb) continue;
        rb->SetKinematic(true);
        rb->SetDetectCollisions(false);
    }
}

}  // namespace Korvane::Pelmora
