// One 1/60 s rope step, the engine's solver against two peers, same scene for all:
// a 10 m rope of N particles drawn straight and level, both ends pinned where drawn,
// gravity on, no damping. Each runs 10 substeps of one constraint iteration per step.
// Before timing, each rope hangs for 10 s (600 steps); stretch_pct is its length over
// its rest length then, minus one, in percent (a level rope can only sag by
// stretching, so this is the solver's stiffness). The timed loop keeps stepping it.
// ns_per_particle_iter = CPU time of a step / (N * 10).
#include <BulletSoftBody/btDefaultSoftBodySolver.h>
#include <BulletSoftBody/btSoftBodyHelpers.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <benchmark/benchmark.h>
#include <box2d/b2_draw.h>
#include <box2d/b2_rope.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

#include "engine/rope/RopeSolver.h"

namespace {

constexpr float kLength = 10.0f;
constexpr float kDt = 1.0f / 60.0f;
constexpr int kSubsteps = 10;
constexpr int kSettleSteps = 600;
constexpr float kMass = 0.1f;  // per particle
constexpr float kGravity = -9.81f;

// Thread CPU time of the timed loop, so the counter prints as plain nanoseconds and a
// busy machine preempting the benchmark does not count against any solver.
double ThreadNs() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

template <class StepFn>
void Run(benchmark::State& state, int n, double stretch, StepFn step) {
    const double start = ThreadNs();
    for (auto _ : state) {
        step();
        benchmark::ClobberMemory();
    }
    const double ns = ThreadNs() - start;
    state.counters["ns_per_particle_iter"] = ns / (static_cast<double>(state.iterations()) * n * kSubsteps);
    state.counters["stretch_pct"] = stretch * 100.0;
}

// --- own solver -------------------------------------------------------------------

void BM_RopeStep_Own(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    RopeSolverDesc desc;
    desc.substeps = kSubsteps;
    desc.gravity = {0.0f, kGravity, 0.0f};
    desc.maxParticles = n;
    desc.sleepThreshold = 0.0f;  // the peers have none; it would only settle the rope sooner
    RopeSolver rope(desc);
    std::vector<glm::vec3> pos(n);
    for (int i = 0; i < n; ++i) pos[i] = {kLength * i / (n - 1), 0.0f, 0.0f};
    const std::vector<float> radii(n, 0.05f), masses(n, kMass);
    if (!rope.SetParticles(pos, radii, masses)) {
        state.SkipWithError("SetParticles failed");
        return;
    }
    rope.SetPin(0, pos[0]);
    rope.SetPin(n - 1, pos[n - 1]);
    for (int s = 0; s < kSettleSteps; ++s) rope.Step(kDt);
    const double stretch = rope.Length() / rope.RestLength() - 1.0;
    if (!std::isfinite(stretch)) {
        state.SkipWithError("rope blew up");
        return;
    }
    Run(state, n, stretch, [&] { rope.Step(kDt); });
}

// --- Box2D 2.4 rope ----------------------------------------------------------------
// b2Rope::Step(dt, iterations, position) runs one step of `iterations` constraint
// iterations; 10 calls of Step(dt / 10, 1) are its 10 substeps of one iteration.
// Particles with mass 0 follow their bind position: the pinned ends. Box2D is 2D, so
// the rope hangs in its x/y plane. It always runs one of its bending models; with
// stiffness 0 none changes the result, and the PBD triangle model is the cheapest of
// them (about half the cost of the default angle model), so that is the one timed.

// The rope's particles are private; its debug draw hands them out as segments.
class SegmentLength final : public b2Draw {
public:
    double length = 0.0;
    bool finite = true;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color&) override {
        length += std::hypot(double(p2.x) - p1.x, double(p2.y) - p1.y);
        finite = finite && std::isfinite(p1.x) && std::isfinite(p1.y) && std::isfinite(p2.x) && std::isfinite(p2.y);
    }
    void DrawPolygon(const b2Vec2*, int32, const b2Color&) override {}
    void DrawSolidPolygon(const b2Vec2*, int32, const b2Color&) override {}
    void DrawCircle(const b2Vec2&, float, const b2Color&) override {}
    void DrawSolidCircle(const b2Vec2&, float, const b2Vec2&, const b2Color&) override {}
    void DrawTransform(const b2Transform&) override {}
    void DrawPoint(const b2Vec2&, float, const b2Color&) override {}
};

void BM_RopeStep_Box2D(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<b2Vec2> verts(n);
    std::vector<float> masses(n, kMass);
    for (int i = 0; i < n; ++i) verts[i].Set(kLength * i / (n - 1), 0.0f);
    masses[0] = masses[n - 1] = 0.0f;
    b2RopeDef def;
    def.position.SetZero();
    def.vertices = verts.data();
    def.count = n;
    def.masses = masses.data();
    def.gravity.Set(0.0f, kGravity);
    def.tuning.stretchingModel = b2_pbdStretchingModel;
    def.tuning.stretchStiffness = 1.0f;
    def.tuning.bendingModel = b2_pbdTriangleBendingModel;
    def.tuning.bendStiffness = 0.0f;
    def.tuning.damping = 0.0f;
    b2Rope rope;
    rope.Create(def);
    const b2Vec2 origin(0.0f, 0.0f);
    auto step = [&] {
        for (int s = 0; s < kSubsteps; ++s) rope.Step(kDt / kSubsteps, 1, origin);
    };
    for (int s = 0; s < kSettleSteps; ++s) step();
    SegmentLength measure;
    rope.Draw(&measure);
    if (!measure.finite) {
        state.SkipWithError("rope blew up");
        return;
    }
    const double stretch = measure.length / kLength - 1.0;
    Run(state, n, stretch, step);
}

// --- Bullet soft-body rope -----------------------------------------------------------
// CreateRope makes res + 2 nodes joined by links; fixeds 1|2 pins both ends. One
// position iteration per step (piterations = 1, no velocity, drift or cluster passes),
// and 10 calls of stepSimulation(dt / 10, 0): maxSubSteps 0 runs exactly one internal
// step of the given length.

struct BulletRope {
    btSoftBodyRigidBodyCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btSoftRigidDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btSoftBody* body = nullptr;

    explicit BulletRope(int n) {
        world.setGravity(btVector3(0, kGravity, 0));
        btSoftBodyWorldInfo& info = world.getWorldInfo();
        info.m_gravity = btVector3(0, kGravity, 0);
        info.m_broadphase = &broadphase;
        info.m_dispatcher = &dispatcher;
        info.m_sparsesdf.Initialize();
        body = btSoftBodyHelpers::CreateRope(info, btVector3(0, 0, 0), btVector3(kLength, 0, 0), n - 2, 1 | 2);
        for (int i = 1; i + 1 < n; ++i) body->setMass(i, kMass);
        body->m_cfg.piterations = 1;
        body->m_cfg.viterations = 0;
        body->m_cfg.diterations = 0;
        body->m_cfg.citerations = 0;
        body->m_cfg.kDP = 0;
        world.addSoftBody(body);
    }
    ~BulletRope() {
        world.removeSoftBody(body);
        delete body;
    }
    void Step() {
        for (int s = 0; s < kSubsteps; ++s) world.stepSimulation(kDt / kSubsteps, 0);
    }
    double Length(bool& finite) const {
        double len = 0.0;
        finite = true;
        for (int i = 0; i + 1 < body->m_nodes.size(); ++i) {
            const btVector3 d = body->m_nodes[i + 1].m_x - body->m_nodes[i].m_x;
            len += d.length();
            finite = finite && std::isfinite(d.x()) && std::isfinite(d.y()) && std::isfinite(d.z());
        }
        return len;
    }
};

void BM_RopeStep_BulletSoft(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto rope = std::make_unique<BulletRope>(n);
    if (rope->body->m_nodes.size() != n) {
        state.SkipWithError("unexpected node count");
        return;
    }
    for (int s = 0; s < kSettleSteps; ++s) rope->Step();
    bool finite = true;
    const double stretch = rope->Length(finite) / kLength - 1.0;
    if (!finite) {
        state.SkipWithError("rope blew up");
        return;
    }
    Run(state, n, stretch, [&] { rope->Step(); });
}

}  // namespace

BENCHMARK(BM_RopeStep_Own)->Arg(100)->Arg(500)->Arg(2000);
BENCHMARK(BM_RopeStep_Box2D)->Arg(100)->Arg(500)->Arg(2000);
BENCHMARK(BM_RopeStep_BulletSoft)->Arg(100)->Arg(500)->Arg(2000);
