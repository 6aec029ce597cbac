#include "game/rope/Effect_RopeSpawn.h"

#include "engine/core/World.h"

void Effect_RopeSpawn::SpawnEffect(const std::vector<Vector3>& points) {
    if (!effectPrefab) return;
    for (const Vector3& p : points) {
        // Built under this object, then placed: the world position is the point's.
        Instantiate(*effectPrefab, p, Quaternion(1, 0, 0, 0), transform());
    }
}
