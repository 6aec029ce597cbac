#pragma once
// Builds the pause button and panel, the settings panel, the level map with its HUD
// button, and the win screen's stars into the gameplay scene's canvas.
class Transform;
class GameManager;
class ScreenLayout;
struct GameConfig;

// The round HUD buttons in the layout's top-corner slots (pause left, map right); call
// after the HUD, before the end screens so those cover them. Without a layout they go
// to the canvas's top corners.
void BuildHudButtons(const GameConfig& c, ScreenLayout* layout, Transform* canvas);
// The panels; call after the end screens so the map can cover the win screen.
void BuildGameMenus(const GameConfig& c, Transform* canvas, GameManager* gm);
