#pragma once
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"

struct Template;

namespace Korvane::Pelmora {

// Scatters TargetCount targets within SpawnAreaRadius of itself, one per physics step,
// each on a spot with no collider of NeighbourMask within NeighbourCheckRadius. A
// target that finds no free spot in MaxSpawnAttemptsPerTarget tries is skipped.
class TargetSpawner : public Component {
public:
    int TargetCount = 10;
    float SpawnAreaRadius = 1.5f;
    std::shared_ptr<const Template> TargetPrefab;
    float NeighbourCheckRadius = 3.0f;
    int NeighbourMask = 0;
    int MaxSpawnAttemptsPerTarget = 10;

    void Start() override;

    int spawnedCount() const { return spawned_; }

private:
    Routine SpawnTarget();
    int spawned_ = 0;
};

}  // namespace Korvane::Pelmora
