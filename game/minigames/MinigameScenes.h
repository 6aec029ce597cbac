#pragma once
// The two mini-game scenes: the sorting game and the runner showcase.
class World;

constexpr int kSortingSceneIndex = 1;
constexpr int kRunnerSceneIndex = 2;

// Registers "Sorting" at build index 1 and "Runner" at 2, and adds the physics and
// tween systems they run on when the world has none.
void RegisterMinigameScenes(World& world);

// The scenes' objects (called by the scene system inside a build).
void BuildSortingScene();
void BuildRunnerScene();
