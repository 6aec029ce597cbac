/*
 * Takes a snapshot of the running game as one JSON object. BuildGameState reaches the level rules,
 * skill data, spawner and rope drawing through the GameManager singleton, and finds NPCs,
 * obstacles, ropes and labels by searching the scene. It also works with no level loaded: a
 * missing manager gives a zero, false, empty or null value, or a lookup elsewhere, so the
 * top-level keys stay the same. The helpers turn walking speed, hazard shapes, walls and the
 * camera into plain numbers.
 */
#include "game/game/GameState.h"

#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "game/economy/CurrencyManager.h"
#include "game/game/GameManager.h"
#include "game/game/LevelManager.h"
#include "game/core/LevelRecords.h"
#include "game/npc/IObstacles.h"
#include "engine/core/Input.h"
#include "game/npc/Area_Bound.h"
#include "game/npc/Npc.h"
#include "game/npc/NpcSpawner.h"
#include "game/npc/NpcWander.h"
#include "game/npc/Obstacle.h"
#include "engine/physics/Physics.h"
#include "game/rope/DrawRope.h"
#include "engine/scene/Camera.h"
#include "game/rope/Rope_Winding.h"
#include "engine/services/Prefs.h"
#include "engine/ui/TextLabel.h"

using nlohmann::json;

namespace {
json Pos(const Vector3& p) { return json::array({p.x, p.y, p.z}); }
json Flat(const Vector3& p) { return json::array({p.x, p.z}); }

// The velocity the NPC walks with this physics step (zero while it stands or is held).
Vector3 WalkVelocity(const Npc& n) {
    const NpcWander* w = n.npcWander.get();
    if (!w || !w->isActiveAndEnabled() || w->stopHeading || w->stopMovement || n.isDead) return Vector3(0);
    // The heading is flattened and brought back to length 1 before the speed is applied, so a
    // tilted NPC doesn't report a slower walk. Forward (0.6, 0.8, 0) at speed 2 gives (2, 0, 0); a
    // heading straight up has no floor direction and gives zero.
    Vector3 f = n.transform()->forward();
    f.y = 0;
    const float len = glm::length(f);
    return len > 1e-5f ? f / len * w->speed : Vector3(0);
}

// What a hazard covers on the floor: a circle (radius) or a box (half sizes, yaw).
json Footprint(GameObject* go) {
    // The collider types are tried in this order and the first one found decides the shape. Sizes
    // include the object's scale: a box of size 2 under a scale of 3 gives a half size of 3.
    // Circles are scaled by x alone, and an object with none of the three gives null.
    if (auto* box = go->GetComponent<BoxCollider>()) {
        const Vector3 s = box->size() * go->transform()->lossyScale() * 0.5f;
        return {{"shape", "box"}, {"half", {s.x, s.z}}, {"yaw", go->transform()->eulerAngles().y}};
    }
    if (auto* cap = go->GetComponent<CapsuleCollider>())
        return {{"shape", "circle"}, {"radius", cap->radius() * go->transform()->lossyScale().x}};
    if (auto* sphere = go->GetComponent<SphereCollider>())
        return {{"shape", "circle"}, {"radius", sphere->radius() * go->transform()->lossyScale().x}};
    return nullptr;
}

// The inner faces of the play area's walls, from where they stand now (the area
// shrinks as NPCs are taken). Corners are bevelled.
json PlayArea(const NpcSpawner* spawner) {
    if (!spawner || !spawner->areaBound) return nullptr;
    Transform* area = spawner->areaBound->transform();
    float v[4];
    const char* names[4] = {"Wall Left", "Wall Right", "Wall Near", "Wall Far"};
    for (int i = 0; i < 4; ++i) {
        Transform* wall = area->Find(names[i]);
        if (!wall) return nullptr;
        const Vector3 p = wall->position();
        // The order of names matters: the first two walls bound x and the last two bound z, so v
        // holds min x, max x, min z, max z.
        v[i] = i < 2 ? p.x : p.z;
    }
    return {{"min", {v[0], v[2]}}, {"max", {v[1], v[3]}}};
}

json CameraTransform() {
    Camera* cam = Camera::main();
    if (!cam) return nullptr;
    const Matrix4 m = cam->projectionMatrix() * cam->viewMatrix();
    json rows = json::array();
    // glm stores columns, so m[c][r] is read across c to write out rows. Multiplying these rows by
    // the column vector (x, y, z, 1) gives clip coordinates.
    for (int r = 0; r < 4; ++r) rows.push_back({m[0][r], m[1][r], m[2][r], m[3][r]});
    return {{"viewProjection", std::move(rows)}, {"screen", {Screen::width(), Screen::height()}}};
}
}  // namespace

json BuildGameState() {
    json s = json::object();
    GameManager* gm = GameManager::Instance.get();
    LevelManager* lm = gm ? gm->levelManager.get() : nullptr;
    CurrencyManager* cm = gm && gm->coinManager ? gm->coinManager.get() : FindObjectOfType<CurrencyManager>();

    s["scene"] = SceneManager::activeSceneName();
    s["levelIndex"] = gm ? gm->_levelIndex : Prefs::GetInt(GameManager::KEY_LEVEL_INDEX, 0);
    s["template"] = gm ? gm->levelTemplatePath : std::string();
    // null, not 0, marks that there is no currency manager, so a reader can tell it from a player
    // without coins.
    if (cm)
        s["coins"] = cm->currencyOwned;
    else
        s["coins"] = nullptr;
    s["drawMoves"] = lm ? lm->drawMoves : 0;
    s["drawMoveLimit"] = gm && gm->skillData ? gm->skillData->drawMoveLimit : 0;
    s["allowRopeDraw"] = gm ? gm->allowRopeDraw : false;
    s["levelFinished"] = gm ? gm->levelFinished : false;
    s["levelEnded"] = gm ? gm->levelEnded : false;
    s["paused"] = gm ? gm->paused : false;
    s["replaying"] = gm ? gm->replaying : false;
    s["timeScale"] = Time::timeScale();

    json npcs = json::array();
    // capturesNeeded stops at 0: 3 tries and 1 capture leave 2, while 2 tries and 3 captures still
    // give 0.
    for (Npc* n : FindObjectsOfType<Npc>())
        npcs.push_back({{"name", n->gameObject()->name},
                        {"type", NpcTypeName(n->npcType)},
                        {"pos", Pos(n->transform()->position())},
                        {"dead", n->dead},
                        {"burned", n->burned},
                        {"captureCount", n->captureCount},
                        {"facing", Flat(n->transform()->forward())},
                        {"velocity", Flat(WalkVelocity(*n))},
                        {"radius", n->capsuleCollider ? n->capsuleCollider->radius() : 0.0f},
                        {"walks", n->canWalkInitial},
                        {"capturesNeeded", std::max(0, n->captureTries - n->captureCount)}});
    s["npcs"] = std::move(npcs);

    json obstacles = json::array();
    for (auto& go : World::Current().objects()) {
        // Objects being destroyed or switched off are left out. An object with two IObstacles
        // components gives two entries.
        if (go->IsDestroying() || !go->activeInHierarchy()) continue;
        for (IObstacles* o : go->GetComponents<IObstacles>()) {
            auto* info = dynamic_cast<IObstacleInfo*>(o);
            auto* hazard = dynamic_cast<Obstacle*>(o);
            json entry = {{"name", go->name},
                          {"type", info ? ObstacleTypeName(info->obstacleKind()) : "unknown"},
                          {"pos", Pos(o->GetPosition())},
                          {"used", info ? info->obstacleUsed() : false},
                          {"footprint", Footprint(go.get())}};
            if (hazard) entry["blastRadius"] = hazard->radius;
            obstacles.push_back(std::move(entry));
        }
    }
    s["obstacles"] = std::move(obstacles);

    json ropes = json::array();
    for (Rope_Winding* r : FindObjectsOfType<Rope_Winding>())
        ropes.push_back({{"name", r->gameObject()->name}, {"pos", Pos(r->transform()->position())}});
    s["ropes"] = std::move(ropes);

    json ui = json::object();
    // Labels are keyed by object name, so of several enabled labels with one name only the last
    // one visited stays.
    for (TextLabel* t : FindObjectsOfType<TextLabel>())
        if (t->enabled()) ui[t->gameObject()->name] = t->text();
    s["ui"] = std::move(ui);

    s["playArea"] = PlayArea(gm && gm->npcSpawner ? gm->npcSpawner.get() : nullptr);
    s["ropeLength"] = gm && gm->skillData && gm->skillData->upgradeData ? gm->skillData->upgradeData->ropeLength : 0.0f;
    DrawRope* draw = gm ? gm->drawRope.get() : nullptr;
    // drawnDistance is reported only while a drawing is under way; otherwise the length is 0
    // whatever the field still holds.
    s["drawnLength"] = draw && draw->drawingInitiated ? draw->drawnDistance : 0.0f;
    s["drawing"] = draw && draw->drawingInitiated;
    s["camera"] = CameraTransform();

    s["prefs"] = Prefs::AllValues();
    return s;
}
