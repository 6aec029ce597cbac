#pragma once
// Level templates: one JSON file per level, "Levels/Level N.json" in the content
// folders (format in docs/levels.md). A template places NPC and obstacle templates by
// name; the NPC folder registers those (game/core/Placements.h).
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "engine/core/Resources.h"
#include "game/core/Level.h"
#include "game/core/Placements.h"

class ContentReader;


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
