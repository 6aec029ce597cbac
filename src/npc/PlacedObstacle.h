#pragma once
#include "core/Component.h"
#include "game/Level.h"
#include "npc/IObstacles.h"

// A hazard placed by a level template, until the barrel, fuse box and spike classes
// replace it: it has a kind and can be used up, but no blast and no enclosure test.
class PlacedObstacle : public Component, public IObstacles, public IObstacleInfo {
public:
    ObstacleType obstacleType = ObstacleType::barrel;
    bool used = false;

    bool IsCaptured() override;
    Vector3 GetPosition() override;
    void UseObstacle() override;
    Transform* GetTransform() override;
    void HideCollider(float duration) override;

    ObstacleType obstacleKind() const override { return obstacleType; }
    bool obstacleUsed() const override { return used; }
};
