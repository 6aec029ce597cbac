/*
 * Keeps one shared table of placeable templates, keyed by the same path under which Resources
 * receives each builder, so a path found in the table also names its template.
 */
#include "game/core/Placements.h"

#include "engine/core/Resources.h"

std::map<std::string, PlacementEntry>& PlacementRegistry() {
    // Built on first use, so a registration made during static initialisation still finds a live
    // map.
    static std::map<std::string, PlacementEntry> r;
    return r;
}

const char* PlacementFolder(PlacementGroup g) { return g == PlacementGroup::Npc ? "Npcs" : "Obstacles"; }

std::string PlacementPath(PlacementGroup group, const std::string& name) {
    return std::string(PlacementFolder(group)) + "/" + name;
}

void RegisterPlacementTemplate(PlacementGroup group, const std::string& name, const std::string& kind,
                               std::function<GameObject*(Transform*)> build, std::vector<PlacementOverride> overrides) {
    std::string path = PlacementPath(group, name);
    Resources::RegisterTemplate(path, std::move(build));
    PlacementRegistry()[path] = PlacementEntry{group, name, kind, std::move(overrides)};
}
