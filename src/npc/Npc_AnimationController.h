#pragma once
#include <string>

#include "core/Component.h"

// Chooses the NPC's animation. The animator states arrive with the animation work;
// for now the name of the state asked for is kept, which is what callers can see.
class Npc_AnimationController : public Component {
public:
    std::string currentState;

    void PlayRandomIdleAnim();
    void PlayCaughtAnim();
    void PlayWalkAnim();
    void PlayBossRopeBreakAnim();
};
