#pragma once
// The value record of a level and the two kinds that the whole game shares.
#include <cstdint>

enum class NpcType : int32_t { police = 0, prisoner = 1, boss = 2 };
enum class ObstacleType : int32_t { barrel = 0, electric = 1, spike = 2 };

// Names as they appear in the event stream and state dumps ("police", "barrel", ...).
const char* NpcTypeName(NpcType type);
const char* ObstacleTypeName(ObstacleType type);

// Copied by value wherever it goes. The first four fields are spawn counts, the rest
// objectives and limits. ropeLength travels with every level but the drawable length
// in play is Upgraded_Data::ropeLength.
struct Level {
    int32_t npcBossCount = 0;
    int32_t npcPrisonerCount = 0;
    int32_t npcPoliceCount = 0;
    int32_t barrelCount = 0;
    int32_t prisonerToCapture = 0;
    int32_t bossToCapture = 0;
    int32_t drawMovesLimit = 0;
    int32_t ropeLength = 0;

    bool operator==(const Level&) const = default;
};
