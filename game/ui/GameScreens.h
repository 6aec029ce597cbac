#pragma once
// The gameplay scene's interface: HUD, end screens, boss banner, content-error panel,
// scene loader and transition cover, built from the game's content values and laid
// out by one ScreenLayout for whatever screen the game runs on.
#include <string>

struct GameConfig;
class GameManager;
class ScreenLayout;
class Transform;
class BossTitle;
class ContentErrorPanel;
namespace Korvane {
class GenericEndScreen;
class TransitionManager;
}

// Makes the HUD (counters, rope gauge) inside the canvas's safe area and the layout that
// places it; the shop and coin counter join it through the returned layout.
ScreenLayout* BuildHud(const GameConfig& c, Transform* canvas, GameManager* gm);
Korvane::GenericEndScreen* BuildEndScreen(const GameConfig& c, Transform* canvas, bool win, GameManager* gm,
                                          ScreenLayout* layout);
BossTitle* BuildBossTitle(const GameConfig& c, Transform* canvas);
ContentErrorPanel* BuildErrorPanel(const GameConfig& c, Transform* canvas);
void BuildSceneLoader(const GameConfig& c);
// The cover drawn over everything, the coin counter's canvas included.
Korvane::TransitionManager* BuildTransition(const GameConfig& c, Transform* canvas);
