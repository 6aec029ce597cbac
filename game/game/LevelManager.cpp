/*
 * Runs a level's rules from game events. A drawn rope costs one move and locks drawing; when a
 * rope is destroyed, drawing is unlocked if moves remain and the outcome is checked. A win raises
 * OnLevelWinEvent, which comes back to this class and leads, after a delay, to LevelComplete; a
 * loss goes through InstantFail to LevelFailed. The checks share the move count, the two outcome
 * flags and the spawner's capture counters.
 */
#include "game/game/LevelManager.h"

#include "game/camera/Camera_Manager.h"
#include "game/game/GameManager.h"
#include "game/core/Game_Events.h"
#include "game/core/LevelRecords.h"
#include "game/npc/NpcSpawner.h"
#include "engine/services/Log.h"
#include "game/ui/BossTitle.h"
#include "game/widgets/LevelProgressBar.h"
#include "game/ui/UI_Attributes.h"

namespace {
GameManager* GM() { return GameManager::Instance.get(); }
}  // namespace

void LevelManager::Awake() {
    Game_Events::OnNpcsSpawned.Subscribe(this, &LevelManager::OnNpcSpawned);
    Game_Events::OnLevelWinEvent.Subscribe(this, &LevelManager::OnLevelFinished);
    Game_Events::onRopeDrawnEvent.Subscribe(this, &LevelManager::OnRopeDrawn);
    Game_Events::onRopeDestroyEvent.Subscribe(this, &LevelManager::OnRopeDestroy);
    Game_Events::onObstacleEvent.Subscribe(this, &LevelManager::InstantFail);
}

void LevelManager::OnDestroy() {
    Game_Events::OnNpcsSpawned.Unsubscribe(this, &LevelManager::OnNpcSpawned);
    Game_Events::OnLevelWinEvent.Unsubscribe(this, &LevelManager::OnLevelFinished);
    Game_Events::onRopeDrawnEvent.Unsubscribe(this, &LevelManager::OnRopeDrawn);
    Game_Events::onRopeDestroyEvent.Unsubscribe(this, &LevelManager::OnRopeDestroy);
    Game_Events::onObstacleEvent.Unsubscribe(this, &LevelManager::InstantFail);
}

void LevelManager::Init() {
    // The spawner has to be set first, because SetNpcSpawnData starts it through this field.
    if (GameManager* gm = GM()) npcSpawner = gm->npcSpawner;
    SetNpcSpawnData();
    UpdateMovesLeft();
}

void LevelManager::SetNpcSpawnData() {
    GameManager* gm = GM();
    if (!gm) return;
    // The spawner raises OnNpcsSpawned inside Init, so the camera switch happens here.
    if (npcSpawner) npcSpawner->Init(gm->currentLevelData);
    if (gm->currentLevelData.npcBossCount > 0 && gm->bossTitle) gm->bossTitle->PlayBossTitle(nullptr);
}

void LevelManager::UpdateMovesLeft() {
    GameManager* gm = GM();
    if (!gm || !gm->movesLeftUI || !gm->skillData) return;
    gm->movesLeftUI->UpdateMoveUI(drawMoves, gm->skillData->drawMoveLimit);
}

void LevelManager::OnRopeDrawn() {
    drawMoves += 1;
    UpdateMovesLeft();
    if (GameManager* gm = GM()) gm->allowRopeDraw = false;  // one rope in play at a time
}

// The outcome is checked whether or not moves remain, since the last rope may have won or lost the
// level. With a limit of 3 and 3 moves drawn, drawing stays locked and the gauge isn't reset.
void LevelManager::OnRopeDestroy() {
    GameManager* gm = GM();
    if (!gm) return;
    if (!CheckDrawMoveLimitExceed()) {
        if (gm->ropeLengthProgress) gm->ropeLengthProgress->ResetProgress();
        gm->allowRopeDraw = true;
    }
    if (gm->levelManager) gm->levelManager->CheckIsLevelFinished();
}

// Already true when the limit is reached: 3 moves of 3 count, 2 of 3 don't. Missing skill data
// also reads as no moves left.
bool LevelManager::CheckDrawMoveLimitExceed() {
    GameManager* gm = GM();
    if (!gm || !gm->skillData) return true;
    return drawMoves >= gm->skillData->drawMoveLimit;
}

// Both targets must be met, and a target of 0 is met from the start. Without a spawner nothing
// counts as won.
bool LevelManager::ObjectivesMet() const {
    if (!npcSpawner) return false;
    return npcSpawner->bossCaptured >= npcSpawner->levelData.bossToCapture &&
           npcSpawner->prisonerCaptured >= npcSpawner->levelData.prisonerToCapture;
}

void LevelManager::CheckIsLevelFinished() {
    UpdateNpcsCountBar();
    if (levelFinished) return;
    if (!ObjectivesMet()) {
        CheckLevelFailed();
        return;
    }
    // A win is decided before any failure condition: the last move may win.
    Log::Info(" level finished");
    // The flags are set before the event goes out, so its handlers already see a finished level.
    levelFinished = true;
    if (GameManager* gm = GM()) gm->levelFinished = true;
    Game_Events::OnLevelWinEvent.Invoke();
}

void LevelManager::CheckLevelFailed() {
    if (levelFinished || levelFailed) return;
    bool movesRemain = !CheckDrawMoveLimitExceed();
    bool npcsLeft = npcSpawner && !npcSpawner->npcList.empty();
    bool capturableLeft = npcSpawner && npcSpawner->prisonersAlive + npcSpawner->bossAlive != 0;
    // Play goes on only if all three hold. With 1 move of 3 used but no prisoner or boss alive,
    // and a target still open, the level fails.
    if (movesRemain && npcsLeft && capturableLeft) return;
    if (!ObjectivesMet()) InstantFail();
}

void LevelManager::InstantFail() {
    // No guard on purpose: each burn death starts its own sequence; the end screen
    // guard keeps only the first one visible.
    levelFailed = true;
    // The manager's flag is set on a loss as well as on a win; this class's own levelFinished
    // isn't touched here.
    if (GameManager* gm = GM()) gm->levelFinished = true;
    StartRoutine(Fail(1.0f));
}

Routine LevelManager::Fail(float delay) {
    co_await Wait(delay);
    Game_Events::OnLevelFailEvent.Invoke();
    // Looked up after the wait, as the manager may have gone during the delay.
    if (GameManager* gm = GM()) gm->LevelFailed();
}

void LevelManager::OnLevelFinished() { StartRoutine(LevelFinishSequence(winPanelDelay)); }

Routine LevelManager::LevelFinishSequence(float delay) {
    co_await Wait(delay);
    if (GameManager* gm = GM()) gm->LevelComplete();
}

void LevelManager::OnNpcSpawned(NpcSpawner*) {
    Log::Info("npc spawned");
    GameManager* gm = GM();
    if (gm && gm->cameraManager) gm->cameraManager->DisableDefaultCam();
}

void LevelManager::InitRopeLengthProgress() {
    GameManager* gm = GM();
    if (!gm || !gm->ropeLengthProgress || !gm->skillData || !gm->skillData->upgradeData) return;
    gm->ropeLengthProgress->SetProgressBarValues(0, gm->skillData->upgradeData->ropeLength);
    gm->ropeLengthProgress->ResetProgress();
}

void LevelManager::UpdateRopeLengthBar(float value) {
    GameManager* gm = GM();
    if (!gm || !gm->ropeLengthProgress || !gm->skillData || !gm->skillData->upgradeData) return;
    // The bar gets what is left: a ropeLength of 20 and a value of 5 give 15.
    gm->ropeLengthProgress->UpdateProgressBar(gm->skillData->upgradeData->ropeLength - value);
}

void LevelManager::UpdateNpcsCountBar() {
    GameManager* gm = GM();
    if (!gm || !gm->movesLeftUI || !npcSpawner) return;
    const Level& d = gm->currentLevelData;
    // Bosses are added to both numbers: 3 of 4 prisoners and 1 of 1 bosses show as 4 of 5.
    gm->movesLeftUI->UpdatePrisonerCapturedUI(npcSpawner->prisonerCaptured + npcSpawner->bossCaptured,
                                              d.prisonerToCapture + d.bossToCapture);
    // The boss counter counts too: left at 0 it read as if the boss were still free.
    gm->movesLeftUI->UpdateBossCapturedUI(npcSpawner->bossCaptured, d.bossToCapture);
}

void LevelManager::UseOwnedMoves() {
    if (GameManager* gm = GM()) gm->allowRopeDraw = true;
}
