/*
 * Creates the pieces at x 0 and y 0 under one holder: from z 5 with size 2, three pieces stand at
 * z 5, 7 and 9.
 */
#include "game/npc/Spawn_Fence.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"

void Spawn_Fence::Start() {
    float z = transform()->position().z;
    GameObject* holder = GameObject::Create("Fence Pieces", transform());
    if (!prefab) return;
    for (int32_t i = 0; i < count; ++i) {
        Vector3 at(0, 0, z + static_cast<float>(i) * size);
        GameObject* piece = Instantiate(*prefab, at, Quat::Euler(0, 90, 0));
        if (piece) piece->transform()->SetParent(holder->transform(), true);
    }
}
