/*
 * On start, enables the animator and makes the listed rigidbodies kinematic without collisions, so
 * physics does not move them.
 */
#include "minigames/EnemyController.h"

#include "anim/Animator.h"
#include "physics/Physics.h"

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
