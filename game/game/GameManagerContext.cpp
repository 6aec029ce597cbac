// What GameManager tells the folders below it, and the requests it takes from them.
#include "engine/core/Routine.h"
#include "game/camera/Camera_Manager.h"
#include "game/camera/PanAndZoom.h"
#include "game/core/LevelRecords.h"
#include "game/economy/CurrencyManager.h"
#include "game/game/GameManager.h"
#include "game/game/LevelManager.h"
#include "game/rope/DrawRope.h"
#include "game/tutorial/Tutorial.h"

bool GameManager::IsRopeDrawAllowed() const { return allowRopeDraw; }
bool GameManager::IsLevelFinished() const { return levelFinished; }
bool GameManager::IsLevelEnded() const { return levelEnded; }
bool GameManager::IsPaused() const { return paused; }

// No tutorial object counts as not running. InitLevel asks the same question before it picks the
// tutorial template.
bool GameManager::IsTutorialRunning() const {
    Tutorial* t = tutorial.get();
    return t && !t->IsTutorialCompleted();
}

// A missing drawer or zoom component reads as false, so callers need no null check.
bool GameManager::IsRopeBeingDrawn() const { return drawRope && drawRope->drawingInitiated; }
bool GameManager::IsCameraZooming() const { return cameraPinchZoom && cameraPinchZoom->isZooming; }

// An empty result means there is no rope drawer, which a plain 0 could not tell from a height of
// 0.
std::optional<float> GameManager::RopeDrawHeight() const {
    if (DrawRope* d = drawRope.get()) return d->drawHeight;
    return std::nullopt;
}

LevelData* GameManager::GetSkills() const { return skillData.get(); }
// InitLevel sets this reference only after the template passes its checks, so it can be null after
// a failed load.
Camera* GameManager::GetMainCamera() const { return mainCam.get(); }
NpcSpawner* GameManager::GetNpcSpawner() const { return npcSpawner.get(); }
Area_Bound* GameManager::GetAreaBound() const { return areaBound.get(); }

// Shares one flag with LevelComplete and ReportContentError, which clear it; the last writer wins.
void GameManager::SetRopeDrawAllowed(bool allowed) { allowRopeDraw = allowed; }

void GameManager::RopeGaugeStarted() {
    if (LevelManager* lm = levelManager.get()) lm->InitRopeLengthProgress();
}

void GameManager::RopeGaugeDrawn(float drawnDistance) {
    if (LevelManager* lm = levelManager.get()) lm->UpdateRopeLengthBar(drawnDistance);
}

void GameManager::RopeRemoved() {
    if (LevelManager* lm = levelManager.get()) lm->CheckIsLevelFinished();
}

void GameManager::MoveBought() {
    if (LevelManager* lm = levelManager.get()) {
        lm->UpdateMovesLeft();
        lm->UseOwnedMoves();
    }
}

// Hands the value on as given; the coin multiplier is not applied here.
void GameManager::SpawnCoins(const Vector3& where, int64_t value) {
    if (CurrencyManager* coins = coinManager.get()) coins->SpawnCoins2D(where, value);
}

// The shake runs as a routine on the camera manager, not on GameManager, and this call does not
// wait out its duration.
void GameManager::ShakeCamera(float strength, float duration) {
    if (Camera_Manager* cam = cameraManager.get()) cam->StartRoutine(cam->Shake(strength, duration));
}
