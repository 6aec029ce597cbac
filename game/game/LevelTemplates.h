#pragma once
// Level templates: one JSON file per level, "Levels/Level N.json" in the content
// folders (format in docs/levels.md). A template places NPC and obstacle templates by
// name; those are C++ factories registered here with the per-instance overrides they
// accept.
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "engine/core/Resources.h"
#include "game/game/Level.h"

class ContentReader;

class GameObject;
class Transform;

enum class PlacementGroup { Npc, Obstacle };

// One per-instance field a placed template accepts ("isNpcWalkable": true).
struct PlacementOverride {
    enum class Type { Bool, Integer, Number, String };
    std::string key;
    Type type = Type::Number;
    double min = -1e9, max = 1e9;  // for numbers
    std::function<void(GameObject* placed, const nlohmann::json& value)> apply;
};

// Registers a placeable template under "Npcs/<name>" or "Obstacles/<name>". kind names
// the placed objects ("Prisoner" -> "Prisoner 1", "Prisoner 2", ...). Replaces an
// earlier registration of the same name.
void RegisterPlacementTemplate(PlacementGroup group, const std::string& name, const std::string& kind,
                               std::function<GameObject*(Transform*)> build,
                               std::vector<PlacementOverride> overrides = {});
std::string PlacementPath(PlacementGroup group, const std::string& name);

// "Levels/Level 3" for 3; the tutorial is "Levels/Level -1".
std::string LevelTemplatePath(int n);

// Reads and checks the file of a "Levels/Level N" path (no cache). On failure the
// error is one line naming the file, the place in it and the fault.
TemplateResult LoadLevelTemplate(const std::string& resourcePath);
// The same, and what only validation reports goes to *check ("" when nothing).
TemplateResult CheckLevelTemplate(const std::string& resourcePath, std::string* check);

// Installs the level loader and the NPC and obstacle templates when they are not there
// yet (safe to call again, also after Resources::Reset).
void EnsureGameResources();

// Checks the gameplay settings and every shipped level template; one line per fault.
std::vector<std::string> ValidateAllContent();

// Reads a Level record at `place` (all eight fields; objectives within their counts, at
// least one draw move); faults go to the reader.
Level ReadLevelRecord(ContentReader& r, const nlohmann::json& obj, const std::string& place);
