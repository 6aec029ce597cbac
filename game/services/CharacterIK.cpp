/*
 * Eases a hand weight in the animator towards 1 or 0 and applies it to both hands' IK goals.
 */
#include "game/services/CharacterIK.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"

namespace Korvane {

void CharacterIK::OnAnimatorIK(int) {
    if (!gameObject()->activeInHierarchy() || !_animator) return;
    _targetValue = ikActive ? 1.0f : 0.0f;
    _speed = ikActive ? 0.2f : 0.5f;
    // Scaling the time step sets the pace: a 0.02 second frame counts as 0.004 when reaching and
    // 0.01 when letting go.
    _animator->SetFloat(KEY_IK_WEIGHT_HANDS, _targetValue, 0.1f, Time::deltaTime() * _speed);
    float w = _animator->GetFloat(KEY_IK_WEIGHT_HANDS);
    auto reach = [&](AvatarIKGoal goal, const Ref<Transform>& target) {
        // A hand without a target is left untouched.
        if (!target) return;
        _animator->SetIKPositionWeight(goal, w);
        _animator->SetIKRotationWeight(goal, w);
        _animator->SetIKPosition(goal, target->position());
        _animator->SetIKRotation(goal, target->rotation());
    };
    reach(AvatarIKGoal::LeftHand, leftHandTarget);
    reach(AvatarIKGoal::RightHand, rightHandTarget);
}

}  // namespace Korvane
