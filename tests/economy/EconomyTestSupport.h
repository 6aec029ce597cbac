#pragma once
// Shared by the economy tests: the real scene with a level of one prisoner, and edits of
// the shipped economy values written to the scratch content folder.
#include <nlohmann/json.hpp>

#include <functional>
#include <string>

#include "engine/core/GameObject.h"
#include "game/economy/CurrencyManager.h"
#include "game/economy/Move2DObjectToUI.h"
#include "game/economy/UpgradeShop.h"
#include "tests/game/GameFixture.h"

class EconomyFixture : public GameFixture {
protected:
    // Writes Economy.json into the scratch content folder with edits on the shipped one.
    void EditEconomy(const std::function<void(nlohmann::json&)>& edit) {
        nlohmann::json j = nlohmann::json::parse(ReadFile(ROUNDUP_SOURCE_DIR "/content/Economy.json"));
        edit(j);
        WriteFile(ContentDir() + "/Economy.json", j.dump(2));
    }
    // Every coin flies the same fixed time: all coins of a call land in one frame.
    void FixedFlights(float burst, float move) {
        EditEconomy([&](nlohmann::json& j) {
            j["coin2D"]["_burstSpeedMin"] = j["coin2D"]["_burstSpeedMax"] = burst;
            j["coin2D"]["_moveSpeedMin"] = j["coin2D"]["_moveSpeedMax"] = move;
        });
    }
    void StartLevel(int moves = 3) {
        CompleteTutorial();
        WriteLevel(0, LevelJson(1, 1, moves, 0, 0, Prisoners(1)));
        LoadAndStart();
    }
    CurrencyManager* coins() { return gm() && gm()->coinManager ? gm()->coinManager.get() : nullptr; }
    UpgradeShop* shop() { return gm() && gm()->upgradeManager ? gm()->upgradeManager.get() : nullptr; }
    int FlyingCoins() {
        int n = 0;
        for (auto* m : FindObjectsOfType<Korvane::Move2DObjectToUI>()) n += m->gameObject()->activeInHierarchy();
        return n;
    }
    // Reopens the preference file as a fresh launch would, with a new world.
    void Relaunch() {
        world.reset();
        Prefs::SetStore(nullptr);
        prefs.reset();
        prefs = PrefStore::OpenFile(dir.File("prefs.json"));
        Prefs::SetStore(prefs.get());
        NewWorld();
    }
};
