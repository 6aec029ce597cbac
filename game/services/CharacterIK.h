#pragma once
#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"

class Transform;

namespace Korvane {

// Blends a character's hands onto two targets in the animator's IK pass. The blend
// weight lives in the animator's "HandWeight" parameter and is damped: the hands reach
// out slowly and let go faster.
class CharacterIK : public Component, public IAnimatorIKReceiver {
public:
    static constexpr const char* KEY_IK_WEIGHT_HANDS = "HandWeight";

    bool ikActive = false;
    Ref<Transform> leftHandTarget;
    Ref<Transform> rightHandTarget;
    Ref<Animator> _animator;
    float _targetValue = 0;
    float _speed = 0.2f;

    void OnAnimatorIK(int layerIndex) override;
};

}  // namespace Korvane
