#pragma once
#include "core/Component.h"
#include "core/Math.h"
#include "core/Object.h"

// The scene's effect spawner. The particle effects arrive with the effects work;
// until then a spawn is only logged.
class PoofEffect : public Component {
public:
    static inline Ref<PoofEffect> instance;

    void Awake() override;
    void SpawnPoof(Vector3 position, float scale);
    void SpawnEvil(Vector3 position, float scale);
};
