/*
 * Times the physics engine on its own, without game templates or content. One benchmark steps a
 * crowd of moving capsules, another sweeps spheres against a rope-shaped mesh collider, and the
 * last measures loading such a mesh into its collider. Each builds its World and PhysicsWorld
 * first, then the objects, and keeps this setup outside the timed loop. The crowd is seeded and
 * settled before measuring, so runs begin from a comparable state.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"
#include "engine/render/Mesh.h"

namespace {

// Adds a box collider and no Rigidbody, so it serves as fixed scenery. Size is the full extent,
// and pos is the centre of the box.
void Wall(const Vector3& pos, const Vector3& size) {
    GameObject* go = GameObject::Create("wall");
    go->transform()->SetPosition(pos);
    go->AddComponent<BoxCollider>()->SetSize(size);
}

// One physics step of 100 characters wandering in a walled 20 m arena: upright capsules
// (rotation frozen) steered by setting their velocity, as the game's NPCs are.
void BM_PhysicsStep_100Npcs(benchmark::State& state) {
    World world;
    auto* physics = world.AddSystem<PhysicsWorld>();
    // The floor's top is at -0.5 + 0.5 = 0, the height the characters start at. The walls are 1
    // thick and centred 10.5 out, which puts their inner faces at 10.
    Wall({0, -0.5f, 0}, {22, 1, 22});
    Wall({10.5f, 1, 0}, {1, 2, 22});
    Wall({-10.5f, 1, 0}, {1, 2, 22});
    Wall({0, 1, 10.5f}, {22, 2, 1});
    Wall({0, 1, -10.5f}, {22, 2, 1});
    Random::InitState(42);
    struct Npc {
        Rigidbody* rb;
        float heading;
    };
    std::vector<Npc> npcs;
    for (int i = 0; i < 100; ++i) {
        GameObject* go = GameObject::Create("npc");
        // A 10 x 10 grid from -9 to 7.2 in steps of 1.8. Capsules 0.7 wide therefore start 1.1
        // apart, with no overlap to push them away.
        go->transform()->SetPosition({-9.0f + 1.8f * float(i % 10), 0.0f, -9.0f + 1.8f * float(i / 10)});
        auto* rb = go->AddComponent<Rigidbody>();
        rb->SetConstraints(RigidbodyConstraints::FreezeRotation);
        auto* cap = go->AddComponent<CapsuleCollider>();
        cap->SetRadius(0.35f);
        cap->SetHeight(1.8f);
        // Half the height, so the capsule's lower end is at the object's origin, on the floor.
        cap->SetCenter({0, 0.9f, 0});
        npcs.push_back({rb, Random::Range(0.0f, 360.0f)});
    }
    auto steer = [&] {
        for (Npc& n : npcs) {
            // Each step turns the heading by up to 10 degrees either way, so paths curve instead
            // of jumping about.
            n.heading += Random::Range(-10.0f, 10.0f);
            const float a = n.heading * Mathf::Deg2Rad;
            const Vector3 v = n.rb->velocity();
            // Keeps the vertical speed the simulation gave, since overwriting it would cancel
            // gravity. Heading 0 walks along +z and 90 along +x, at 1.5 units per second.
            n.rb->SetVelocity({std::sin(a) * 1.5f, v.y, std::cos(a) * 1.5f});
        }
    };
    for (int i = 0; i < 50; ++i) {  // settle onto the floor first
        steer();
        physics->FixedStep(0.02f);
        physics->AfterFixedStep();
    }
    for (auto _ : state) {
        steer();
        physics->FixedStep(0.02f);
        physics->AfterFixedStep();
    }
    state.counters["bodies"] = physics->bodyCount();
}
BENCHMARK(BM_PhysicsStep_100Npcs)->Unit(benchmark::kMicrosecond);

// The capture test through the query facade: four sphere sweeps against a 500-segment
// closed tube held by a MeshCollider (broadphase, filtering and sorting included).
void BM_SphereCastAll_TubeFourSweeps(benchmark::State& state) {
    World world;
    world.AddSystem<PhysicsWorld>();
    std::vector<Vector3> pts;
    for (int i = 0; i < 500; ++i) {
        const float a = 2.0f * Mathf::PI * float(i) / 500.0f;
        pts.push_back({3.0f * std::sin(a), 0.5f, 3.0f * std::cos(a)});
    }
    MeshGen::TubeDesc desc;
    desc.radius = 0.05f;
    desc.closed = true;
    GameObject* go = GameObject::Create("rope");
    // A refused mesh would leave the sweeps with nothing to hit, and the timing would look good
    // for the wrong reason.
    if (!go->AddComponent<MeshCollider>()->SetMesh(MeshGen::Tube(pts, desc))) {
        state.SkipWithError("tube mesh refused");
        return;
    }
    const Vector3 dirs[] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
    int hits = 0;
    for (auto _ : state) {
        // Starts inside the ring of radius 3 but off its centre, so the four distances differ. A
        // length of 10 reaches the tube in every direction.
        for (const Vector3& d : dirs) hits += int(Physics::SphereCastAll({0.7f, 0.5f, -0.4f}, 0.3f, d, 10.0f).size());
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_SphereCastAll_TubeFourSweeps)->Unit(benchmark::kMicrosecond);

// Copying the 500-segment tube into a static MeshCollider (solver mesh + query tree).
void BM_MeshColliderSetMesh_Tube500(benchmark::State& state) {
    World world;
    world.AddSystem<PhysicsWorld>();
    std::vector<Vector3> pts;
    for (int i = 0; i < 500; ++i) {
        const float a = 2.0f * Mathf::PI * float(i) / 500.0f;
        pts.push_back({3.0f * std::sin(a), 0.5f, 3.0f * std::cos(a)});
    }
    MeshGen::TubeDesc desc;
    desc.radius = 0.05f;
    desc.closed = true;
    // Built once, ahead of the loop, so that only the copy into the collider is timed.
    const Mesh tube = MeshGen::Tube(pts, desc);
    auto* mc = GameObject::Create("rope")->AddComponent<MeshCollider>();
    for (auto _ : state) benchmark::DoNotOptimize(mc->SetMesh(tube));
    state.counters["triangles"] = double(mc->triangleCount());
}
BENCHMARK(BM_MeshColliderSetMesh_Tube500)->Unit(benchmark::kMicrosecond);

}  // namespace
