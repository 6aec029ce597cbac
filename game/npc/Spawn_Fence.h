#pragma once
#include <cstdint>
#include <memory>

#include "engine/core/Component.h"

struct Template;

// Lays a row of fence pieces along z, starting at this object's z, when the level starts.
class Spawn_Fence : public Component {
public:
    std::shared_ptr<const Template> prefab;
    int32_t count = 0;
    float size = 1.0f;  // spacing of the pieces

    void Start() override;
};
