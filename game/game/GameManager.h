#pragma once
#include <cstdint>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "game/core/GameContext.h"
#include "game/core/Level.h"

class Camera;
class Camera_Manager;
class DrawRope;
class UpgradeShop;
class Tutorial;
class NpcSpawner;
class Area_Bound;
class PanAndZoom;
class LevelManager;
class LevelTarget;
class LevelData;
class _Levels;
class EnvironmentManager;
class BossTitle;
class UI_Attributes;
class TextLabel;
class GameObject;
class ContentErrorPanel;
class StarRow;
class LevelMap;
namespace Korvane {
class CurrencyManager;
class TransitionManager;
class LevelProgressBar;
class LevelEndScreenBase;
}  // namespace Korvane
using Korvane::CurrencyManager;

// The flow of one level attempt: chooses and loads the level, shows the end screens,
// reports to analytics, grants the coins and reloads the scene. Also the scene's
// directory of shared objects and status flags; the folders below the flow see those
// only through its GameContext.
class GameManager : public Component, public GameContext {
public:
    static constexpr const char* KEY_LEVEL_INDEX = "LevelIndex";
    static inline Ref<GameManager> Instance;

    // Level choice.
    int32_t _testLevel = -1;  // 0 or more forces that template
    int32_t _levelIndex = 0;  // stored index of this load; -1 in the tutorial
    int32_t _maxLevels = 1;   // templates; indices at or above wrap around

    // References.
    Ref<Camera_Manager> cameraManager;
    Ref<Korvane::TransitionManager> _transitionManager;
    Ref<EnvironmentManager> _environmentManager;
    Ref<CurrencyManager> coinManager;
    Ref<DrawRope> drawRope;
    Ref<UpgradeShop> upgradeManager;
    Ref<Tutorial> tutorial;
    Ref<NpcSpawner> npcSpawner;
    Ref<BossTitle> bossTitle;
    Ref<Area_Bound> areaBound;
    Ref<PanAndZoom> cameraPinchZoom;
    Ref<Camera> mainCam;
    Ref<Korvane::LevelProgressBar> ropeLengthProgress;
    Ref<UI_Attributes> movesLeftUI;
    Ref<Korvane::LevelEndScreenBase> _winScreen, _loseScreen;
    Ref<_Levels> levels;
    Ref<LevelTarget> currentLevel;
    Ref<LevelData> skillData;
    Level currentLevelData;
    Ref<LevelManager> levelManager;
    Ref<TextLabel> levelLoaded;
    Ref<ContentErrorPanel> contentErrorPanel;  // shows a level that cannot be loaded
    Ref<StarRow> winStars;                     // the win screen's stars
    Ref<LevelMap> levelMap;                    // shown after each win, and from the HUD

    // Status flags.
    bool allowSpawnLevel = true;
    bool levelStarted = false;
    bool levelEnded = false;
    bool levelFinished = false;
    bool allowRopeDraw = true;
    bool paused = false;     // the pause panel or the level map holds the game still
    bool replaying = false;  // this load replays a level already won
    int lastStars = 0;       // stars of this load's win (0 before one)

    // The template path of this load ("Levels/Level 3") and its root once loaded.
    std::string levelTemplatePath;
    Ref<GameObject> levelRoot;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void InitLevel();
    void InitUI(int levelIndex);
    void StartGame();
    void LevelComplete();
    void LevelFailed();
    void NextButtonClicked();
    void RetryButtonClicked();
    Routine GrantCoins(bool isWin);
    void ReloadGame(bool isSuccess);
    void ReloadTest();
    void ReloadScene();
    // The error panel's button: reads the content again and reloads.
    void RetryContent();
    // The pause panel's restart: the same level again, nothing spent or granted, the
    // stored index as it is.
    void RestartLevel();
    // The level map: replays a level already won (refused for one not won yet), or goes
    // back to the stored level. During the coin grant after a win only the choice is
    // kept; the grant's own reload then loads it.
    void ReplayLevel(int32_t levelIndex);
    void PlayCurrentLevel();

    // GameContext (GameManagerContext.cpp).
    bool IsRopeDrawAllowed() const override;
    bool IsLevelFinished() const override;
    bool IsLevelEnded() const override;
    bool IsPaused() const override;
    bool IsTutorialRunning() const override;
    bool IsRopeBeingDrawn() const override;
    bool IsCameraZooming() const override;
    std::optional<float> RopeDrawHeight() const override;
    LevelData* GetSkills() const override;
    Camera* GetMainCamera() const override;
    NpcSpawner* GetNpcSpawner() const override;
    Area_Bound* GetAreaBound() const override;
    void SetRopeDrawAllowed(bool allowed) override;
    void RopeGaugeStarted() override;
    void RopeGaugeDrawn(float drawnDistance) override;
    void RopeRemoved() override;
    void MoveBought() override;
    void SpawnCoins(const Vector3& where, int64_t value) override;
    void ShakeCamera(float strength, float duration) override;

private:
    void ReportContentError(const std::string& line);
    bool coinsGranted_ = false;
    bool leaving_ = false;  // a restart or a map choice is reloading the scene
};
