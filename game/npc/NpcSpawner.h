#pragma once
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "game/core/Level.h"
#include "game/npc/IObstacles.h"

class Npc;
class Area_Bound;

// The level's population, on the root of every level template: the NPC and obstacle
// rosters, the spawn counts of the level record and the live capture counters. Every
// capture pays coins, updates the counters and shrinks the play area.
class NpcSpawner : public Component {
public:
    Level levelData;
    int32_t npcPrisonerCount = 0, npcPoliceCount = 0, npcBossCount = 0, barrelCount = 0;
    int32_t totalNpcsCount = 0;  // prisoners + police + bosses of the record
    int32_t prisonersAlive = 0;
    int32_t bossAlive = 0;
    int32_t prisonerCaptured = 0;
    int32_t bossCaptured = 0;
    int32_t npcCapturedCount = 0;
    std::vector<Ref<Npc>> npcList;          // the NPCs still in play
    std::vector<ObstacleRef> ObstacleList;  // the obstacles still usable
    Ref<Area_Bound> areaBound;  // this level's own play area; may be absent
    bool isNpcWalkable = false;

    // The spawner's fields from the level template (an object), or null. Read when the
    // spawner is created: "isNpcWalkable" and "playArea" (see npc/NpcContent.h).
    std::shared_ptr<const nlohmann::json> authoredFields;

    void Awake() override;
    void OnDestroy() override;

    void Init(Level data);
    void NpcSpawned();
    void RemoveNpc(Npc* npc);  // onNpcDeadEvent
    void RemoveObstacle(IObstacles* obs);
    bool IsNpcListEmpty() const;
    bool IsAllNpcsDead() const;
    bool IsAllNpcCaptured() const;
};
