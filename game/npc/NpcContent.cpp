/*
 * Validates authored level data for NPCs and builds the fenced area they walk in.
 * ReadSpawnerFields turns a JSON object into SpawnerFields with the help of FieldReader, and
 * BuildPlayArea turns the resulting description into an Area_Bound with a floor and eight walls.
 * CheckLevelPopulation separately compares the level's declared counts with the templates placed.
 * Problems are reported as text that names the faulty field, and empty text means success.
 */
#include "game/npc/NpcContent.h"

#include <cmath>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/TextGuard.h"
#include "game/npc/Area_Bound.h"
#include "engine/physics/Physics.h"
#include "engine/render/Mesh.h"
#include "engine/scene/Renderers.h"

using nlohmann::json;

namespace {

// Carries the first error through a series of checks. Each check returns false on failure, so
// calls can be chained with && and stop at the first bad field.
struct FieldReader {
    std::string error;
    bool ok() const { return error.empty(); }
    bool Fail(const std::string& place, const std::string& what) {
        if (error.empty()) error = place + ": " + what;
        return false;
    }
    // A missing key counts as success and leaves `out` untouched, so the caller's default stands.
    // Callers must therefore initialise `out` first.
    bool Number(const json& obj, const std::string& place, const char* key, float lo, float hi, float& out) {
        auto it = obj.find(key);
        if (it == obj.end()) return true;
        std::string where = place + "." + key;
        if (!it->is_number()) return Fail(where, "must be a number");
        double v = it->get<double>();
        // Written as a negated range test so that NaN, which fails both comparisons, is rejected
        // too.
        if (!(v >= lo && v <= hi)) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "must be between %g and %g (it is %g)", static_cast<double>(lo),
                          static_cast<double>(hi), v);
            return Fail(where, buf);
        }
        out = static_cast<float>(v);
        return true;
    }
    bool Pair(const json& obj, const std::string& place, const char* key, float lo, float hi, Vector2& out) {
        auto it = obj.find(key);
        if (it == obj.end()) return true;
        std::string where = place + "." + key;
        if (!it->is_array() || it->size() != 2 || !(*it)[0].is_number() || !(*it)[1].is_number())
            return Fail(where, "must be two numbers [x, z]");
        // Read into a local first: `out` changes only once both numbers have passed.
        Vector2 v((*it)[0].get<float>(), (*it)[1].get<float>());
        for (float c : {v.x, v.y})
            if (!(c >= lo && c <= hi)) {
                char buf[96];
                std::snprintf(buf, sizeof buf, "each must be between %g and %g", static_cast<double>(lo),
                              static_cast<double>(hi));
                return Fail(where, buf);
            }
        out = v;
        return true;
    }
    // Optional fields are silently skipped when absent, so without this check a misspelt name
    // would just leave the default in place.
    bool OnlyKeys(const json& obj, const std::string& place, std::initializer_list<const char*> keys) {
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            bool known = false;
            // The list is rebuilt for each key and completed before the test, so the error message
            // can show every accepted name.
            std::string list;
            for (const char* k : keys) {
                known = known || it.key() == k;
                list += (list.empty() ? "" : ", ") + std::string(k);
            }
            if (!known) return Fail(place + "." + Escaped(it.key(), 60), "unknown field (known: " + list + ")");
        }
        return true;
    }
};

// --- the walls, drawn as a wooden fence ---

constexpr float kWallThickness = 0.6f;
// Length taken off each side at a corner; BuildPlayArea reduces it for small areas.
constexpr float kCornerCut = 1.2f;
const Color kFenceWood{0.58f, 0.40f, 0.24f, 1};
const Color kFencePost{0.43f, 0.28f, 0.16f, 1};

void AddBox(Mesh& into, Vector3 size, Vector3 at, Color c) {
    Mesh box = MeshGen::Box(size);
    // The colour is stored in the box before it is appended, which lets posts and rails of
    // different colours share one mesh.
    box.SetColor(c);
    into.Append(box, glm::translate(Matrix4(1.0f), at));
}

// Posts about a metre apart and two rails, along local x, centred.
Mesh FenceMesh(float length, float height) {
    Mesh m;
    // A length of 4.6 rounds to 5 spans, giving 6 posts 0.92 apart. At least one span is kept, so
    // a very short wall still has both end posts and the division below never meets zero.
    int spans = std::max(1, static_cast<int>(std::lround(length)));
    for (int i = 0; i <= spans; ++i) {
        float x = -length * 0.5f + length * static_cast<float>(i) / static_cast<float>(spans);
        AddBox(m, {0.14f, height, 0.14f}, {x, height * 0.5f, 0}, kFencePost);
    }
    AddBox(m, {length, 0.1f, 0.06f}, {0, height * 0.38f, 0}, kFenceWood);
    AddBox(m, {length, 0.1f, 0.06f}, {0, height * 0.82f, 0}, kFenceWood);
    return m;
}

// A wall whose inner face lies on the segment a-b, pushed outwards along `outward`.
void BuildWall(Transform* parent, const std::string& name, Vector2 a, Vector2 b, Vector2 outward, float height) {
    Vector2 mid = (a + b) * 0.5f;
    float length = glm::length(b - a);
    GameObject* wall = GameObject::Create(name, parent);
    wall->tag = "Bound";
    wall->transform()->SetLocalPosition({mid.x, 0, mid.y});
    // Turns local +z to face outwards, which lays local x along the wall. An outward direction of
    // (1, 0) gives 90 degrees and (0, 1) gives 0.
    float yaw = std::atan2(outward.x, outward.y) * Mathf::Rad2Deg;
    wall->transform()->SetLocalEulerAngles({0, yaw, 0});
    auto* box = wall->AddComponent<BoxCollider>();
    // The extra thickness makes neighbouring colliders overlap at their ends, so no gap opens
    // between them. The box reaches from the ground to twice the height of the fence that is
    // drawn.
    box->SetSize({length + kWallThickness, height * 2.0f, kWallThickness});
    // Moved outwards by half the thickness, so the inner face lies on the segment and the walkable
    // area keeps its stated size.
    box->SetCenter({0, height, kWallThickness * 0.5f});
    auto* mr = wall->AddComponent<MeshRenderer>();
    mr->SetMesh(std::make_shared<Mesh>(FenceMesh(length, height)));
    mr->castShadow = false;
}

}  // namespace

// `out` is reset first, so fields absent from the data take their defaults. On failure it may be
// partly filled, since isNpcWalkable is stored before playArea is examined; use it only when the
// result is true.
bool ReadSpawnerFields(const json& fields, SpawnerFields& out, std::string& error) {
    out = SpawnerFields{};
    FieldReader r;
    if (!fields.is_object()) {
        error = "spawner: must be an object of the spawner's fields";
        return false;
    }
    r.OnlyKeys(fields, "spawner", {"isNpcWalkable", "playArea"});
    if (r.ok())
        if (auto it = fields.find("isNpcWalkable"); it != fields.end()) {
            if (!it->is_boolean())
                r.Fail("spawner.isNpcWalkable", "must be true or false");
            else
                out.isNpcWalkable = it->get<bool>();
        }
    if (r.ok())
        if (auto it = fields.find("playArea"); it != fields.end()) {
            const std::string place = "spawner.playArea";
            // Filled apart from `out` and copied over only after each check has passed, so
            // hasPlayArea never accompanies a half-read area.
            PlayAreaDesc d;
            if (!it->is_object()) {
                r.Fail(place, "must be an object");
            } else if (r.OnlyKeys(*it, place, {"center", "size", "minAreaSize", "maxAreaSize", "shrinkDuration"}) &&
                       r.Pair(*it, place, "center", -100, 100, d.center) && r.Pair(*it, place, "size", 3, 200, d.size) &&
                       r.Number(*it, place, "minAreaSize", 0.05f, 10, d.minAreaSize) &&
                       r.Number(*it, place, "maxAreaSize", 0.05f, 10, d.maxAreaSize) &&
                       r.Number(*it, place, "shrinkDuration", 0, 10, d.shrinkDuration)) {
                // Compares the final values, defaults included: giving only minAreaSize can fail
                // here if it exceeds the default maximum.
                if (d.minAreaSize > d.maxAreaSize)
                    r.Fail(place + ".minAreaSize", "must not exceed maxAreaSize");
                else {
                    out.hasPlayArea = true;
                    out.playArea = d;
                }
            }
        }
    error = r.error;
    return r.ok();
}

// Returns the first mismatch, or an empty string when the counts agree. Five placed prisoners
// against a declared six gives "npcs: 5 placed with template Prisoner but level.npcPrisonerCount
// is 6". Templates without a row below are not checked.
std::string CheckLevelPopulation(const Level& level, const std::vector<std::string>& npcTemplates,
                                 const std::vector<std::string>& obstacleTemplates) {
    std::map<std::string, int> placed;
    for (const std::string& n : npcTemplates) ++placed[n];
    // The prefix keeps an obstacle template from being counted as an NPC template of the same
    // name.
    for (const std::string& n : obstacleTemplates) ++placed["obstacle:" + n];
    struct Row {
        const char* list;
        const char* templateName;
        const char* field;
        int32_t counted;
        int found;
    };
    // Looking up a template that was never placed yields 0, so a declared count with nothing
    // placed is reported as well.
    const Row rows[] = {
        {"npcs", "Prisoner", "npcPrisonerCount", level.npcPrisonerCount, placed["Prisoner"]},
        {"npcs", "Police", "npcPoliceCount", level.npcPoliceCount, placed["Police"]},
        {"npcs", "Boss", "npcBossCount", level.npcBossCount, placed["Boss"]},
        {"obstacles", "Barrel", "barrelCount", level.barrelCount, placed["obstacle:Barrel"]},
    };
    for (const Row& row : rows)
        if (row.found != row.counted)
            return std::string(row.list) + ": " + std::to_string(row.found) + " placed with template " +
                   row.templateName + " but level." + row.field + " is " + std::to_string(row.counted);
    return {};
}

// The floor and walls are children of the returned area, so desc.size holds at scale 1 and changes
// with the area's scale.
Area_Bound* BuildPlayArea(Transform* parent, const PlayAreaDesc& desc) {
    GameObject* go = GameObject::Create("Play Area", parent);
    go->transform()->SetLocalPosition({desc.center.x, 0, desc.center.y});
    auto* area = go->AddComponent<Area_Bound>();
    area->minAreaSize = desc.minAreaSize;
    area->maxAreaSize = desc.maxAreaSize;
    area->shrinkDuration = desc.shrinkDuration;
    Transform* t = go->transform();

    // Burned figures land on it; the ground itself is scenery without a collider.
    GameObject* floor = GameObject::Create("Floor", t);
    auto* floorBox = floor->AddComponent<BoxCollider>();
    // Reaches 4 units past the play area on each side. The box is 1 thick and centred at -0.5,
    // which puts its top at ground level.
    floorBox->SetSize({desc.size.x + 8, 1, desc.size.y + 8});
    floorBox->SetCenter({0, -0.5f, 0});

    float hx = desc.size.x * 0.5f, hz = desc.size.y * 0.5f;
    // Capped at half the shorter half-side so the straight walls keep a positive length. A 3 by 3
    // area gets min(1.2, 0.75) = 0.75, leaving walls 1.5 long.
    float c = std::min(kCornerCut, std::min(hx, hz) * 0.5f);
    float h = desc.wallHeight;
    BuildWall(t, "Wall Left", {-hx, -hz + c}, {-hx, hz - c}, {-1, 0}, h);
    BuildWall(t, "Wall Right", {hx, -hz + c}, {hx, hz - c}, {1, 0}, h);
    BuildWall(t, "Wall Near", {-hx + c, -hz}, {hx - c, -hz}, {0, -1}, h);
    BuildWall(t, "Wall Far", {-hx + c, hz}, {hx - c, hz}, {0, 1}, h);
    // Bevelled corners: a wandering NPC never meets two walls at once there.
    const float s = 0.70710678f;
    // Each bevel joins the ends of two straight walls at 45 degrees; with a cut of 1.2 it is about
    // 1.7 long. BuildWall uses only the direction of the outward vector.
    BuildWall(t, "Corner Near Left", {-hx, -hz + c}, {-hx + c, -hz}, {-s, -s}, h);
    BuildWall(t, "Corner Near Right", {hx - c, -hz}, {hx, -hz + c}, {s, -s}, h);
    BuildWall(t, "Corner Far Left", {-hx, hz - c}, {-hx + c, hz}, {-s, s}, h);
    BuildWall(t, "Corner Far Right", {hx - c, hz}, {hx, hz - c}, {s, s}, h);
    return area;
}
