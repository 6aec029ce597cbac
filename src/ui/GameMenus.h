#pragma once
// Builds the pause button and panel, the settings panel, the level map with its HUD
// button, and the win screen's stars into the gameplay scene's canvas.
class Transform;
class GameManager;
struct GameConfig;

// The round HUD buttons in the top corners (pause left, map right); call after the HUD
// so they draw over it, before the end screens so those cover them.
void BuildHudButtons(const GameConfig& c, Transform* canvas, GameManager* gm);
// The panels; call after the end screens so the map can cover the win screen.
void BuildGameMenus(const GameConfig& c, Transform* canvas, GameManager* gm);
