/*
 * Maps NPC and obstacle kinds to their names, hands out level records by index, and forwards
 * upgraded values to the linked Upgraded_Data.
 */
#include "game/core/LevelRecords.h"

#include <string>

#include "engine/services/Log.h"

const char* NpcTypeName(NpcType type) {
    switch (type) {
        case NpcType::police: return "police";
        case NpcType::prisoner: return "prisoner";
        case NpcType::boss: return "boss";
    }
    return "unknown";
}

const char* ObstacleTypeName(ObstacleType type) {
    switch (type) {
        case ObstacleType::barrel: return "barrel";
        case ObstacleType::electric: return "electric";
        case ObstacleType::spike: return "spike";
    }
    return "unknown";
}

Level _Levels::GetLevelData(int n) const {
    // The sign test has to come before the cast: a negative n would turn into a huge size_t.
    if (n < 0 || static_cast<size_t>(n) >= levels.size()) {
        Log::Warn("_Levels has no record " + std::to_string(n) + " (it holds " + std::to_string(levels.size()) + ")");
        return {};
    }
    return levels[static_cast<size_t>(n)];
}

void LevelData::SetRopeLength(int _ropeLength) {
    // With no upgradeData linked the call changes nothing.
    if (upgradeData) upgradeData->ropeLength = static_cast<float>(_ropeLength);
}

void LevelData::SetMovesOwned(int _movesOwned) {
    if (upgradeData) upgradeData->movesOwned = _movesOwned;
}

void LevelData::AddDrawMoveLimit(int moves) { drawMoveLimit += moves; }
