#pragma once
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

struct Template;
class TextLabel;

// Spawns a rising signed number in front of the camera.
class SpawnPowerText : public Component {
public:
    static inline Ref<SpawnPowerText> instance;
    std::shared_ptr<const Template> powerTextPrefab;  // unset: "Effects/PowerText"

    void Start() override;
    void SpawnPowerTextVFX(Vector3 spawnPos, float power, float scaleMultiplier);
};

namespace Korvane {

// A signed amount that drifts up (gain, green) or down (loss, red) and then removes
// itself.
class PowerText : public Component {
public:
    Ref<TextLabel> _text;

    void ShowPower(float amount, float dur);
    // "5", "2.5", "-3": at most 7 significant digits.
    static std::string FormatAmount(float amount);
};

}  // namespace Korvane
