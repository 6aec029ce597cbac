#pragma once
// The NPC and obstacle templates a level file may place, by name, with the
// per-instance overrides each accepts. The NPC folder registers them; the level loader
// reads them.
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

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

struct PlacementEntry {
    PlacementGroup group;
    std::string name;
    std::string kind;
    std::vector<PlacementOverride> overrides;
};
// Every registration, by path ("Npcs/Prisoner").
std::map<std::string, PlacementEntry>& PlacementRegistry();
// "Npcs" or "Obstacles".
const char* PlacementFolder(PlacementGroup group);
