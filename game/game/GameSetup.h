#pragma once
// The game's entry point for the app: registers the gameplay scene (build index 0) and
// the game's content loaders.
//
// What a run reports, for the event stream and the exit status:
//   Game_Events::AddRaiseObserver           every raise of a game event ("event" lines)
//   CurrencyManager::AddBalanceObserver     coin balance changes ("coins" lines)
//   GameReport::AddScreenObserver           end screens shown ("screen" lines)
//   GameReport::AddSceneReadyObserver       the level chosen and set up ("scene" line)
//   GameReport::ContentError / observers    content that cannot be loaded (exit 3)
//   BuildGameState (game/GameState.h)       the "state" line
//   ValidateAllContent (game/LevelTemplates.h)  --validate-content
#include <optional>

class World;

struct GameOptions {
    std::optional<int> testLevel;  // --level N: forces that level template (N >= 0)
};

constexpr int kGameplaySceneIndex = 0;

// Registers the scenes and content of the game on world. The world needs a TweenSystem
// (transitions, banners and end screens run on tweens) and a UiSystem.
void RegisterGame(World& world, const GameOptions& options = {});

// Builds the gameplay scene's objects (called by the scene system inside a build).
void BuildGameplayScene(const GameOptions& options);
