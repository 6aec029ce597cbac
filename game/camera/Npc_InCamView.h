#pragma once
#include "engine/core/Component.h"
#include "engine/core/Object.h"

class ArenaFraming;
class Npc;
class NpcSpawner;
class TargetGroup;

// Keeps the group the gameplay camera frames in step with the level's NPCs and
// obstacles: all of them when they are spawned, minus each NPC the rope takes.
class Npc_InCamView : public Component {
public:
    Ref<TargetGroup> targetGroup;
    Ref<ArenaFraming> framing;  // told where the level's arena is

    void Awake() override;
    void OnDestroy() override;
    void UpdateTargetGroup(NpcSpawner* spawner);
    void RemoveTarget(Npc* target);
};
