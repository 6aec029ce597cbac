#pragma once
#include "core/Component.h"
#include "core/Object.h"
#include "game/Callback.h"
#include "game/Level.h"

class Npc_Capturable;
class NpcWander;
class Npc_AnimationController;

// One prisoner, police officer or boss. The movement, wrap effect, ragdoll and burn
// sequence arrive with the NPC work; what is here is the state others read and the
// capture decision.
class Npc : public Component {
public:
    NpcType npcType = NpcType::prisoner;
    Ref<Npc_Capturable> capturable;
    Ref<NpcWander> npcWander;
    Ref<Npc_AnimationController> animationController;
    bool isNpcWalkable = false;
    int capturesToTake = 1;  // captures before the NPC is taken (bosses may need more)

    bool dead = false;       // taken
    bool burned = false;     // burned by an obstacle
    int captureCount = 0;    // capture attempts received

    void Awake() override;

    void Init(bool canWalk);
    void StopWandering(bool stop);
    void DisableNpcWander(bool changeMass);
    void StartNpcWander();
    void Wrap(Callback callback);
    // A capture attempt; true when the NPC is taken. Police are never taken. A capture
    // by the rope (isObstacle false) raises onNpcDeadEvent.
    bool Dead(bool isObstacle);
    void PoliceCaughtReaction();
};
