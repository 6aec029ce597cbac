#pragma once
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

class NpcSpawner;

// The rules of the loaded level: counts draw moves, keeps the counters and the rope
// gauge up to date, and after every rope removal decides won, failed or still in play.
class LevelManager : public Component {
public:
    Ref<NpcSpawner> npcSpawner;
    float winPanelDelay = 0;  // win decision -> win screen, seconds
    int32_t drawMoves = 0;    // drawings made in this level
    bool levelFinished = false;
    bool levelFailed = false;

    void Awake() override;
    void OnDestroy() override;

    void Init();
    void SetNpcSpawnData();
    void UpdateMovesLeft();
    void OnRopeDrawn();
    void OnRopeDestroy();
    bool CheckDrawMoveLimitExceed();
    void CheckIsLevelFinished();
    void CheckLevelFailed();
    void InstantFail();
    Routine Fail(float delay);
    void OnLevelFinished();
    Routine LevelFinishSequence(float delay);
    void OnNpcSpawned(NpcSpawner* spawner);
    void InitRopeLengthProgress();
    void UpdateRopeLengthBar(float value);
    void UpdateNpcsCountBar();
    void UseOwnedMoves();

private:
    bool ObjectivesMet() const;
};
