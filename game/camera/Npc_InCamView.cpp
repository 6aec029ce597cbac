/*
 * Turns two game events into changes of one camera target group: the spawn event adds a spawner's
 * NPCs and obstacles, the death event removes a single NPC. The subscriptions last from Awake to
 * OnDestroy.
 */
#include "game/camera/Npc_InCamView.h"

#include "game/camera/ArenaFraming.h"
#include "engine/core/GameObject.h"
#include "game/core/Game_Events.h"
#include "game/npc/IObstacles.h"
#include "game/npc/Npc.h"
#include "game/npc/NpcSpawner.h"
#include "engine/vcam/VirtualCamera.h"

void Npc_InCamView::Awake() {
    Game_Events::OnNpcsSpawned.Subscribe(this, &Npc_InCamView::UpdateTargetGroup);
    Game_Events::onNpcDeadEvent.Subscribe(this, &Npc_InCamView::RemoveTarget);
}

void Npc_InCamView::OnDestroy() {
    Game_Events::OnNpcsSpawned.Unsubscribe(this, &Npc_InCamView::UpdateTargetGroup);
    Game_Events::onNpcDeadEvent.Unsubscribe(this, &Npc_InCamView::RemoveTarget);
}

void Npc_InCamView::UpdateTargetGroup(NpcSpawner* spawner) {
    if (!spawner) return;
    // Done before the targetGroup check, so the framing learns the arena even when no group is
    // assigned.
    if (framing) framing->arenaRoot = spawner->transform();
    if (!targetGroup) return;
    for (const Ref<Npc>& npc : spawner->npcList)
        if (npc) targetGroup->AddMember(npc->transform(), 1.0f, 0.0f);
    // An obstacle may be null or have no transform; both are skipped.
    for (const ObstacleRef& obstacle : spawner->ObstacleList)
        if (obstacle)
            if (Transform* t = obstacle->GetTransform()) targetGroup->AddMember(t, 1.0f, 0.0f);
}

void Npc_InCamView::RemoveTarget(Npc* target) {
    if (target && targetGroup) targetGroup->RemoveMember(target->transform());
}
