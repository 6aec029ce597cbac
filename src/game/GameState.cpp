/*
 * Takes a snapshot of the running game as one JSON object: flow flags and counters, then the NPCs,
 * obstacles and ropes, the label texts and the saved preferences. The GameManager is the way in to
 * most of the single values, and it or its parts may be missing, so those reads have a fallback
 * and the keys stay the same in every state.
 */
#include "game/GameState.h"

#include <nlohmann/json.hpp>

#include "core/GameObject.h"
#include "core/Time.h"
#include "core/World.h"
#include "economy/CurrencyManager.h"
#include "game/GameManager.h"
#include "game/LevelManager.h"
#include "game/LevelRecords.h"
#include "npc/IObstacles.h"
#include "npc/Npc.h"
#include "rope/Rope_Winding.h"
#include "services/Prefs.h"
#include "ui/TextLabel.h"

using nlohmann::json;

namespace {
json Pos(const Vector3& p) { return json::array({p.x, p.y, p.z}); }
}  // namespace

json BuildGameState() {
    json s = json::object();
    GameManager* gm = GameManager::Instance.get();
    LevelManager* lm = gm ? gm->levelManager.get() : nullptr;
    // Falls back to a scene search, so coins can be reported before the GameManager has its coin
    // manager, or without a GameManager.
    CurrencyManager* cm = gm && gm->coinManager ? gm->coinManager.get() : FindObjectOfType<CurrencyManager>();

    s["scene"] = SceneManager::activeSceneName();
    // Without a GameManager the saved index is used, or 0 if none was saved.
    s["levelIndex"] = gm ? gm->_levelIndex : Prefs::GetInt(GameManager::KEY_LEVEL_INDEX, 0);
    s["template"] = gm ? gm->levelTemplatePath : std::string();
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
    for (Npc* n : FindObjectsOfType<Npc>())
        npcs.push_back({{"name", n->gameObject()->name},
                        {"type", NpcTypeName(n->npcType)},
                        {"pos", Pos(n->transform()->position())},
                        {"dead", n->dead},
                        {"burned", n->burned},
                        {"captureCount", n->captureCount}});
    s["npcs"] = std::move(npcs);

    json obstacles = json::array();
    // Walks all objects to find components by interface, so dying and inactive ones are filtered
    // out by hand. An object with two obstacle components gives two entries.
    for (auto& go : World::Current().objects()) {
        if (go->IsDestroying() || !go->activeInHierarchy()) continue;
        for (IObstacles* o : go->GetComponents<IObstacles>()) {
            auto* info = dynamic_cast<IObstacleInfo*>(o);
            obstacles.push_back({{"name", go->name},
                                 {"type", info ? ObstacleTypeName(info->obstacleKind()) : "unknown"},
                                 {"pos", Pos(o->GetPosition())},
                                 {"used", info ? info->obstacleUsed() : false}});
        }
    }
    s["obstacles"] = std::move(obstacles);

    json ropes = json::array();
    for (Rope_Winding* r : FindObjectsOfType<Rope_Winding>())
        ropes.push_back({{"name", r->gameObject()->name}, {"pos", Pos(r->transform()->position())}});
    s["ropes"] = std::move(ropes);

    json ui = json::object();
    // Keyed by object name, so of two labels with the same name the later one wins; labels to be
    // told apart need distinct names.
    for (TextLabel* t : FindObjectsOfType<TextLabel>())
        if (t->enabled()) ui[t->gameObject()->name] = t->text();
    s["ui"] = std::move(ui);

    s["prefs"] = Prefs::AllValues();
    return s;
}
