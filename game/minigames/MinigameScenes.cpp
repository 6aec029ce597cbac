/*
 * Puts the physics and tween systems in place, each only when absent so that none is doubled, then
 * ties each scene index to its build function.
 */
#include "game/minigames/MinigameScenes.h"

#include "engine/core/World.h"
#include "engine/physics/Physics.h"
#include "engine/tween/Tween.h"

void RegisterMinigameScenes(World& world) {
    if (!world.GetSystem<PhysicsWorld>()) world.AddSystem<PhysicsWorld>();
    if (!world.GetSystem<TweenSystem>()) world.AddSystem<TweenSystem>();
    world.RegisterScene(kSortingSceneIndex, {"Sorting", BuildSortingScene});
    world.RegisterScene(kRunnerSceneIndex, {"Runner", BuildRunnerScene});
}
