/*
 * Keeps the sorting game's score and level number. TargetAdded raises the total, TargetDetected
 * raises the sorted count and moves the progress bar, and the level completes when the two are
 * equal. The level number is kept in Prefs, which carries it across the scene reload.
 */
#include "game/minigames/GameController.h"

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/World.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Renderers.h"
#include "engine/services/Application.h"
#include "engine/services/Prefs.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"

namespace Korvane::Pelmora {

Ref<GameController> GameController::Instance;

void GameController::Awake() {
    Application::SetTargetFrameRate(60);
    // Tall phones see less of the board at the same field of view.
    if (Screen::width() > 0 && static_cast<float>(Screen::height()) / static_cast<float>(Screen::width()) > 1.9f)
        if (Camera* cam = Camera::main()) cam->fieldOfView += 10;

    Instance = this;
    // Must happen in Awake: zones enter themselves in Start, so clearing any later could drop
    // them.
    Triggers.clear();
    _currentLevel = Prefs::HasKey("level") ? Prefs::GetInt("level") : 0;
}

void GameController::GameStarted() {
    if (!Prefs::HasKey("tut")) {
        Prefs::SetInt("tut", 1);
        Prefs::Save();
    }
    if (TutorialGroup) TutorialGroup->SetAlpha(0);
    if (TutorialTrailObject) TutorialTrailObject->SetActive(false);
}

void GameController::TargetAdded() { _totalTargets += 1; }

void GameController::TargetDetected() {
    _targetDetected += 1;
    if (ProgressBarMask)
        ProgressBarMask->SetFillAmount(static_cast<float>(_targetDetected) / static_cast<float>(_totalTargets));
    // Tested on each detection, so the targets must all be added before sorting begins: with only
    // 1 of 3 added, the first detection would already complete the level.
    if (_totalTargets == _targetDetected) {
        if (Confetti) Confetti->Play();
        if (LevelCompleted) {
            LevelCompleted->SetAlpha(1);
            LevelCompleted->blocksRaycasts = true;
        }
    }
}

void GameController::ReloadScene() { SceneManager::LoadScene(SceneManager::activeSceneIndex()); }

void GameController::LoadNextLevel() {
    _currentLevel += 1;
    // Stored before the reload, because the next Awake reads the level back from Prefs.
    Prefs::SetInt("level", _currentLevel);
    Prefs::Save();
    ReloadScene();
}

}  // namespace Korvane::Pelmora
