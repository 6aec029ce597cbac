/*
 * Keeps an NPC's wandering, animation and capture count in step. Awake fetches the sibling
 * components; the wander and animation ones are tested before use, so an NPC may lack them.
 */
#include "npc/Npc.h"

#include "core/GameObject.h"

#include "game/Game_Events.h"
#include "npc/NpcWander.h"
#include "npc/Npc_AnimationController.h"
#include "npc/Npc_Capturable.h"

void Npc::Awake() {
    capturable = GetComponent<Npc_Capturable>();
    npcWander = GetComponent<NpcWander>();
    animationController = GetComponent<Npc_AnimationController>();
}

void Npc::Init(bool canWalk) {
    isNpcWalkable = canWalk;
    if (npcWander) npcWander->Init(canWalk);
    if (animationController) {
        if (canWalk)
            animationController->PlayWalkAnim();
        else
            animationController->PlayRandomIdleAnim();
    }
}

void Npc::StopWandering(bool stop) {
    if (npcWander) npcWander->stopHeading = stop;
}

void Npc::DisableNpcWander(bool) {
    // The argument is ignored: every call stops the wandering.
    StopWandering(true);
    if (animationController) animationController->PlayCaughtAnim();
}

void Npc::StartNpcWander() {
    // A dead NPC stays stopped.
    if (dead) return;
    StopWandering(false);
    if (animationController) {
        if (isNpcWalkable)
            animationController->PlayWalkAnim();
        else
            animationController->PlayRandomIdleAnim();
    }
}

void Npc::Wrap(Callback callback) {
    // No wrap effect to wait for yet.
    if (callback) callback();
}

bool Npc::Dead(bool isObstacle) {
    if (npcType == NpcType::police || dead) return false;
    // With capturesToTake at 3, two calls return false, the third marks it dead and returns true,
    // and later ones return false.
    ++captureCount;
    if (captureCount < capturesToTake) return false;
    dead = true;
    // A death by obstacle raises no event; the caller learns of it from the return value.
    if (!isObstacle) Game_Events::onNpcDeadEvent.Invoke(this);
    return true;
}

void Npc::PoliceCaughtReaction() {
    if (animationController) animationController->PlayCaughtAnim();
}
