#include "economy/UpgradeShop.h"

#include <cmath>
#include <string>

#include "game/LevelRecords.h"
#include "ui/LevelProgressBar.h"

// Rounds to whole metres, halves away from zero: 12.5 is passed on as "13". Any missing reference
// leaves the label unchanged.
void UpgradeShop::Start() {
    if (!levelData || !levelData->upgradeData || !ropeLengthProgress) return;
    ropeLengthProgress->SetProgressText(std::to_string(static_cast<int>(std::lround(levelData->upgradeData->ropeLength))));
}
