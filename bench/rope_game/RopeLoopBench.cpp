// One closed loop's two inside tests (the list fill, then the fresh any-inside test) as
// the rope loop runs them: 50 NPCs and 10 barrels from the game's own templates, half
// of each inside, against the mesh collider of a 200-point rope tube. Setup checks the
// answers before anything is timed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "game/game/GameManager.h"
#include "game/npc/IObstacles.h"
#include "game/npc/Npc.h"
#include "game/npc/NpcSpawner.h"
#include "game/npc/NpcTemplates.h"
#include "game/npc/Npc_Capturable.h"
#include "engine/physics/Physics.h"
#include "engine/rope/Rope.h"
#include "engine/rope/RopeBlueprint.h"
#include "game/rope/RopeComponents.h"
#include "game/rope/RopeContent.h"
#include "engine/rope/RopeSystem.h"
#include "game/rope/Rope_Winding.h"

namespace {
// Single precision is enough here: it only spreads objects and rope points round circles, and the
// nearest object keeps well off the rope.
constexpr float kPi = 3.14159265f;
constexpr float kLoopRadius = 6.0f;
// Both object counts are even, so alternating inside and outside gives an exact half: 25 NPCs and
// 5 barrels.
constexpr int kRopePoints = 200, kNpcs = 50, kObstacles = 10;

// The constructor does all the work and reports failure through error. A non-empty error means the
// scene must not be timed, and winding may still be null because it is set only after the rope
// accepts its blueprint.
struct LoopScene {
    World world;
    Rope_Winding* winding = nullptr;
    int particles = 0, triangles = 0;
    std::string error;

    // Systems and templates come first because the objects and loads below depend on them. No
    // frame is run here, so whatever a frame would normally bring up to date is called by hand
    // further down.
    LoopScene() {
        world.AddSystem<PhysicsWorld>();
        world.AddSystem<RopeSystem>();
        RegisterNpcTemplates();
        RegisterRopeTemplates(RopeTuning{});

        auto* gm = GameObject::Create("Game Manager")->AddComponent<GameManager>();
        auto* spawner = GameObject::Create("Level")->AddComponent<NpcSpawner>();
        gm->npcSpawner = spawner;

        // Half inside the loop, half outside, spread round the arena.
        auto place = [](int i, int n) {
            // Even indices get radii from 0.5 to below 4.5, odd ones 7.5 to 11.5, against a loop
            // radius of 6. With n = 50, index 0 sits at 0.5, index 48 at 4.34 and index 5 at 7.5.
            const float a = 2 * kPi * float(i) / float(n);
            const float r = (i % 2 == 0) ? 0.5f + 4.0f * float(i) / float(n) : kLoopRadius + 1.5f + float(i % 5);
            return Vector3(r * std::cos(a), 0, r * std::sin(a));
        };
        TemplateResult prisoner = Resources::Load("Npcs/Prisoner"), barrel = Resources::Load("Obstacles/Barrel");
        // Checked before the instantiation loops, which dereference both values.
        if (!prisoner || !barrel) {
            error = "NPC templates missing: " + prisoner.error + " " + barrel.error;
            return;
        }
        // List order matters: index 0 lands inside the loop, and the check at the end expects it
        // at the front of the captured list.
        for (int i = 0; i < kNpcs; ++i) {
            GameObject* go = Instantiate(*prisoner.value, place(i, kNpcs), Quaternion(1, 0, 0, 0), spawner->transform());
            Npc* npc = go->GetComponent<Npc>();
            // 0.5 is also the height of the rope's control points, while the NPC itself is placed
            // at height 0.
            if (npc && npc->capturable) npc->capturable->raycastYOff = 0.5f;
            spawner->npcList.emplace_back(npc);
        }
        // Scaling by 0.9 keeps each barrel on its own side of the loop: the nearest outside one
        // moves from 7.5 to 6.75, still beyond 6.
        for (int i = 0; i < kObstacles; ++i) {
            GameObject* go =
                Instantiate(*barrel.value, place(i, kObstacles) * 0.9f, Quaternion(1, 0, 0, 0), spawner->transform());
            IObstacles* o = nullptr;
            // The barrel's obstacle component is found through its interface, not its concrete
            // type; the first component that casts to it ends the search.
            for (auto& c : go->components())
                if ((o = dynamic_cast<IObstacles*>(c.get()))) break;
            for (Npc_Capturable* c : go->GetComponentsInChildren<Npc_Capturable>(true)) c->raycastYOff = 0.5f;
            spawner->ObstacleList.emplace_back(o);
        }

        GameObject* root = Instantiate(*Resources::Load(kRopeTemplate).value);
        auto* comp = root->GetComponent<RopeComponents>();
        auto bp = RopeBlueprint::Create();
        // The last point stops one step short of a full turn, so the first point is not repeated.
        // 200 points on a circumference of about 37.7 lie roughly 0.19 apart.
        for (int i = 0; i < kRopePoints; ++i) {
            const float a = 2 * kPi * float(i) / float(kRopePoints);
            bp->path.AddControlPoint({kLoopRadius * std::cos(a), 0.5f, kLoopRadius * std::sin(a)}, {}, {}, {0, 1, 0},
                                     0.1f, 0.1f, 0.3f, RopeFilter::Default, Color::White(), "p" + std::to_string(i));
        }
        bp->path.FlushEvents();
        bp->GenerateNow();
        // The rope gets an instance of the blueprint; if it refuses, winding stays null and error
        // makes the benchmark skip.
        if (!comp->Rope->SetBlueprint(bp->Instantiate())) {
            error = "rope refused the blueprint";
            return;
        }
        // The tube mesh has to exist before the collider is generated below, and no frame runs
        // here to build it.
        comp->Rope->GetComponent<RopeExtrudedRenderer>()->Rebuild();
        winding = comp->ropeWinding.get();
        winding->GenerateCollider(false);
        particles = comp->Rope->particleCount();
        triangles = static_cast<int>(winding->ropeCollider->triangleCount());
        // Objects were placed without a physics step, so their transforms are pushed to physics
        // before the first query.
        Physics::SyncTransforms();

        // The same call that is timed later. Its result must be 25 NPCs and 5 barrels; the checks
        // form an else-if chain, so only the first mismatch is reported.
        winding->CheckNpcInsideRope();
        const size_t npcsIn = winding->capturedNpcList.size(), obstaclesIn = winding->capturedObstacle.size();
        if (npcsIn != kNpcs / 2 || obstaclesIn != kObstacles / 2)
            error = "inside test found " + std::to_string(npcsIn) + " NPCs and " + std::to_string(obstaclesIn) +
                    " barrels, expected " + std::to_string(kNpcs / 2) + " and " + std::to_string(kObstacles / 2);
        else if (winding->capturedNpcList.front() != spawner->npcList.front())
            error = "the first NPC should be inside";
        else if (!winding->IsAnyNpcsInsideRope())
            error = "any-inside test found nothing";
    }
};

// Building the scene happens outside the timed loop, so only the two inside tests are measured.
void BM_LoopInsideTests_50Npcs10Obstacles_Rope200(benchmark::State& state) {
    LoopScene scene;
    if (!scene.error.empty()) {
        state.SkipWithError(scene.error.c_str());
        return;
    }
    // The scene does not change between iterations, so each one repeats the same queries.
    for (auto _ : state) {
        scene.winding->CheckNpcInsideRope();
        benchmark::DoNotOptimize(scene.winding->IsAnyNpcsInsideRope());
        benchmark::DoNotOptimize(scene.winding->capturedNpcList.data());
    }
    // The sweep counter comes to 4 * (50 + 10 + 1) = 244 per iteration, reported as a rate per
    // second.
    state.counters["particles"] = scene.particles;
    state.counters["triangles"] = scene.triangles;
    // Four sweeps per object of the list fill; the any-inside test stops at the first
    // NPC, which is inside.
    state.counters["sweeps"] = benchmark::Counter(double(state.iterations()) * 4 * (kNpcs + kObstacles + 1),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoopInsideTests_50Npcs10Obstacles_Rope200)->Unit(benchmark::kMicrosecond);
}  // namespace
