/*
 * Places targets one after another from a coroutine that waits a fixed step after each overlap
 * query and each placement. Start checks the template and launches SpawnTarget, which tells the
 * GameController of each target it really places.
 */
#include "game/minigames/TargetSpawner.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "game/minigames/GameController.h"
#include "engine/physics/Physics.h"
#include "engine/services/Log.h"

namespace Korvane::Pelmora {

void TargetSpawner::Start() {
    if (!TargetPrefab || !TargetPrefab->build) {
        Log::Error("TargetSpawner " + gameObject()->name + ": no target template, nothing spawned");
        return;
    }
    if (!GameController::Instance)
        Log::Warn("TargetSpawner " + gameObject()->name + ": no GameController in the scene, targets go uncounted");
    StartRoutine(SpawnTarget());
}

Routine TargetSpawner::SpawnTarget() {
    for (int i = 0; i < TargetCount; ++i) {
        Vector3 spot{0};
        bool found = false;
        for (int attempts = 0; attempts < MaxSpawnAttemptsPerTarget;) {
            attempts += 1;
            // Uniform over the disc around the spawner; the height is set on placing.
            float angle = Random::Range(0.0f, 2.0f * Mathf::PI);
            // Area grows with the square of the radius, so a plain random factor would crowd the
            // centre. The root evens it out: a draw of 0.25 lands at half the radius.
            float dist = SpawnAreaRadius * std::sqrt(Random::Value());
            spot = transform()->position() + Vector3(std::cos(angle) * dist, 0, std::sin(angle) * dist);
            bool free = Physics::OverlapSphere(spot, NeighbourCheckRadius, NeighbourMask).empty();
            // One step between queries lets the last target's collider take part.
            co_await NextFixedStep();
            if (free) {
                found = true;
                break;
            }
        }
        // A skipped target never reaches TargetAdded, so the controller does not count it.
        if (!found) continue;
        GameObject* target = Instantiate(*TargetPrefab, spot, Quat::Identity());
        Vector3 p = target->transform()->position();
        target->transform()->SetPosition({p.x, 0.15f, p.z});
        spawned_ += 1;
        // Looked up afresh for each target, because the controller may disappear while the routine
        // is waiting.
        if (GameController* gc = GameController::Instance.get()) gc->TargetAdded();
        co_await NextFixedStep();
    }
}

}  // namespace Korvane::Pelmora
