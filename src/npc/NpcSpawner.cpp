/*
 * Keeps a level's roll of NPCs and obstacles, with counts of the prisoners and bosses alive and
 * captured. Init fills both from the children of this object. From Awake until OnDestroy,
 * onNpcDeadEvent leads to RemoveNpc, which moves one NPC at a time from alive to captured.
 */
#include "npc/NpcSpawner.h"

#include <algorithm>

#include "core/GameObject.h"
#include "game/Game_Events.h"
#include "game/LevelManager.h"
#include "npc/Npc.h"

void NpcSpawner::Awake() { Game_Events::onNpcDeadEvent.Subscribe(this, &NpcSpawner::RemoveNpc); }

void NpcSpawner::OnDestroy() { Game_Events::onNpcDeadEvent.Unsubscribe(this, &NpcSpawner::RemoveNpc); }

void NpcSpawner::Init(Level data, LevelManager* manager) {
    levelData = data;
    levelManager = manager;
    npcList.clear();
    ObstacleList.clear();
    prisonersAlive = bossAlive = prisonerCaptured = bossCaptured = 0;
    for (Npc* npc : gameObject()->GetComponentsInChildren<Npc>()) {
        npcList.emplace_back(npc);
        if (npc->npcType == NpcType::prisoner) ++prisonersAlive;
        if (npc->npcType == NpcType::boss) ++bossAlive;
        npc->Init(npc->isNpcWalkable);
    }
    for (IObstacles* o : gameObject()->GetComponentsInChildren<IObstacles>()) ObstacleList.emplace_back(o);
    // Raised last, because listeners run inside Init and read the finished lists and counters.
    NpcSpawned();
}

void NpcSpawner::NpcSpawned() { Game_Events::OnNpcsSpawned.Invoke(this); }

void NpcSpawner::RemoveNpc(Npc* npc) {
    auto it = std::find_if(npcList.begin(), npcList.end(), [npc](const Ref<Npc>& r) { return r.get() == npc; });
    if (!npc || it == npcList.end()) return;  // not one of this level's NPCs
    // Erasing the entry also stops a double count: a second event for the same NPC finds nothing
    // and returns above.
    npcList.erase(it);
    if (npc->npcType == NpcType::prisoner) {
        ++prisonerCaptured;
        --prisonersAlive;
    } else if (npc->npcType == NpcType::boss) {
        ++bossCaptured;
        --bossAlive;
    }
}
