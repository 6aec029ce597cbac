#pragma once
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

struct Template;

// Plays an effect at every control point of a new rope.
class Effect_RopeSpawn : public Component {
public:
    std::shared_ptr<const Template> effectPrefab;

    void SpawnEffect(const std::vector<Vector3>& points);
};
