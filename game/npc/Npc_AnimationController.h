#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

class Npc;
class Animator;

// Picks the NPC's animation states. The idle (or fight) variant is chosen once per NPC,
// so it keeps its mannerism every time it stands again.
class Npc_AnimationController : public Component {
public:
    Ref<Npc> npc;
    std::vector<std::string> idleAnimNames;
    std::string caughtAnimName = "caught";
    std::string walkAnimName = "walk";
    bool isFighting = false;  // prisoners of this template idle with fight states
    std::vector<std::string> fightAnimNames;
    Ref<Animator> animator;
    int32_t idleIndex = -1;  // -1: not chosen yet

    void Awake() override;
    void Update() override;

    void PlayRandomIdleAnim();
    void PlayCaughtAnim();
    void PlayWalkAnim();
    void PlayBossRopeBreakAnim();
};
