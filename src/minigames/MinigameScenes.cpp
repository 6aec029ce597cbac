/*
 * Registers the two mini-game scenes, first adding the physics and tween systems if the world
 * lacks them, so existing ones are not doubled.
 */
#include "minigames/MinigameScenes.h"

#include "core/World.h"
#include "physics/Physics.h"
#include "tween/Tween.h"

void RegisterMinigameScenes(World& world) {
    if (!world.GetSystem<PhysicsWorld>()) world.AddSystem<PhysicsWorld>();
    if (!world.GetSystem<TweenSystem>()) world.AddSystem<TweenSystem>();
    world.RegisterScene(kSortingSceneIndex, {"Sorting", BuildSortingScene});
    world.RegisterScene(kRunnerSceneIndex, {"Runner", BuildRunnerScene});
}
