/*
 * Takes a throw request and moves nothing, whatever the power.
 */
#include "npc/Ragdoll.h"

void Ragdoll::ApplyForceRb(Vector3, float) {}
