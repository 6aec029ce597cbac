#pragma once
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

struct Template;

// The scene's spawner of the capture puff and the boss's evil smoke. The first live one
// serves the scene; later ones remove themselves.
class PoofEffect : public Component {
public:
    static inline Ref<PoofEffect> instance;
    // Unset, they are taken from the registered "Effects/Poof" and "Effects/Evil".
    std::shared_ptr<const Template> poofEffect, evilEffect;

    void Awake() override;
    void SpawnPoof(Vector3 position, float scale);
    void SpawnEvil(Vector3 position, float scale);
};
