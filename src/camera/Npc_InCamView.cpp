/*
 * Rebuilds the target list when a spawner reports its NPCs and removes single entries as NPCs die,
 * subscribed from Awake to OnDestroy.
 */
#include "camera/Npc_InCamView.h"

#include <algorithm>

#include "core/GameObject.h"
#include "game/Game_Events.h"
#include "npc/Npc.h"
#include "npc/NpcSpawner.h"

void Npc_InCamView::Awake() {
    Game_Events::OnNpcsSpawned.Subscribe(this, &Npc_InCamView::UpdateTargetGroup);
    Game_Events::onNpcDeadEvent.Subscribe(this, &Npc_InCamView::RemoveTarget);
}

void Npc_InCamView::OnDestroy() {
    Game_Events::OnNpcsSpawned.Unsubscribe(this, &Npc_InCamView::UpdateTargetGroup);
    Game_Events::onNpcDeadEvent.Unsubscribe(this, &Npc_InCamView::RemoveTarget);
}

void Npc_InCamView::UpdateTargetGroup(NpcSpawner* spawner) {
    // A new spawn replaces the old list; a null spawner leaves it empty.
    targets.clear();
    if (!spawner) return;
    for (auto& npc : spawner->npcList)
        if (npc) targets.emplace_back(npc->transform());
}

void Npc_InCamView::RemoveTarget(Npc* npc) {
    if (!npc) return;
    Transform* t = npc->transform();
    // Also drops entries whose transform is already gone, not just the dead NPC's.
    std::erase_if(targets, [t](const Ref<Transform>& r) { return !r || r.get() == t; });
}
