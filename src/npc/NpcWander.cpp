/*
 * Records in isWalkable whether this NPC may walk about.
 */
#include "npc/NpcWander.h"

void NpcWander::Init(bool walkable) { isWalkable = walkable; }
