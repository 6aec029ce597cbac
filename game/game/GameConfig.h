/*
 * Carries the scene's settings from the config loader to scene setup, grouped by the part that
 * takes them. BuildGameplayScene checks the result's error line before it uses a value, then
 * copies the settings into components or passes them to the builders. A default-constructed
 * GameConfig works without a file: the scene that only shows an error fills in contentError and
 * keeps the defaults for the rest.
 */
#pragma once
// The gameplay scene's authored values, read from content/Gameplay.json.
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "game/core/Level.h"

struct GameConfig {
    struct GameManagerValues {
        // Below 0 forces nothing; 0 or more picks that template and wraps by maxLevels, so 4 with
        // maxLevels 3 gives template 1.
        int testLevel = -1;
        // Must be 1 or more: InitLevel divides by it and reports a content error otherwise.
        int maxLevels = 1;
        bool allowSpawnLevel = true;
        bool levelStarted = false;
        bool levelEnded = false;
        bool allowRopeDraw = true;
    } gameManager;
    struct LevelManagerValues {
        float winPanelDelay = 0;
        int drawMoves = 0;
    } levelManager;
    std::vector<Level> levels;
    struct SkillValues {
        // Holds only until a template loads: InitLevel then writes that level's own drawMovesLimit
        // over it.
        int drawMoveLimit = 0;
        int movesOwned = 0;
        float ropeLength = 0;
    } skills;
    // Factor on the coins earned in a level for the end screens: 15 earned shows 30.
    int coinMultiplier = 2;
    struct Ground {
        std::string name;
        Color color;
    };
    struct EnvironmentValues {
        bool randomGround = false;
        std::vector<Ground> grounds;
        Vector2 arenaSize{10, 16};
    } environment;
    struct CameraValues {
        Vector3 position{0, 18, -9};
        Vector3 rotation{60, 0, 0};
        float fieldOfView = 50;
        Color background;
    } camera;
    std::string tutorialPrefKey;
    struct HudValues {
        Color textColor, panelColor, accentColor;
        float fontSize = 56;
        std::string movesIcon, capturesIcon, bossIcon;
    } hud;
    struct GaugeValues {
        Color fillColor, backColor, textColor;
    } ropeGauge;
    struct BossTitleValues {
        float animateDuration = 0.3f, animateDelay = 1.5f;
        Color barColor, textColor;
        std::string text;
    } bossTitle;
    struct EndScreenValues {
        Color dimColor, winBannerColor, loseBannerColor, glowColor, buttonColor, textColor;
        std::string nextButtonText, retryButtonText;
        float bannerStartX = -1200, scaleStart = 0.8f;
        float shineSpeed = 0.5f;
    } endScreens;
    struct TransitionValues {
        int type = 0;  // TransitionType: 0 Fade, 1 Zoom
        Color color;
    } transition;
    struct LoaderValues {
        bool showProgress = true;
        Color backColor, barColor, textColor;
    } sceneLoader;
    struct ErrorPanelValues {
        std::string title, buttonText;
        Color panelColor, textColor, buttonColor;
    } contentError;
};

struct GameConfigResult {
    GameConfig value;
    std::string error;  // one line naming file, place and fault; empty when read
};

constexpr const char* kGameplayConfigFile = "Gameplay.json";

// Reads and checks Gameplay.json through the content folders.
GameConfigResult LoadGameConfig();
GameConfigResult ParseGameConfig(const std::string& text, const std::string& file);
