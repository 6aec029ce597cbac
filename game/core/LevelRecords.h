#pragma once
// Scene holders of level records and of the player's upgraded values.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "game/core/Level.h"

// On the root of every level template: the authored record of that level.
class LevelTarget : public Component {
public:
    Level levelData;
};

// The scene's authored list of records; record 0 stands in for the level until the
// loaded template's record replaces it.
class _Levels : public Component {
public:
    std::vector<Level> levels;

    // A copy of levels[n]. Outside the list it logs and returns an empty record, so a
    // scene authored without records cannot read past the end.
    Level GetLevelData(int n) const;
};

// The upgraded values: written by the upgrade shop, read by the drawing and the rules.
class Upgraded_Data : public Component {
public:
    int32_t movesOwned = 0;
    float ropeLength = 0;  // world units
};

// What the current level and the upgrades give the player.
class LevelData : public Component {
public:
    int32_t drawMoveLimit = 0;
    Ref<Upgraded_Data> upgradeData;

    void SetRopeLength(int _ropeLength);
    void SetMovesOwned(int _movesOwned);
    void AddDrawMoveLimit(int moves);
};
