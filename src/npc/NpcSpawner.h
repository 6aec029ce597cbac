#pragma once
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "core/Component.h"
#include "core/Object.h"
#include "game/Level.h"
#include "npc/IObstacles.h"

class Npc;
class LevelManager;

// The level's population: on the root of every level template. Sizing the play area,
// paying coins per capture and the spawn-time placement rules arrive with the spawning
// work; the counters and lists below are kept exact now.
class NpcSpawner : public Component {
public:
    std::vector<Ref<Npc>> npcList;         // the NPCs still in play
    std::vector<ObstacleRef> ObstacleList;  // the obstacles still usable
    Level levelData;
    int32_t prisonersAlive = 0, bossAlive = 0;
    int32_t prisonerCaptured = 0, bossCaptured = 0;
    Ref<LevelManager> levelManager;

    // The spawner's authored fields from the level template (an object), for the
    // spawning work to read; null when the template gave none.
    std::shared_ptr<const nlohmann::json> authoredFields;

    void Awake() override;
    void OnDestroy() override;

    // Copies the record, prepares the NPCs and obstacles placed under this object and
    // raises OnNpcsSpawned before it returns.
    void Init(Level data, LevelManager* manager);
    void NpcSpawned();
    void RemoveNpc(Npc* npc);  // onNpcDeadEvent
};
