#pragma once
// The gameplay scene with real physics and rope, and the real NPC, obstacle and effect
// templates (not the level reader's stand-ins).
#include <string>
#include <vector>

#include "tests/game/GameFixture.h"
#include "game/npc/Npc.h"
#include "game/npc/NpcFeedback.h"
#include "game/npc/NpcSpawner.h"
#include "game/npc/NpcTemplates.h"
#include "engine/physics/Physics.h"
#include "engine/rope/RopeSystem.h"

struct ShakeCall {
    float strength, duration;
};

struct TimedRaise {
    std::string name, npc;
    double time;  // scaled game time of the raise
};

class NpcFixture : public GameFixture {
protected:
    std::vector<ShakeCall> shakes;
    std::vector<TimedRaise> timedRaises;
    int raiseObserver = 0, shakeObserver = 0;

    void SetUp() override {
        GameFixture::SetUp();
        world->AddSystem<PhysicsWorld>();
        world->AddSystem<RopeSystem>();
        shakeObserver = NpcFeedback::ShakeRequested().Subscribe([this](float s, float d) { shakes.push_back({s, d}); });
        raiseObserver = Game_Events::AddRaiseObserver(
            [this](const GameEventRaise& r) { timedRaises.push_back({r.name, r.npc, Time::time()}); });
    }

    void TearDown() override {
        Game_Events::RemoveRaiseObserver(raiseObserver);
        NpcFeedback::ShakeRequested().Unsubscribe(shakeObserver);
        GameFixture::TearDown();
        // Leave the level reader's own stand-ins to the suites that expect them.
        Resources::Reset();
    }

    // The scene with the real templates; the level is set up in the first frame.
    void LoadNpcScene(GameOptions options = {}) {
        RegisterGame(*world, options);
        RegisterNpcTemplates();
        world->LoadSceneNow(kGameplaySceneIndex);
    }
    void StartLevel(const std::string& levelJson, int n = 0) {
        CompleteTutorial();
        WriteLevel(n, levelJson);
        LoadNpcScene(GameOptions{n});
        Frame();
    }

    NpcSpawner* spawner() { return gm() ? gm()->npcSpawner.get() : nullptr; }
    Npc* NpcNamed(const std::string& name) {
        GameObject* go = GameObject::Find(name);
        return go ? go->GetComponent<Npc>() : nullptr;
    }
    int CountTimed(const std::string& name) const {
        int n = 0;
        for (auto& r : timedRaises) n += r.name == name;
        return n;
    }
};

// A level template: the record, the spawner's fields and the placements (JSON lists).
inline std::string NpcLevel(int prisoners, int police, int bosses, int barrels, int prisonerToCapture,
                            int bossToCapture, int moves, const std::string& spawner, const std::string& npcs,
                            const std::string& obstacles = "") {
    return "{\"level\": {\"npcBossCount\": " + std::to_string(bosses) + ", \"npcPrisonerCount\": " +
           std::to_string(prisoners) + ", \"npcPoliceCount\": " + std::to_string(police) +
           ", \"barrelCount\": " + std::to_string(barrels) + ", \"prisonerToCapture\": " +
           std::to_string(prisonerToCapture) + ", \"bossToCapture\": " + std::to_string(bossToCapture) +
           ", \"drawMovesLimit\": " + std::to_string(moves) + ", \"ropeLength\": 20}" +
           (spawner.empty() ? "" : ", \"spawner\": " + spawner) + ", \"npcs\": [" + npcs + "]" +
           (obstacles.empty() ? "" : ", \"obstacles\": [" + obstacles + "]") + "}";
}

inline std::string Place(const std::string& templateName, float x, float z, const std::string& overrides = "") {
    return "{\"template\": \"" + templateName + "\", \"position\": [" + std::to_string(x) + ", 0, " +
           std::to_string(z) + "]" + (overrides.empty() ? "" : ", \"overrides\": " + overrides) + "}";
}
