// The capture query: four sweeps of a 0.1 sphere over 100 units towards a point inside
// a closed rope tube of N segments (a 5 m circle, tube radius 0.1, 8 sides), as the
// game does for every NPC when a loop closes. Own: TriangleBvh. Peer: Bullet's
// btBvhTriangleMeshShape through btCollisionWorld::convexSweepTest. Setup checks that
// both give the same answers on these and a set of extra sweeps (misses, grazes,
// starts inside) before anything is timed.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <glm/geometric.hpp>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/physics/TriangleBvh.h"
#include "engine/render/TubeMesh.h"

namespace {

constexpr float kLoopRadius = 5.0f;
constexpr float kTubeRadius = 0.1f;
constexpr float kSphere = 0.1f;
constexpr float kSweep = 100.0f;

struct Sweep {
    glm::vec3 from, dir;
    float length;
};

struct Answer {
    bool hit;
    float distance;
};

struct Scene {
    TubeMesh tube;
    TriangleBvh bvh;
    // Bullet's side. The mesh arrays must outlive the shape.
    std::vector<int> indices;
    std::vector<btScalar> vertices;
    std::unique_ptr<btTriangleIndexVertexArray> mesh;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &config};
    btCollisionObject object;
    btSphereShape sphere{kSphere};

    explicit Scene(int segments) {
        std::vector<glm::vec3> loop;
        for (int k = 0; k < segments; ++k) {
            const float a = 6.28318530718f * static_cast<float>(k) / static_cast<float>(segments);
            loop.push_back({kLoopRadius * std::cos(a), 0.0f, kLoopRadius * std::sin(a)});
        }
        tube = BuildTube(loop, kTubeRadius, 8, true);
        (void)bvh.Build(tube.vertices, tube.indices);
        indices.assign(tube.indices.begin(), tube.indices.end());
        for (const glm::vec3& v : tube.vertices) vertices.insert(vertices.end(), {v.x, v.y, v.z});
        mesh = std::make_unique<btTriangleIndexVertexArray>(
            static_cast<int>(indices.size() / 3), indices.data(), static_cast<int>(3 * sizeof(int)),
            static_cast<int>(tube.vertices.size()), vertices.data(), static_cast<int>(3 * sizeof(btScalar)));
        shape = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
        object.setCollisionShape(shape.get());
        world.addCollisionObject(&object);
    }
    ~Scene() { world.removeCollisionObject(&object); }

    Answer Own(const Sweep& s) const {
        SphereSweepHit hit;
        const bool got = bvh.SweepSphere(s.from, s.dir, kSphere, s.length, &hit);
        return {got, got ? hit.distance : 0.0f};
    }

    Answer Bullet(const Sweep& s) {
        const btVector3 from(s.from.x, s.from.y, s.from.z);
        const glm::vec3 end = s.from + s.dir * s.length;
        const btVector3 to(end.x, end.y, end.z);
        btTransform a, b;
        a.setIdentity();
        b.setIdentity();
        a.setOrigin(from);
        b.setOrigin(to);
        btCollisionWorld::ClosestConvexResultCallback cb(from, to);
        world.convexSweepTest(&sphere, a, b, cb);
        return {cb.hasHit(), cb.hasHit() ? cb.m_closestHitFraction * s.length : 0.0f};
    }
};

// From 100 units out on each axis towards the loop's centre: all four cross the tube.
std::vector<Sweep> CaptureSweeps() {
    std::vector<Sweep> s;
    for (const glm::vec3 dir : {glm::vec3(1, 0, 0), glm::vec3(-1, 0, 0), glm::vec3(0, 0, 1), glm::vec3(0, 0, -1)})
        s.push_back({-dir * kSweep, dir, kSweep});
    return s;
}

std::vector<Sweep> CheckSweeps() {
    std::vector<Sweep> s = CaptureSweeps();
    const glm::vec3 x(1, 0, 0), z(0, 0, 1);
    s.push_back({{8, 0, 100}, -z, kSweep});           // outside the loop: misses
    s.push_back({{-100, 0.25f, 0}, x, kSweep});       // passes over the tube
    s.push_back({{-100, 0.19f, 0}, x, kSweep});       // clips its top
    s.push_back({{-100, 0, 3}, x, 60.0f});            // stops short of it
    s.push_back({{-100, 0, 3}, x, kSweep});           // a chord through the loop
    s.push_back({{0, 0, 0}, glm::normalize(glm::vec3(1, 0, 1)), kSweep});  // from inside outwards
    return s;
}

// Returns an empty string when both agree: same hit or miss, distances within 1 cm
// (Bullet's sweep is iterative and stops a little short).
std::string Compare(Scene& scene) {
    const std::vector<Sweep> sweeps = CheckSweeps();
    for (size_t i = 0; i < sweeps.size(); ++i) {
        const Answer own = scene.Own(sweeps[i]), peer = scene.Bullet(sweeps[i]);
        if (own.hit != peer.hit || (own.hit && std::fabs(own.distance - peer.distance) > 0.01f))
            return "sweep " + std::to_string(i) + ": own " + (own.hit ? std::to_string(own.distance) : "miss") +
                   ", Bullet " + (peer.hit ? std::to_string(peer.distance) : "miss");
    }
    return {};
}

void BM_CaptureQuery_Own(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    const std::string diff = Compare(scene);
    if (!diff.empty()) {
        state.SkipWithError(diff.c_str());
        return;
    }
    const std::vector<Sweep> sweeps = CaptureSweeps();
    for (auto _ : state) {
        int hits = 0;
        for (const Sweep& s : sweeps) hits += scene.Own(s).hit;
        benchmark::DoNotOptimize(hits);
    }
    state.counters["triangles"] = static_cast<double>(scene.bvh.TriangleCount());
}

void BM_CaptureQuery_BulletSweep(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    const std::string diff = Compare(scene);
    if (!diff.empty()) {
        state.SkipWithError(diff.c_str());
        return;
    }
    const std::vector<Sweep> sweeps = CaptureSweeps();
    for (auto _ : state) {
        int hits = 0;
        for (const Sweep& s : sweeps) hits += scene.Bullet(s).hit;
        benchmark::DoNotOptimize(hits);
    }
    state.counters["triangles"] = static_cast<double>(scene.bvh.TriangleCount());
}

}  // namespace

BENCHMARK(BM_CaptureQuery_Own)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaptureQuery_BulletSweep)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);
