// What one rope costs the game per frame, through the components: the fixed step of
// the rope system (attachments, collider gathering, solver), the tube rebuild, a whole
// frame of both, and generating a blueprint from a drawing of growing length (the cap
// keeps the rope, and so the per-frame figures, bounded however long the drawing).
// Scene: a closed drawn loop at the game's thickness (0.3) and resolution (1), its two
// ends pinned to anchors, a ground box and five standing capsules inside the loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Mesh.h"
#include "engine/rope/Rope.h"
#include "engine/rope/RopeBlueprint.h"
#include "engine/rope/RopeSystem.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// A drawn loop whose particle count comes out near `particles` (thickness 0.3 at
// resolution 1 puts one particle every 0.6 m), with the default cap raised if needed.
std::shared_ptr<RopeBlueprint> Loop(int particles, int drawnPoints) {
    auto bp = RopeBlueprint::Create();
    bp->maxParticles = std::max(particles, RopeBlueprint::kDefaultMaxParticles);
    const float radius = 0.6f * static_cast<float>(particles) / (2.0f * kPi);
    for (int k = 0; k < drawnPoints; ++k) {
        const float a = 2.0f * kPi * static_cast<float>(k) / static_cast<float>(drawnPoints) * 0.97f;
        bp->path.AddControlPoint({radius * std::cos(a), 0.5f, radius * std::sin(a)}, {}, {}, {0, 1, 0}, 0.1f, 0.1f,
                                 0.3f, RopeFilter::Default, Color::White(), "p" + std::to_string(k));
    }
    bp->path.FlushEvents();
    bp->GenerateNow();
    return bp;
}

struct Scene {
    World world;
    RopeSystem* system;
    Rope* rope;
    RopeExtrudedRenderer* renderer;

    explicit Scene(int particles) {
        system = world.AddSystem<RopeSystem>();
        GameObject* ground = GameObject::Create("Ground");
        ground->transform()->SetPosition({0, -1, 0});
        auto* box = ground->AddComponent<RopeCollider>();
        box->shape = RopeColliderType::Box;
        box->size = {500, 2, 500};
        for (int i = 0; i < 5; ++i) {
            GameObject* npc = GameObject::Create("Npc");
            npc->transform()->SetPosition({1.2f * static_cast<float>(i - 2), 1, 0.5f * static_cast<float>(i % 2)});
            npc->AddComponent<RopeCollider>()->radius = 0.4f;
        }
        auto bp = Loop(particles, std::max(3, particles / 2));
        GameObject* root = GameObject::Create("Rope");
        rope = root->AddComponent<Rope>();
        renderer = root->AddComponent<RopeExtrudedRenderer>();
        const auto& groups = bp->particleGroups();
        for (int end = 0; end < 2; ++end) {
            GameObject* anchor = GameObject::Create(end == 0 ? "Anchor 1" : "Anchor 2", root->transform());
            const RopeBlueprintGroup& g = end == 0 ? groups.front() : groups.back();
            anchor->transform()->SetPosition(bp->positions()[static_cast<size_t>(g.first)]);
            auto* att = root->AddComponent<RopeParticleAttachment>();
            att->SetTarget(anchor->transform());
            att->SetParticleGroup(g);
        }
        if (!rope->SetBlueprint(bp->Instantiate())) std::abort();
        rope->SetMass(1.0f);
        rope->SetStretchingScale(0.8f);
        for (int f = 0; f < 60; ++f) world.RunFrame(1.0f / 60.0f);
    }
};

void BM_RopeSystemFixedStep(benchmark::State& state) {
    Scene s(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        s.system->FixedStep(0.02f);
        benchmark::ClobberMemory();
    }
    state.counters["particles"] = s.rope->particleCount();
    state.counters["ns_per_particle"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * s.rope->particleCount(),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RopeSystemFixedStep)->Arg(64)->Arg(256)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_RopeTubeRebuild(benchmark::State& state) {
    Scene s(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        s.renderer->Rebuild();
        benchmark::DoNotOptimize(s.renderer->GetMesh()->positions.data());
    }
    state.counters["particles"] = s.rope->particleCount();
    state.counters["vertices"] = static_cast<double>(s.renderer->GetMesh()->VertexCount());
}
BENCHMARK(BM_RopeTubeRebuild)->Arg(64)->Arg(256)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A whole 1/60 s frame of the world holding that rope (null renderer: no drawing).
void BM_RopeWholeFrame(benchmark::State& state) {
    Scene s(static_cast<int>(state.range(0)));
    for (auto _ : state) s.world.RunFrame(1.0f / 60.0f);
    state.counters["particles"] = s.rope->particleCount();
}
BENCHMARK(BM_RopeWholeFrame)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

// Generation of a drawing of N points, always spread over 60 m: the rope stays at
// about 100 particles, or at the cap once the points outnumber it.
void BM_BlueprintGenerate(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto bp = RopeBlueprint::Create();
    for (int k = 0; k < n; ++k) {
        const float a = 2.0f * kPi * static_cast<float>(k) / static_cast<float>(n);
        bp->path.AddControlPoint({9.5f * std::cos(a), 0.5f, 9.5f * std::sin(a)}, {}, {}, {0, 1, 0}, 0.1f, 0.1f, 0.3f,
                                 RopeFilter::Default, Color::White(), "p" + std::to_string(k));
    }
    for (auto _ : state) {
        bp->GenerateNow();
        benchmark::DoNotOptimize(bp->positions().data());
    }
    state.counters["particles"] = bp->particleCount();
    state.counters["groups"] = static_cast<double>(bp->particleGroups().size());
}
BENCHMARK(BM_BlueprintGenerate)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
