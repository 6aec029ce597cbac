/*
 * Answers false whatever the anchors, so no NPC counts as enclosed.
 */
#include "npc/Npc_Capturable.h"

bool Npc_Capturable::IsCaptured(Transform*, Transform*) { return false; }
