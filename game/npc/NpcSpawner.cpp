/*
 * Keeps a level's rosters and counters in step from its start to its last capture. Awake
 * subscribes to the NPC death event, applies the template's authored fields and collects the NPCs
 * under the root. Init then loads the counts of the level record, starts each NPC, sizes the
 * game's area, gathers the obstacles and announces the spawn. From there each death event goes
 * through RemoveNpc, and the queries at the end read what it leaves. Awake has to come before
 * Init, which uses the walkable flag and the roster it sets.
 */
#include "game/npc/NpcSpawner.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "game/core/GameContext.h"
#include "game/core/Game_Events.h"
#include "game/npc/Area_Bound.h"
#include "game/npc/Npc.h"
#include "game/npc/NpcContent.h"
#include "engine/services/Log.h"

void NpcSpawner::Awake() {
    Game_Events::onNpcDeadEvent.Subscribe(this, &NpcSpawner::RemoveNpc);

    if (authoredFields) {
        SpawnerFields fields;
        std::string error;
        if (!ReadSpawnerFields(*authoredFields, fields, error))
            Log::Error(gameObject()->name + ": " + error + " (the rest of the spawner's fields keep their defaults)");
        isNpcWalkable = fields.isNpcWalkable;
        if (fields.hasPlayArea && !areaBound) areaBound = BuildPlayArea(transform(), fields.playArea);
    }
    // The template's NPCs are the ones placed under its root, in placement order.
    if (npcList.empty())
        for (Npc* npc : gameObject()->GetComponentsInChildren<Npc>()) npcList.emplace_back(npc);
}

void NpcSpawner::OnDestroy() { Game_Events::onNpcDeadEvent.Unsubscribe(this, &NpcSpawner::RemoveNpc); }

void NpcSpawner::Init(Level data) {
    npcCapturedCount = 0;
    npcPrisonerCount = data.npcPrisonerCount;
    npcPoliceCount = data.npcPoliceCount;
    npcBossCount = data.npcBossCount;
    barrelCount = data.barrelCount;
    prisonersAlive = npcPrisonerCount;
    bossAlive = npcBossCount;
    totalNpcsCount = npcPrisonerCount + npcPoliceCount + npcBossCount;
    levelData = data;

    // Walks a copy of the roster, so a change to npcList during these calls cannot invalidate the
    // loop.
    for (const Ref<Npc>& npc : std::vector<Ref<Npc>>(npcList))
        if (npc) npc->Init(isNpcWalkable);

    GameContext* game = GameContext::Current();
    if (Area_Bound* sceneArea = game ? game->GetAreaBound() : nullptr) {
        sceneArea->SetInitialArea(static_cast<float>(totalNpcsCount), 10.0f);
        if (!isNpcWalkable) sceneArea->SetInitialArea(10.0f, 10.0f);
    }

    for (IObstacles* obstacle : gameObject()->GetComponentsInChildren<IObstacles>()) ObstacleList.emplace_back(obstacle);

    NpcSpawned();
    for (const Ref<Npc>& npc : std::vector<Ref<Npc>>(npcList))
        if (npc) npc->StopWandering(false);
}

void NpcSpawner::NpcSpawned() { Game_Events::OnNpcsSpawned.Invoke(this); }

void NpcSpawner::RemoveNpc(Npc* npc) {
    if (!npc) return;
    if (GameContext* game = GameContext::Current()) game->SpawnCoins(npc->transform()->position(), 3);
    // Taken out before ShrinkArea reads the roster's size: the first capture of 5 NPCs passes 4
    // and 5.
    std::erase_if(npcList, [npc](const Ref<Npc>& r) { return r.get() == npc; });
    ++npcCapturedCount;
    if (npc->npcType == NpcType::boss) --bossAlive;
    if (npc->npcType == NpcType::prisoner) --prisonersAlive;
    if (Area_Bound* area = areaBound.get())
        area->ShrinkArea(static_cast<float>(npcList.size()), static_cast<float>(totalNpcsCount));
    if (npc->npcType == NpcType::boss) ++bossCaptured;
    if (npc->npcType == NpcType::prisoner) ++prisonerCaptured;
}

void NpcSpawner::RemoveObstacle(IObstacles* obs) {
    auto it = std::find_if(ObstacleList.begin(), ObstacleList.end(), [obs](const ObstacleRef& o) { return o == obs; });
    if (obs && it != ObstacleList.end()) ObstacleList.erase(it);
}

bool NpcSpawner::IsNpcListEmpty() const { return npcList.empty(); }

// Police are not counted, so a level with only police left already answers true.
bool NpcSpawner::IsAllNpcsDead() const { return prisonersAlive + bossAlive == 0; }

// Measured against the record's targets, so NPCs beyond them may remain; a target of 0 is met from
// the start.
bool NpcSpawner::IsAllNpcCaptured() const {
    return bossCaptured >= levelData.bossToCapture && prisonerCaptured >= levelData.prisonerToCapture;
}
