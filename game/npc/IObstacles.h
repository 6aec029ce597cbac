#pragma once
// All that the rest of the game knows of an obstacle.
#include "engine/core/Math.h"

class Transform;

class IObstacles {
public:
    virtual ~IObstacles() = default;
    virtual bool IsCaptured() = 0;                // the rope encloses the obstacle
    virtual Vector3 GetPosition() = 0;            // world position
    virtual void UseObstacle() = 0;               // sets it off, leaves the spawner's list
    virtual Transform* GetTransform() = 0;
    virtual void HideCollider(float duration) = 0;  // rope collider off for a while
};

// Weak handle to an obstacle held across frames: reads as null once the component
// that implements it is destroyed.
#include "engine/core/Component.h"
#include "engine/core/Object.h"

class ObstacleRef {
public:
    ObstacleRef() = default;
    ObstacleRef(IObstacles* obstacle)
        : owner_(dynamic_cast<Component*>(obstacle)), iface_(owner_ ? obstacle : nullptr) {}
    IObstacles* get() const { return owner_ ? iface_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    IObstacles* operator->() const { return get(); }
    bool operator==(const ObstacleRef& o) const { return get() == o.get(); }
    bool operator==(const IObstacles* o) const { return get() == o; }

private:
    Ref<Component> owner_;
    IObstacles* iface_ = nullptr;
};

#include "game/core/Level.h"

// What the state dump of a run shows of an obstacle; obstacle classes implement it
// beside IObstacles.
class IObstacleInfo {
public:
    virtual ~IObstacleInfo() = default;
    virtual ObstacleType obstacleKind() const = 0;
    virtual bool obstacleUsed() const = 0;
};
