#pragma once
// The real gameplay scene with the drawing wired in, driven through touch input mapped
// onto the floor by the main camera, as a player's finger (or an input script) would.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/AppScriptTarget.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "tests/game/GameFixture.h"
#include "engine/ui/EventSystem.h"
#include "game/game/GameManager.h"
#include "game/game/GameSetup.h"
#include "game/core/Game_Events.h"
#include "game/core/LevelRecords.h"
#include "engine/headless/InputScript.h"
#include "game/npc/Npc.h"
#include "game/npc/NpcSpawner.h"
#include "game/npc/NpcTemplates.h"
#include "game/rope/DrawRope.h"
#include "engine/rope/Rope.h"
#include "game/rope/RopeComponents.h"
#include "game/rope/RopeContent.h"
#include "game/rope/Rope_Winding.h"
#include "engine/scene/Camera.h"

inline std::string Placed(const std::string& templ, float x, float z, const std::string& overrides = "") {
    return "{\"template\": \"" + templ + "\", \"position\": [" + std::to_string(x) + ", 0, " + std::to_string(z) +
           "]" + (overrides.empty() ? "" : ", \"overrides\": {" + overrides + "}") + "}";
}

class RopeGameTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        Input::Reset();
        Screen::Set(1080, 1920);
        CompleteTutorial();
    }
    void TearDown() override {
        Input::Reset();
        GameFixture::TearDown();
    }

    // Loads a level made of these NPC and obstacle placements (the record counts what
    // they place) and lets the opening transition clear the screen.
    // intro: real seconds run after the load (the opening transition covers the screen).
    void LoadLevel(const std::vector<std::string>& npcs, const std::vector<std::string>& obstacles = {},
                   int prisonerToCapture = 1, int moves = 3, const std::string& spawner = "", float intro = 1.0f) {
        auto count = [](const std::vector<std::string>& list, const std::string& templ) {
            int n = 0;
            for (const auto& e : list) n += e.find("\"" + templ + "\"") != std::string::npos;
            return n;
        };
        auto join = [](const std::vector<std::string>& list) {
            std::string out;
            for (const auto& e : list) out += (out.empty() ? "" : ", ") + e;
            return out;
        };
        std::string json = "{\"level\": {\"npcBossCount\": " + std::to_string(count(npcs, "Boss")) +
                           ", \"npcPrisonerCount\": " + std::to_string(count(npcs, "Prisoner")) +
                           ", \"npcPoliceCount\": " + std::to_string(count(npcs, "Police")) +
                           ", \"barrelCount\": " + std::to_string(count(obstacles, "Barrel")) +
                           ", \"prisonerToCapture\": " + std::to_string(prisonerToCapture) +
                           ", \"bossToCapture\": 0, \"drawMovesLimit\": " + std::to_string(moves) +
                           ", \"ropeLength\": 20}";
        if (!npcs.empty()) json += ", \"npcs\": [" + join(npcs) + "]";
        if (!obstacles.empty()) json += ", \"obstacles\": [" + join(obstacles) + "]";
        if (!spawner.empty()) json += ", \"spawner\": " + spawner;
        json += "}";
        WriteLevel(0, json);
        GameOptions o;
        o.testLevel = 0;
        RegisterGame(*world, o);
        RegisterNpcTemplates();  // the real characters and hazards, not the level reader's stand-ins
        // The drawing's scene objects, as the gameplay scene adds them.
        world->RegisterScene(kGameplaySceneIndex, {"Gameplay", [o] {
                                 BuildGameplayScene(o);
                                 AddRopeDrawing(FindObjectOfType<DrawRope>());
                             }});
        world->LoadSceneNow(kGameplaySceneIndex);
        Run(intro);
        ASSERT_TRUE(contentErrors.empty()) << contentErrors.front();
        ASSERT_EQ(log.Count({"Rope.json"}), 0) << "the shipped rope tuning did not load: " << log.All();
        ASSERT_NE(dr(), nullptr);
        ASSERT_TRUE(dr()->DrawTrail);
    }

    // Loads a level as shipped in content/Levels.
    void LoadShippedLevel(int n) {
        BuildShippedLevel(n);
        Run(1.0f);
        ASSERT_TRUE(contentErrors.empty()) << contentErrors.front();
        ASSERT_NE(dr(), nullptr);
    }

    // The scene of a shipped level, built and not yet run.
    void BuildShippedLevel(int n) {
        GameOptions o;
        o.testLevel = n;
        RegisterGame(*world, o);
        RegisterNpcTemplates();
        world->RegisterScene(kGameplaySceneIndex, {"Gameplay", [o] {
                                 BuildGameplayScene(o);
                                 AddRopeDrawing(FindObjectOfType<DrawRope>());
                             }});
        world->LoadSceneNow(kGameplaySceneIndex);
    }

    DrawRope* dr() { return gm() ? gm()->drawRope.get() : nullptr; }
    Upgraded_Data* upgrades() { return gm()->skillData->upgradeData.get(); }

    // --- touch input on the floor ---
    Vector2 ScreenOf(float x, float z) {
        Vector3 s = Camera::main()->WorldToScreenPoint({x, 0.1f, z});
        return {s.x, s.y};
    }
    // The floor point the drawing makes of a screen point (its own mapping).
    Vector3 FloorOf(Vector2 screen) {
        Ray ray = Camera::main()->ScreenPointToRay(screen);
        float enter = 0;
        EXPECT_TRUE(dr()->_plane.Raycast(ray, enter));
        return ray.GetPoint(enter);
    }
    bool OverUi(Vector2 s) { return EventSystem::current() && !EventSystem::current()->RaycastAll(s).empty(); }
    void Down(Vector2 s) {
        Input::QueueTouchDown(0, s);
        Frame();
    }
    void Move(Vector2 s) {
        Input::QueueTouchMove(0, s);
        Frame();
    }
    void Up(Vector2 s) {
        Input::QueueTouchUp(0, s);
        Frame();
    }
    void Down(float x, float z) { Down(ScreenOf(x, z)); }
    void Move(float x, float z) { Move(ScreenOf(x, z)); }
    // Press at the first point, one frame per further point, release at the last.
    void Stroke(const std::vector<Vector2>& floor) {
        Down(floor.front().x, floor.front().y);
        for (size_t i = 1; i < floor.size(); ++i) Move(floor[i].x, floor[i].y);
        Up(ScreenOf(floor.back().x, floor.back().y));
    }
    std::vector<Vector2> Line(float x0, float z0, float x1, float z1, int n) {
        std::vector<Vector2> out;
        for (int i = 0; i < n; ++i) {
            float f = n > 1 ? float(i) / float(n - 1) : 0.0f;
            out.push_back({x0 + (x1 - x0) * f, z0 + (z1 - z0) * f});
        }
        return out;
    }

    // Plays an input script in-process for `seconds` of real time, calling `each`
    // after every frame.
    void PlayScript(const std::string& json, float seconds, const std::function<void()>& each = {}) {
        auto parsed = ParseInputScript(json, "test.json");
        ASSERT_TRUE(parsed) << parsed.error;
        ScriptPlayer player(*parsed.script);
        AppScriptTarget target;  // the app's own, as a headless run plays it
        const double t0 = Time::unscaledTime();
        const int frames = static_cast<int>(seconds / kDt + 0.5f);
        for (int i = 0; i < frames; ++i) {
            player.Update(Time::unscaledTime() - t0, target);
            Frame();
            if (each) each();
        }
    }

    // A circle script around the named objects (a JSON list of quoted names).
    void CircleAround(const std::string& names, float radius, float seconds, const std::function<void()>& each = {}) {
        PlayScript("{\"steps\": [{\"at\": 0.05, \"circle\": {\"around\": [" + names + "], \"radius\": " +
                       std::to_string(radius) + "}, \"duration\": 0.8}]}",
                   seconds, each);
    }

    // --- ropes ---
    std::vector<RopeComponents*> Ropes() { return FindObjectsOfType<RopeComponents>(); }
    RopeComponents* TheRope() {
        auto r = Ropes();
        return r.size() == 1 ? r[0] : nullptr;
    }
    Npc* NpcNamed(const std::string& name) {
        GameObject* go = GameObject::Find(name);
        return go ? go->GetComponent<Npc>() : nullptr;
    }
    int Raised(const std::string& name) const { return CountRaises(name); }
    // Index of the first raise of `name`, -1 if none.
    int RaiseIndex(const std::string& name) const {
        for (size_t i = 0; i < raises.size(); ++i)
            if (raises[i].name == name) return static_cast<int>(i);
        return -1;
    }
};
