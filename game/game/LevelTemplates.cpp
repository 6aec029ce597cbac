/*
 * Turns level files into templates that build a level's object tree, and checks the content on
 * request. ReadLevelTemplate parses a file into a LevelDesc and wraps it in a build function,
 * which runs BuildLevel for each new copy. EnsureGameResources makes this the loader for paths
 * under Levels/ and registers the NPC templates; it has to run before levels are loaded through
 * Resources. ValidateAllContent sends the level files through the same reader, with extra checks,
 * and collects the errors.
 */
#include "game/game/LevelTemplates.h"

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/core/GameObject.h"
#include "engine/core/TextGuard.h"
#include "game/core/ContentReader.h"
#include "game/game/GameConfig.h"
#include "game/core/LevelRecords.h"
#include "game/npc/Npc.h"
#include "game/npc/NpcContent.h"
#include "game/npc/NpcSpawner.h"
#include "game/npc/NpcTemplates.h"
#include "game/npc/NpcWander.h"
#include "game/npc/Npc_AnimationController.h"
#include "game/npc/Npc_Capturable.h"
#include "engine/render/Mesh.h"
#include "engine/scene/Renderers.h"
#include "engine/services/Log.h"

using nlohmann::json;

namespace {
// One entry of the npcs or obstacles list. path finds the template, kind is the base of the
// object's name, and overrides holds only values that passed ReadOverrides.
struct PlacementDesc {
    std::string path;
    std::string kind;
    Vector3 position{0}, rotation{0}, scale{1};
    json overrides = json::object();
};

// What a level file says, kept apart from the objects so that one read can serve many builds.
// spawner stays null when the file has none.
struct LevelDesc {
    std::string name;
    Level level;
    Vector3 position{0};
    std::shared_ptr<const json> spawner;
    std::vector<PlacementDesc> placements;
};

// Far above any playable arena; keeps a runaway file from building a million objects.
constexpr size_t kMaxPlacements = 500;

std::string KnownNames(PlacementGroup g) {
    std::string out;
    for (auto& [path, e] : PlacementRegistry()) {
        if (e.group != g) continue;
        if (!out.empty()) out += ", ";
        out += e.name;
    }
    return out.empty() ? "none registered" : out;
}

const char* OverrideTypeText(PlacementOverride::Type t) {
    switch (t) {
        case PlacementOverride::Type::Bool: return "true or false";
        case PlacementOverride::Type::Integer: return "a whole number";
        case PlacementOverride::Type::Number: return "a number";
        case PlacementOverride::Type::String: return "a text";
    }
    return "a value";
}

// Copies overrides into out one by one, after checking name, type and range against the registry
// entry. Without an entry no field is accepted, so only an empty object passes. A failure leaves
// the earlier fields in out.
void ReadOverrides(ContentReader& r, const json& v, const std::string& place, const PlacementEntry* entry,
                   const std::string& templateName, json& out) {
    if (!v.is_object()) {
        r.Fail(place, "must be an object of field names and values");
        return;
    }
    for (auto it = v.begin(); it != v.end() && r.ok(); ++it) {
        std::string where = ContentReader::Join(place, it.key());
        const PlacementOverride* ov = nullptr;
        if (entry)
            for (auto& o : entry->overrides)
                if (o.key == it.key()) ov = &o;
        if (!ov) {
            std::string known;
            if (entry)
                for (auto& o : entry->overrides) known += (known.empty() ? "" : ", ") + o.key;
            r.Fail(where, "template \"" + Escaped(templateName) + "\" has no such field" +
                              (known.empty() ? std::string(" (it takes none)") : " (it takes " + known + ")"));
            return;
        }
        const json& val = it.value();
        bool typeOk = false;
        switch (ov->type) {
            case PlacementOverride::Type::Bool: typeOk = val.is_boolean(); break;
            // A number written as 3.0 is stored as floating point and is refused here, while
            // Number below takes both 3 and 3.0.
            case PlacementOverride::Type::Integer: typeOk = val.is_number_integer(); break;
            case PlacementOverride::Type::Number: typeOk = val.is_number(); break;
            case PlacementOverride::Type::String: typeOk = val.is_string(); break;
        }
        if (!typeOk) {
            r.Fail(where, std::string("must be ") + OverrideTypeText(ov->type));
            return;
        }
        if (val.is_number()) {
            double d = val.get<double>();
            // Written as a negated test so that a NaN would fail too. Both ends of the range are
            // allowed.
            if (!(d >= ov->min && d <= ov->max)) {
                char buf[96];
                std::snprintf(buf, sizeof buf, "must be between %g and %g (it is %g)", ov->min, ov->max, d);
                r.Fail(where, buf);
                return;
            }
        }
        out[it.key()] = val;
    }
}

// Appends one group's placements to desc in file order. A level without the list is valid; an
// error ends the reading with desc partly filled, and ReadLevelTemplate then discards it.
void ReadPlacements(ContentReader& r, const json& root, const char* key, PlacementGroup group, LevelDesc& desc) {
    const json* list = r.Member(root, "", key, false);
    if (!list) return;
    if (!list->is_array()) {
        r.Fail(key, "must be a list of placements");
        return;
    }
    if (list->size() > kMaxPlacements) {
        r.Fail(key, "has " + std::to_string(list->size()) + " placements; a level holds at most " +
                        std::to_string(kMaxPlacements));
        return;
    }
    for (size_t i = 0; i < list->size() && r.ok(); ++i) {
        std::string place = ContentReader::Index(key, i);
        const json& p = (*list)[i];
        if (!r.ExpectObject(p, place, {"template", "position", "rotation", "scale", "overrides"})) return;
        std::string name = r.String(p, place, "template", std::nullopt, false);
        if (!r.ok()) return;
        PlacementDesc ps;
        ps.path = PlacementPath(group, name);
        // Loaded here only to prove that the template exists, so a wrong name is reported with its
        // place in the file and not when the level is built.
        auto found = Resources::Load(ps.path);
        if (!found) {
            r.Fail(ContentReader::Join(place, "template"),
                   "unknown template \"" + Escaped(name) + "\" (known: " + KnownNames(group) + ")");
            return;
        }
        auto reg = PlacementRegistry().find(ps.path);
        const PlacementEntry* entry = reg == PlacementRegistry().end() ? nullptr : &reg->second;
        // A template can load without being in the registry; its own name then serves as kind and
        // it takes no overrides.
        ps.kind = entry ? entry->kind : name;
        ps.position = r.Vec3(p, place, "position", Vector3(0));
        ps.rotation = r.Vec3(p, place, "rotation", Vector3(0));
        ps.scale = r.Vec3(p, place, "scale", Vector3(1));
        if (const json* ov = r.Member(p, place, "overrides", false))
            ReadOverrides(r, *ov, ContentReader::Join(place, "overrides"), entry, name, ps.overrides);
        desc.placements.push_back(std::move(ps));
    }
}


// Builds the root with its record and spawner, then the placements under it in the order they were
// read, NPCs before obstacles. A placement that can't be built is skipped and the rest of the
// level still stands.
GameObject* BuildLevel(const LevelDesc& s, Transform* parent) {
    GameObject* root = GameObject::Create(s.name, parent);
    root->transform()->SetLocalPosition(s.position);
    root->AddComponent<LevelTarget>()->levelData = s.level;
    root->AddComponent<NpcSpawner>()->authoredFields = s.spawner;
    std::map<std::string, int> counts;
    for (const auto& p : s.placements) {
        auto t = Resources::Load(p.path);
        if (!t || !t.value->build) {
            Log::Error(s.name + ": placement template " + p.path + " vanished since the level was read");
            continue;
        }
        GameObject* go = t.value->build(root->transform());
        if (!go) continue;
        // The parent must be settled before the local position, rotation and scale are written, as
        // those are relative to it.
        if (go->transform()->parent() != root->transform()) go->transform()->SetParent(root->transform(), false);
        // Numbering starts at 1 per kind, so two placements of kind Barrel become "Barrel 1" and
        // "Barrel 2".
        go->name = p.kind + " " + std::to_string(++counts[p.kind]);
        go->transform()->SetLocalPosition(p.position);
        go->transform()->SetLocalEulerAngles(p.rotation);
        go->transform()->SetLocalScale(p.scale);
        auto reg = PlacementRegistry().find(p.path);
        if (reg == PlacementRegistry().end()) continue;
        // Overrides come last, so they act on an object already in place. They run in key order,
        // since json sorts its object members, not in the order of the file.
        for (auto it = p.overrides.begin(); it != p.overrides.end(); ++it)
            for (auto& o : reg->second.overrides)
                if (o.key == it.key() && o.apply) o.apply(go, it.value());
    }
    return root;
}

constexpr const char* kInstalledMarker = "Game/ResourcesInstalled";
}  // namespace

// Reads the counts, targets and limits of one level. On failure the returned record may be partly
// filled, so the caller must look at r.ok() before using it. Targets may equal the counts: 4 of 4
// prisoners pass, 5 of 4 fail.
Level ReadLevelRecord(ContentReader& r, const json& obj, const std::string& place) {
    Level l;
    if (!r.ExpectObject(obj, place,
                        {"npcBossCount", "npcPrisonerCount", "npcPoliceCount", "barrelCount", "prisonerToCapture",
                         "bossToCapture", "drawMovesLimit", "ropeLength"}))
        return l;
    l.npcBossCount = r.Int(obj, place, "npcBossCount", std::nullopt, 0);
    l.npcPrisonerCount = r.Int(obj, place, "npcPrisonerCount", std::nullopt, 0);
    l.npcPoliceCount = r.Int(obj, place, "npcPoliceCount", std::nullopt, 0);
    l.barrelCount = r.Int(obj, place, "barrelCount", std::nullopt, 0);
    l.prisonerToCapture = r.Int(obj, place, "prisonerToCapture", std::nullopt, 0);
    l.bossToCapture = r.Int(obj, place, "bossToCapture", std::nullopt, 0);
    l.drawMovesLimit = r.Int(obj, place, "drawMovesLimit", std::nullopt, 1);
    l.ropeLength = r.Int(obj, place, "ropeLength", std::nullopt, 0);
    if (!r.ok()) return l;
    // An objective above the count could never be met.
    if (l.prisonerToCapture > l.npcPrisonerCount)
        r.Fail(ContentReader::Join(place, "prisonerToCapture"),
               "asks for " + std::to_string(l.prisonerToCapture) + " prisoners but npcPrisonerCount is " +
                   std::to_string(l.npcPrisonerCount));
    else if (l.bossToCapture > l.npcBossCount)
        r.Fail(ContentReader::Join(place, "bossToCapture"), "asks for " + std::to_string(l.bossToCapture) +
                                                                " bosses but npcBossCount is " +
                                                                std::to_string(l.npcBossCount));
    return l;
}

std::string LevelTemplatePath(int n) { return "Levels/Level " + std::to_string(n); }

namespace {
// Reads a level template; with `check`, also looks at what only validation reports (a
// level with odd spawner fields or counts still plays, with defaults and the counts
// of its record).
TemplateResult ReadLevelTemplate(const std::string& resourcePath, std::string* check) {
    auto text = Resources::ReadText(resourcePath + ".json");
    if (!text) return {nullptr, text.error};
    ContentReader r(*text.text, text.path);
    if (!r.ok()) return {nullptr, r.error()};
    const json& root = r.root();
    auto desc = std::make_shared<LevelDesc>();
    auto slash = resourcePath.find_last_of('/');
    desc->name = slash == std::string::npos ? resourcePath : resourcePath.substr(slash + 1);
    if (r.ExpectObject(root, "", {"level", "position", "spawner", "npcs", "obstacles"})) {
        if (const json* lv = r.Member(root, "", "level", true)) desc->level = ReadLevelRecord(r, *lv, "level");
        desc->position = r.Vec3(root, "", "position", Vector3(0));
        // The spawner's fields are copied, because the reader ends with this call while desc lives
        // on in the build function.
        if (const json* sp = r.Member(root, "", "spawner", false)) {
            if (!sp->is_object())
                r.Fail("spawner", "must be an object of the spawner's fields");
            else
                desc->spawner = std::make_shared<const json>(*sp);
        }
        ReadPlacements(r, root, "npcs", PlacementGroup::Npc, *desc);
        ReadPlacements(r, root, "obstacles", PlacementGroup::Obstacle, *desc);
    }
    if (!r.ok()) return {nullptr, r.error()};
    if (check && desc->spawner) {
        SpawnerFields fields;
        std::string why;
        if (!ReadSpawnerFields(*desc->spawner, fields, why)) *check = text.path + ": " + why;
    }
    // check has to come in empty: this test runs only if the spawner check found nothing, so one
    // level reports at most one such problem.
    if (check && check->empty()) {
        std::vector<std::string> npcs, obstacles;
        for (const PlacementDesc& p : desc->placements) {
            auto slashAt = p.path.find('/');
            std::string name = slashAt == std::string::npos ? p.path : p.path.substr(slashAt + 1);
            (p.path.rfind("Npcs/", 0) == 0 ? npcs : obstacles).push_back(name);
        }
        std::string why = CheckLevelPopulation(desc->level, npcs, obstacles);
        if (!why.empty()) *check = text.path + ": " + why;
    }
    auto t = std::make_shared<Template>();
    t->path = resourcePath;
    // The lambda shares ownership of desc, so the description lives as long as the build function
    // and each call makes a fresh tree from it.
    t->build = [desc](Transform* parent) { return BuildLevel(*desc, parent); };
    return {t, {}};
}
}  // namespace

TemplateResult LoadLevelTemplate(const std::string& resourcePath) { return ReadLevelTemplate(resourcePath, nullptr); }
TemplateResult CheckLevelTemplate(const std::string& resourcePath, std::string* check) {
    return ReadLevelTemplate(resourcePath, check);
}

void EnsureGameResources() {
    // The marker makes a second call do nothing, so the loader isn't added twice. It is kept in
    // Resources, where the loader itself goes, and its builder makes no object.
    if (Resources::Load(kInstalledMarker)) return;
    Resources::RegisterTemplate(kInstalledMarker, [](Transform*) -> GameObject* { return nullptr; });
    Resources::AddLoader([](const std::string& path) -> std::optional<TemplateResult> {
        // An empty optional means the path isn't for this loader; a broken level instead returns a
        // result that carries its error.
        if (path.rfind("Levels/", 0) != 0) return std::nullopt;
        return LoadLevelTemplate(path);
    });
    RegisterNpcTemplates();
}

std::vector<std::string> ValidateAllContent() {
    EnsureGameResources();
    std::vector<std::string> errors;
    auto config = LoadGameConfig();
    if (!config.error.empty()) errors.push_back(config.error);

    std::set<int> present;
    for (const std::string& rel : Resources::List("Levels", ".json")) {
        // Drops the folder; the next line drops the 5 characters of ".json". A name without a
        // slash stays whole, as npos + 1 wraps to 0.
        std::string file = rel.substr(rel.find('/') + 1);
        std::string stem = file.substr(0, file.size() - 5);
        int n = 0;
        size_t used = 0;
        bool named = stem.rfind("Level ", 0) == 0;
        if (named) {
            try {
                n = std::stoi(stem.substr(6), &used);
            } catch (const std::exception&) {
                named = false;
            }
            // The number must read back exactly as written: "Level 03" parses as 3 but prints as
            // "3", and "Level 3a" leaves a character unused. Both are refused.
            named = named && used == stem.size() - 6 && std::to_string(n) == stem.substr(6) && n >= -1;
        }
        if (!named) {
            errors.push_back(rel + ": not a level name (levels are \"Level N.json\" with N of -1 or more)");
            continue;
        }
        // Noted before the file is read, so a broken level isn't also reported as missing.
        present.insert(n);
        std::string check;
        auto result = ReadLevelTemplate("Levels/" + stem, &check);
        if (!result)
            errors.push_back(result.error);
        else if (!check.empty())
            errors.push_back(check);
    }
    if (!present.count(-1)) errors.push_back("Levels/Level -1.json: missing (the tutorial level)");
    // Needs a readable config, as the limit comes from it: a maxLevels of 3 asks for levels 0, 1
    // and 2.
    if (config.error.empty())
        for (int n = 0; n < config.value.gameManager.maxLevels; ++n)
            if (!present.count(n))
                errors.push_back("Levels/Level " + std::to_string(n) + ".json: missing (_maxLevels is " +
                                 std::to_string(config.value.gameManager.maxLevels) + ")");
    return errors;
}
