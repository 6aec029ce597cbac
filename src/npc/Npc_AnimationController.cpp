/*
 * Each call overwrites currentState with a fixed state name, so callers read the latest request.
 */
#include "npc/Npc_AnimationController.h"

void Npc_AnimationController::PlayRandomIdleAnim() { currentState = "Idle"; }
void Npc_AnimationController::PlayCaughtAnim() { currentState = "Caught"; }
void Npc_AnimationController::PlayWalkAnim() { currentState = "Walk"; }
void Npc_AnimationController::PlayBossRopeBreakAnim() { currentState = "RopeBreak"; }
