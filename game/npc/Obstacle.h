#pragma once
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "game/core/Level.h"
#include "game/npc/IObstacles.h"

class ParticleSystem;
class Npc_Capturable;
class RopeCollider;

// A hazard in the arena. Using it plays its effect, takes it off the spawner's list and
// sets off the kind's blast (ExplodeObstacle), which burns the NPCs in its radius.
class Obstacle : public Component, public IObstacles, public IObstacleInfo {
public:
    ObstacleType obstacleType = ObstacleType::barrel;  // a label; the class decides
    Ref<ParticleSystem> explosionEffect;               // optional, a child
    Ref<Npc_Capturable> capturable;
    float radius = 2.5f;  // reach of the blast
    Ref<RopeCollider> ropeSimCollider;

    void Awake() override;

    bool IsCaptured() final;
    Vector3 GetPosition() final;
    void UseObstacle() final;
    Transform* GetTransform() final;
    void HideCollider(float duration) final;
    virtual void ExplodeObstacle() {}

    // Burns every NPC that a sphere of `radius` swept upwards from here meets.
    void NpcInRange();

    ObstacleType obstacleKind() const override { return obstacleType; }
    bool obstacleUsed() const override { return used_; }

private:
    Routine EnableRopeSimCollider(float duration);
    bool used_ = false;
};

class Barrel_Explosive : public Obstacle {
public:
    void ExplodeObstacle() override;

private:
    void Explode();
};

// Discharges where it stands and stays in the scene.
class FuseBox_Explosive : public Obstacle {
public:
    void ExplodeObstacle() override;

private:
    void Explode();
};

class Spike_Obstacle : public Obstacle {
public:
    void ExplodeObstacle() override;
};
