#pragma once
// The NPC side of the level content: the spawner's authored fields, the walled play
// area they describe, and the check that a template places what its record counts.
//
// Spawner fields (the "spawner" object of a level template):
//   "isNpcWalkable": true | false          the level's NPCs wander (default false)
//   "playArea": {                           walls tagged "Bound" around the arena
//     "center": [x, z], "size": [width, depth],   level-root units (default [0, 1], [9, 14])
//     "minAreaSize": 0.85, "maxAreaSize": 1,      the area's scale range as NPCs are taken
//     "shrinkDuration": 0.6                       seconds
//   }
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "game/core/Level.h"

class Area_Bound;
class Transform;

struct PlayAreaDesc {
    Vector2 center{0, 1};
    Vector2 size{9, 14};
    float minAreaSize = 0.85f;
    float maxAreaSize = 1.0f;
    float shrinkDuration = 0.6f;
    float wallHeight = 1.2f;
};

struct SpawnerFields {
    bool isNpcWalkable = false;
    bool hasPlayArea = false;
    PlayAreaDesc playArea;
};

// Reads the spawner's fields. On a fault returns false with `error` naming the field
// and what is wrong ("spawner.playArea.size: ..."); `out` then holds the defaults for
// everything from the faulty field on.
bool ReadSpawnerFields(const nlohmann::json& fields, SpawnerFields& out, std::string& error);

// Empty when the placements hold exactly the prisoners, police, bosses and barrels the
// record counts; otherwise one line naming the first mismatch. Template names are the
// placement names ("Prisoner", "Police", "Boss", "Barrel", ...).
std::string CheckLevelPopulation(const Level& level, const std::vector<std::string>& npcTemplates,
                                 const std::vector<std::string>& obstacleTemplates);

// Builds "Play Area" under parent: an Area_Bound with a floor, four walls and four
// corner walls, all tagged "Bound" except the floor, drawn as fences.
Area_Bound* BuildPlayArea(Transform* parent, const PlayAreaDesc& desc);
