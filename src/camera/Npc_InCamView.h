#pragma once
#include <vector>

#include "core/Component.h"
#include "core/Object.h"

class Npc;
class NpcSpawner;
class Transform;

// Keeps the camera's framing group in step with the NPCs in play. The group and its
// weights arrive with the camera work; the member list is kept now.
class Npc_InCamView : public Component {
public:
    std::vector<Ref<Transform>> targets;

    void Awake() override;
    void OnDestroy() override;
    void UpdateTargetGroup(NpcSpawner* spawner);
    void RemoveTarget(Npc* npc);
};
