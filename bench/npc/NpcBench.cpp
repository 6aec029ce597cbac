// Cost of wandering: 100 NPCs walking about a walled arena.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "game/npc/Npc.h"
#include "game/npc/NpcContent.h"
#include "game/npc/NpcTemplates.h"
#include "game/npc/NpcWander.h"
#include "engine/physics/Physics.h"
#include "engine/rope/RopeSystem.h"
#include "engine/services/Log.h"
#include "engine/tween/Tween.h"

namespace {

// Holds a populated world ready for stepping. The world owns the systems and NPCs, so physics and
// walkers are plain pointers that are valid only as long as it lives.
struct Arena {
    std::unique_ptr<World> world;
    PhysicsWorld* physics = nullptr;
    std::vector<NpcWander*> walkers;

    explicit Arena(int count) {
        Log::SetStderrEnabled(false);
        world = std::make_unique<World>();
        world->AddSystem<TweenSystem>();
        physics = world->AddSystem<PhysicsWorld>();
        world->AddSystem<RopeSystem>();
        // A fixed seed gives every run the same random sequence to start from.
        Random::InitState(1);
        RegisterNpcTemplates();
        GameObject* root = GameObject::Create("Arena");
        PlayAreaDesc area;
        area.center = {0, 0};
        area.size = {40, 40};
        BuildPlayArea(root->transform(), area);
        TemplateResult prisoner = Resources::Load("Npcs/Prisoner");
        int side = 10;
        for (int i = 0; i < count; ++i) {
            // Starts the NPCs on a grid ten wide, 3.5 apart: i = 37 is column 7, row 3, so x = 8.5
            // and z = -5.5. Rows grow with count; 100 NPCs end at 15.5, inside the area's edge at
            // 20, but row 11 (i = 110) would start at 22.5, outside it.
            Vector3 at(-16.0f + 3.5f * static_cast<float>(i % side), 0, -16.0f + 3.5f * static_cast<float>(i / side));
            GameObject* go = Instantiate(*prisoner.value, at, Quat::Identity(), root->transform());
            Npc* npc = go->GetComponent<Npc>();
            npc->Init(true);
            walkers.push_back(npc->npcWander.get());
        }
        // Let them spread out and meet the walls before measuring.
        for (int i = 0; i < 100; ++i) world->RunFrame(0.02f);
    }
};

// One physics step: every walker's push, the simulation and the contact callbacks.
void BM_WanderArena_PhysicsStep(benchmark::State& state) {
    Arena arena(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The loop bypasses RunFrame, so it must call each walker's FixedUpdate itself. The pushes
        // go in before the step that uses them, and the callbacks follow it.
        for (NpcWander* w : arena.walkers) w->FixedUpdate();
        arena.physics->FixedStep(0.02f);
        arena.physics->AfterFixedStep();
    }
    state.counters["npcs"] = static_cast<double>(arena.walkers.size());
    state.counters["colliders"] = arena.physics->colliderCount();
}
BENCHMARK(BM_WanderArena_PhysicsStep)->Arg(100)->Unit(benchmark::kMicrosecond);

// A whole frame holding one physics step: also heading routines, animators, tweens.
void BM_WanderArena_Frame(benchmark::State& state) {
    Arena arena(static_cast<int>(state.range(0)));
    for (auto _ : state) arena.world->RunFrame(0.02f);
    state.counters["npcs"] = static_cast<double>(arena.walkers.size());
}
BENCHMARK(BM_WanderArena_Frame)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
