#pragma once
#include "core/Component.h"
#include "core/Object.h"

class LevelData;
namespace Korvane { class LevelProgressBar; }

// The rope and moves upgrades. Buying, costs and stored values arrive with the shop
// work; for now it shows the player's rope length on the gauge.
class UpgradeShop : public Component {
public:
    Ref<LevelData> levelData;
    Ref<Korvane::LevelProgressBar> ropeLengthProgress;

    void Start() override;
};
