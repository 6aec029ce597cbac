/*
 * An obstacle that can be used up once. The first UseObstacle marks it and takes it off the parent
 * spawner's ObstacleList, which the rope tests walk.
 */
#include "npc/PlacedObstacle.h"

#include <algorithm>

#include "core/GameObject.h"
#include "npc/NpcSpawner.h"

bool PlacedObstacle::IsCaptured() { return false; }

Vector3 PlacedObstacle::GetPosition() { return transform()->position(); }

void PlacedObstacle::UseObstacle() {
    if (used) return;
    used = true;
    if (NpcSpawner* spawner = GetComponentInParent<NpcSpawner>()) {
        auto& list = spawner->ObstacleList;
        // Empty references are swept out in the same pass.
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [this](const ObstacleRef& o) { return !o || o.get() == this; }),
                   list.end());
    }
}

Transform* PlacedObstacle::GetTransform() { return transform(); }

void PlacedObstacle::HideCollider(float) {}
