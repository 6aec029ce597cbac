#pragma once
// Object pool: spawn reuses a despawned instance of the same template when there is
// one. Pooled objects belong to the scene; a reload destroys them and the pool simply
// forgets the dead entries.
#include <map>
#include <string>
#include <vector>

#include "engine/core/World.h"

// Optional hooks for pooled components.
class IPoolable {
public:
    virtual ~IPoolable() = default;
    virtual void OnSpawned() {}
    virtual void OnDespawned() {}
};

class Pool {
public:
    // An active instance of `t` at the given pose (under parent, if any).
    static GameObject* Spawn(const Template& t, const Vector3& position, const Quaternion& rotation,
                             Transform* parent = nullptr);
    // Deactivates a spawned object and keeps it for reuse; objects the pool did not
    // make are destroyed instead.
    static void Despawn(GameObject* go);
    static size_t idleCount(const std::string& templatePath);
    static void Clear();
};
