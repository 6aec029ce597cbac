#include "game/game/GameManager.h"

#include <climits>

#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "game/economy/CurrencyManager.h"
#include "game/game/EnvironmentManager.h"
#include "game/game/GameReport.h"
#include "game/game/LevelManager.h"
#include "game/game/LevelProgress.h"
#include "game/core/LevelRecords.h"
#include "game/game/LevelTemplates.h"
#include "game/npc/NpcSpawner.h"
#include "engine/scene/Camera.h"
#include "engine/services/Analytics.h"
#include "engine/services/Log.h"
#include "engine/services/Prefs.h"
#include "engine/tween/Tween.h"
#include "game/ui/ContentErrorPanel.h"
#include "game/ui/LevelEndScreen.h"
#include "game/ui/LevelMap.h"
#include "game/ui/StarRow.h"
#include "game/ui/SceneLoader.h"
#include "game/ui/TransitionManager.h"
#include "game/tutorial/Tutorial.h"
#include "game/ui/UI_Attributes.h"
#include "engine/ui/TextLabel.h"

namespace {
// The stored index plus one, as the counters and end screens show it (0: tutorial). A
// damaged save holding the largest index must not overflow.
int ShownNumber(int32_t levelIndex) { return levelIndex == INT_MAX ? INT_MAX : levelIndex + 1; }
}  // namespace

void GameManager::Awake() {
    levelManager = FindObjectOfType<LevelManager>();
    coinManager = FindObjectOfType<CurrencyManager>();
    Instance = this;
    GameContext::Register(this, this);
    if (_transitionManager) _transitionManager->StopTransition(0.5f, nullptr);
}

void GameManager::Start() {
    if (levels) currentLevelData = levels->GetLevelData(0);
    InitLevel();
}

void GameManager::OnDestroy() {
    if (Instance.get() == this) Instance.reset();
    GameContext::Unregister(this);
}

void GameManager::InitLevel() {
    if (levelLoaded) levelLoaded->SetText(std::to_string(_testLevel));
    if (_environmentManager) _environmentManager->InitEnvironment();

    _levelIndex = Prefs::GetInt(KEY_LEVEL_INDEX, 0);
    if (_levelIndex < 0) {
        // The stored index only grows from 0; a negative one is a damaged save.
        Log::Warn("stored " + std::string(KEY_LEVEL_INDEX) + " " + std::to_string(_levelIndex) + " is negative; using 0");
        _levelIndex = 0;
    }
    // A replay from the level map plays a level already won; the stored index stays.
    const int32_t replay = LevelProgress::pendingReplay();
    LevelProgress::ClearReplay();
    if (replay >= 0 && replay < _levelIndex) {
        _levelIndex = replay;
        replaying = true;
    }
    int n = _testLevel >= 0 ? _testLevel : _levelIndex;
    if (_maxLevels <= 0) {
        ReportContentError("GameManager: _maxLevels is " + std::to_string(_maxLevels) + "; it must be 1 or more");
        return;
    }
    if (n >= _maxLevels) n %= _maxLevels;
    if (tutorial && !tutorial->IsTutorialCompleted()) {
        n = -1;  // the tutorial comes before any forced level
        _levelIndex = -1;
        replaying = false;
    }

    levelTemplatePath = LevelTemplatePath(n);
    TemplateResult loaded = Resources::Load(levelTemplatePath);
    if (!loaded) {
        ReportContentError(loaded.error);
        return;
    }
    GameObject* root = Instantiate(*loaded.value);
    if (!root) {
        ReportContentError(levelTemplatePath + ": the template built no object");
        return;
    }
    levelRoot = root;
    currentLevel = root->GetComponent<LevelTarget>();
    npcSpawner = root->GetComponent<NpcSpawner>();
    if (!currentLevel || !npcSpawner) {
        ReportContentError(levelTemplatePath + ": the template's root has no " +
                           (!currentLevel ? "LevelTarget" : "NpcSpawner"));
        Destroy(root);
        return;
    }
    currentLevelData = currentLevel->levelData;
    mainCam = Camera::main();
    if (skillData) skillData->drawMoveLimit = currentLevelData.drawMovesLimit;
    InitUI(ShownNumber(_levelIndex));  // the stored index is shown, not the template number
    GameReport::ClearContentError();
    GameReport::NotifySceneReady({SceneManager::activeSceneName(), SceneManager::activeSceneIndex(), levelTemplatePath});
    if (allowSpawnLevel && levelManager) levelManager->Init();
}

void GameManager::ReportContentError(const std::string& line) {
    Log::Error(line);
    allowRopeDraw = false;
    levelFinished = true;
    GameReport::NotifySceneReady({SceneManager::activeSceneName(), SceneManager::activeSceneIndex(), levelTemplatePath});
    GameReport::NotifyContentError(line);
    if (contentErrorPanel) contentErrorPanel->Show(line);
}

void GameManager::InitUI(int levelIndex) {
    if (movesLeftUI) movesLeftUI->Init(currentLevelData, levelIndex);
}

void GameManager::StartGame() {
    Analytics::LevelStarted(_levelIndex);
    levelStarted = true;
}

void GameManager::LevelComplete() {
    Analytics::LevelCompleted(_levelIndex);  // reported even when the guard below stops it
    if (levelEnded) return;
    allowRopeDraw = false;
    levelEnded = true;
    int64_t reward = coinManager ? static_cast<int64_t>(coinManager->multiplier) * coinManager->currencyEarnedThisLevel : 0;
    // Stars by the draw moves left over; the best of all wins of a level is kept.
    if (skillData && levelManager) {
        lastStars = LevelProgress::StarsFor(skillData->drawMoveLimit - levelManager->drawMoves, skillData->drawMoveLimit);
        if (_levelIndex >= 0) LevelProgress::RecordStars(_levelIndex, lastStars);
    }
    if (winStars) winStars->Show(lastStars);
    if (_winScreen) _winScreen->ShowEndScreen(ShownNumber(_levelIndex), static_cast<double>(reward));
    if (tutorial && !tutorial->IsTutorialCompleted()) tutorial->SetTutorialCompleted();
}

void GameManager::LevelFailed() {
    Analytics::LevelFailed(_levelIndex);
    if (levelEnded) return;
    levelEnded = true;
    int64_t earned = coinManager ? coinManager->currencyEarnedThisLevel : 0;
    Log::Info(std::to_string(earned) + " coin earned");
    int64_t reward = coinManager ? static_cast<int64_t>(coinManager->multiplier) * earned : 0;
    if (_loseScreen) _loseScreen->ShowEndScreen(ShownNumber(_levelIndex), static_cast<double>(reward));
}

void GameManager::NextButtonClicked() {
    // The map shows the way on while the coins fly; the reload follows as before.
    if (levelMap && !coinsGranted_) levelMap->ShowAfterWin();
    StartRoutine(GrantCoins(true));
}

void GameManager::RetryButtonClicked() { StartRoutine(GrantCoins(false)); }

Routine GameManager::GrantCoins(bool isWin) {
    // A second press while the first grant runs would pay and advance twice.
    if (coinsGranted_) co_return;
    coinsGranted_ = true;
    if (coinManager) coinManager->SpawnCoins2DUI(Vector3(0, 0, 0), coinManager->currencyEarnedThisLevel);
    co_await Wait(1.2f);
    ReloadGame(isWin);
}

void GameManager::ReloadGame(bool isSuccess) {
    if (isSuccess) {
        if (_levelIndex < INT_MAX) _levelIndex += 1;
        // A replayed level pays like any win but never moves the progress back.
        const int32_t stored = Prefs::GetInt(KEY_LEVEL_INDEX, 0);
        if (!replaying || _levelIndex > stored) {
            Prefs::SetInt(KEY_LEVEL_INDEX, _levelIndex);
            Prefs::SaveInBackground();
        }
    } else if (replaying && LevelProgress::pendingReplay() < 0) {
        LevelProgress::RequestReplay(_levelIndex);  // a retry plays the replayed level again
    }
    ReloadScene();
}

void GameManager::RestartLevel() {
    if (leaving_ || coinsGranted_) return;
    leaving_ = true;
    if (replaying) LevelProgress::RequestReplay(_levelIndex);
    ReloadScene();
}

void GameManager::ReplayLevel(int32_t levelIndex) {
    // The level just won counts as won already: the map after a win shows it so, while
    // its index is stored only when the coins have landed.
    int32_t won = Prefs::GetInt(KEY_LEVEL_INDEX, 0);
    if (lastStars > 0 && _levelIndex >= won && _levelIndex < INT_MAX) won = _levelIndex + 1;
    if (levelIndex < 0 || levelIndex >= won) {
        Log::Warn("level map: level index " + std::to_string(levelIndex) + " is not won yet; no replay");
        return;
    }
    LevelProgress::RequestReplay(levelIndex);
    if (coinsGranted_ || leaving_) return;  // a reload is on its way and picks it up
    leaving_ = true;
    ReloadScene();
}

void GameManager::PlayCurrentLevel() {
    LevelProgress::ClearReplay();
    if (coinsGranted_ || leaving_) return;
    leaving_ = true;
    ReloadScene();
}

void GameManager::ReloadTest() { ReloadScene(); }

void GameManager::ReloadScene() {
    Tween::KillAll(false);
    Time::SetTimeScale(1.0f);  // a drawing may have left the game slowed
    int index = SceneManager::activeSceneIndex();
    auto load = [index] {
        if (Korvane::SceneLoader* loader = Korvane::SceneLoader::Instance.get())
            loader->LoadScene(index);
        else
            SceneManager::LoadScene(index);
    };
    if (_transitionManager)
        _transitionManager->StartTransition(0.5f, load);
    else
        load();
}

void GameManager::RetryContent() {
    Resources::ClearCache();
    ReloadScene();
}
