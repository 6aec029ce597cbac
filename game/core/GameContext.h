#pragma once
// What the folders below the game's flow (economy, npc, rope, camera) may ask of the
// running level, without reaching up to the flow itself. GameManager implements it and
// registers for its own lifetime; with none registered Current() is null and those
// folders do what they did before there was a game (nothing allowed, nothing sent).
#include <cstdint>
#include <optional>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

class Camera;
class Component;
class LevelData;
// The scene's NPC-layer objects; only the npc folder and those above it use them.
class NpcSpawner;
class Area_Bound;

class GameContext {
public:
    virtual ~GameContext() = default;

    // The registered context, or null (none, or its owner was destroyed).
    static GameContext* Current();
    // The owner's life decides how long the registration holds.
    static void Register(Component* owner, GameContext* context);
    // Drops the registration only when it is this one (a newer scene's stays).
    static void Unregister(const GameContext* context);

    // The level's state.
    virtual bool IsRopeDrawAllowed() const = 0;               // no rope in play, nothing holding drawing back
    virtual bool IsLevelFinished() const = 0;                 // the rules decided won or lost
    virtual bool IsLevelEnded() const = 0;                    // its end screen is on the way
    virtual bool IsPaused() const = 0;                        // the pause panel or the map holds the game
    virtual bool IsTutorialRunning() const = 0;               // the tutorial has not been won yet
    virtual bool IsRopeBeingDrawn() const = 0;                // a drawing gesture is under way
    virtual bool IsCameraZooming() const = 0;                 // a pinch is moving the camera
    virtual std::optional<float> RopeDrawHeight() const = 0;  // none without the drawing input
    virtual LevelData* GetSkills() const = 0;                 // what the level and the upgrades give
    virtual Camera* GetMainCamera() const = 0;
    virtual NpcSpawner* GetNpcSpawner() const = 0;
    virtual Area_Bound* GetAreaBound() const = 0;

    // Requests to the flow.
    virtual void SetRopeDrawAllowed(bool allowed) = 0;
    virtual void RopeGaugeStarted() = 0;                               // a drawing began
    virtual void RopeGaugeDrawn(float drawnDistance) = 0;              // its length so far
    virtual void RopeRemoved() = 0;                                    // decide won, failed or in play
    virtual void MoveBought() = 0;                                     // a bought move was added
    virtual void SpawnCoins(const Vector3& where, int64_t value) = 0;  // a capture pays
    virtual void ShakeCamera(float strength, float duration) = 0;
};
