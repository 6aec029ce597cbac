// The rope components on the real solver, stepped by the real frame loop: the game's
// loop contraction round a standing character, generation as a routine, attachments
// (static and two-way through real physics), collider shapes and switches, the tube
// mesh and repeatable runs.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"
#include "engine/render/Mesh.h"
#include "engine/rope/Rope.h"
#include "engine/rope/RopeBlueprint.h"
#include "engine/rope/RopeSystem.h"
#include "engine/scene/Renderers.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kPi = 3.14159265358979f;

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

float DistanceToSegment(const Vector3& p, const Vector3& a, const Vector3& b) {
    const Vector3 ab = b - a;
    const float t = std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
    return glm::length(p - (a + ab * t));
}

// Adds points the way the game does: named p0.., zero tangents, normal up.
std::shared_ptr<RopeBlueprint> MakeBlueprint(const std::vector<Vector3>& points, float thickness, float mass = 0.1f) {
    auto bp = RopeBlueprint::Create();
    bp->path.Clear();
    bp->resolution = 1.0f;
    bp->pooledParticles = 500;
    for (size_t i = 0; i < points.size(); ++i)
        bp->path.AddControlPoint(points[i], {}, {}, {0, 1, 0}, mass, 0.1f, thickness, RopeFilter::Default,
                                 Color::White(), "p" + std::to_string(i));
    bp->path.FlushEvents();
    return bp;
}

uint64_t HashPositions(const std::vector<Vector3>& ps) {
    uint64_t h = 1469598103934665603ull;
    for (const Vector3& p : ps) {
        unsigned char bytes[sizeof(float) * 3];
        std::memcpy(bytes, &p.x, sizeof(float));
        std::memcpy(bytes + 4, &p.y, sizeof(float));
        std::memcpy(bytes + 8, &p.z, sizeof(float));
        for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
    }
    return h;
}

struct RopeWorld {
    World world;
    RopeSystem* system = nullptr;
    RopeWorld() { system = world.AddSystem<RopeSystem>(); }
    void Frames(int n, float dt = kFrame) {
        for (int i = 0; i < n; ++i) world.RunFrame(dt);
    }
};

// Starts a blueprint's generation as a routine of a component, as the game's drawing does.
class Generator : public Component {
public:
    bool done = false;
    Routine Run(std::shared_ptr<RopeBlueprint> bp) {
        co_await bp->Generate();
        done = true;
    }
};

// The game's catch: a loop drawn on the ground round a standing character; its two ends
// are carried by two anchors to one point beside the character while the rope shrinks.
struct LoopScene : RopeWorld {
    static constexpr int kPoints = 40;
    static constexpr float kLoopRadius = 2.5f, kHeight = 0.5f, kThickness = 0.3f;
    static constexpr float kCapRadius = 0.5f, kTargetDistance = 1.5f;
    const Vector3 capA{0.0f, 0.5f, 0.0f}, capB{0.0f, 1.5f, 0.0f};  // capsule segment (height 2, on the ground)

    Rope* rope = nullptr;
    RopeCollider* capsule = nullptr;
    GameObject *anchor1 = nullptr, *anchor2 = nullptr;
    std::shared_ptr<RopeBlueprint> blueprint;
    Vector3 start1{0.0f}, start2{0.0f}, target{kTargetDistance, kHeight, 0.0f};

    explicit LoopScene(bool capsuleEnabled) {
        GameObject* ground = GameObject::Create("Ground");
        ground->transform()->SetPosition({0, -1, 0});
        auto* box = ground->AddComponent<RopeCollider>();
        box->shape = RopeColliderType::Box;
        box->size = {40, 2, 40};

        GameObject* npc = GameObject::Create("Npc");
        npc->transform()->SetPosition({0, 1, 0});
        capsule = npc->AddComponent<RopeCollider>();
        capsule->radius = kCapRadius;
        capsule->height = 2.0f;
        capsule->SetEnabled(capsuleEnabled);

        std::vector<Vector3> drawn;
        for (int k = 0; k < kPoints; ++k) {
            const float a = 2.0f * kPi * static_cast<float>(k) / kPoints;
            drawn.push_back({kLoopRadius * std::cos(a), kHeight, kLoopRadius * std::sin(a)});
        }
        blueprint = MakeBlueprint(drawn, kThickness);
        blueprint->GenerateNow();

        GameObject* root = GameObject::Create("Rope");
        rope = root->AddComponent<Rope>();
        rope->solver.damping = 1.0f;
        auto* first = root->AddComponent<RopeParticleAttachment>();
        auto* last = root->AddComponent<RopeParticleAttachment>();
        anchor1 = GameObject::Create("Anchor 1", root->transform());
        anchor2 = GameObject::Create("Anchor 2", root->transform());
        start1 = drawn.front();
        start2 = drawn.back();
        anchor1->transform()->SetPosition(start1);
        anchor2->transform()->SetPosition(start2);
        first->SetTarget(anchor1->transform());
        first->SetParticleGroup(blueprint->particleGroups().front());
        last->SetTarget(anchor2->transform());
        last->SetParticleGroup(blueprint->particleGroups().back());
        EXPECT_TRUE(rope->SetBlueprint(blueprint->Instantiate()));
        rope->SetMass(1.0f);
    }

    struct Watch {
        bool finite = true;
        float maxSpeed = 0.0f;
        float maxDepth = 0.0f;  // deepest particle surface inside the capsule
    };

    // Anchors to the target and the rope shrunk to nothing over 1 s, then held. Speeds
    // are each particle's travel over the fixed steps of a frame, per second.
    Watch Contract(int holdFrames) {
        Watch w;
        std::vector<Vector3> prev = rope->particlePositions();
        uint64_t steps = Time::fixedStepCount();
        for (int f = 0; f < 60 + holdFrames; ++f) {
            const float t = std::min(1.0f, static_cast<float>(f + 1) / 60.0f);
            anchor1->transform()->SetPosition(start1 + (target - start1) * t);
            anchor2->transform()->SetPosition(start2 + (target - start2) * t);
            rope->SetStretchingScale(1.0f - t);
            world.RunFrame(kFrame);
            const uint64_t ran = Time::fixedStepCount() - steps;
            steps = Time::fixedStepCount();
            for (int i = 0; i < rope->particleCount(); ++i) {
                const Vector3 p = rope->GetParticlePosition(i);
                w.finite = w.finite && Finite(p) && Finite(rope->GetParticleVelocity(i));
                if (ran > 0)
                    w.maxSpeed = std::max(w.maxSpeed, glm::length(p - prev[static_cast<size_t>(i)]) /
                                                          (static_cast<float>(ran) * Time::fixedDeltaTime()));
                w.maxDepth = std::max(w.maxDepth, kCapRadius + rope->GetParticleRadius(i) -
                                                      DistanceToSegment(p, capA, capB));
            }
            prev = rope->particlePositions();
        }
        return w;
    }
};

TEST(RopeComponents, LoopTightensAroundCapsule) {
    LoopScene scene(true);
    ASSERT_EQ(scene.rope->ActiveParticleGroups().size(), static_cast<size_t>(LoopScene::kPoints));
    const LoopScene::Watch w = scene.Contract(120);
    EXPECT_TRUE(w.finite);
    EXPECT_LT(w.maxSpeed, 15.0f);
    EXPECT_LE(w.maxDepth, 0.02f);

    // Both ends sit on the target; the rope runs from there round the capsule and back
    // along the shortest such path, its centre line capsule radius + thickness off the axis.
    const Rope& rope = *scene.rope;
    EXPECT_LT(glm::length(rope.GetParticlePosition(0) - scene.target), 1e-4f);
    EXPECT_LT(glm::length(rope.GetParticlePosition(rope.particleCount() - 1) - scene.target), 1e-4f);
    const float r = LoopScene::kCapRadius + LoopScene::kThickness, d = LoopScene::kTargetDistance;
    const float tight = 2.0f * std::sqrt(d * d - r * r) + r * (2.0f * kPi - 2.0f * std::acos(r / d));
    EXPECT_NEAR(rope.CalculateLength(), tight, 0.05f * tight);
    int touching = 0;
    for (int i = 0; i < rope.particleCount(); ++i)
        if (DistanceToSegment(rope.GetParticlePosition(i), scene.capA, scene.capB) < r + 0.03f) ++touching;
    EXPECT_GT(touching, rope.particleCount() / 4);
}

TEST(RopeComponents, LoopWithCapsuleSwitchedOffContractsToAnchorPoint) {
    LoopScene scene(false);
    const LoopScene::Watch w = scene.Contract(120);
    EXPECT_TRUE(w.finite);
    EXPECT_LT(w.maxSpeed, 15.0f);
    float far = 0.0f;
    for (const Vector3& p : scene.rope->particlePositions()) far = std::max(far, glm::length(p - scene.target));
    EXPECT_LT(far, 0.05f);
}

// The same scripted contraction in two fresh worlds ends in the very same particles.
TEST(RopeComponents, ContractionRepeatsExactly) {
    uint64_t hashes[2] = {0, 0};
    for (uint64_t& h : hashes) {
        LoopScene scene(true);
        const uint64_t before = HashPositions(scene.rope->particlePositions());
        scene.Contract(30);
        h = HashPositions(scene.rope->particlePositions());
        EXPECT_NE(h, before);  // the rope did move
    }
    EXPECT_EQ(hashes[0], hashes[1]);
}

// An open rope with gravity and collisions off stays exactly where it was drawn, even
// across a collider; with collisions on, the same collider pushes it.
TEST(RopeComponents, OpenRopeWithoutGravityOrCollisionsStaysWhereDrawn) {
    struct Case {
        bool collisions;
        bool expectStill;
    };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.collisions);
        RopeWorld w;
        GameObject* ball = GameObject::Create("Ball");
        ball->transform()->SetPosition({2.0f, 0.5f, 0.2f});
        auto* sphere = ball->AddComponent<RopeCollider>();
        sphere->shape = RopeColliderType::Sphere;
        sphere->radius = 0.4f;

        std::vector<Vector3> drawn;
        for (int k = 0; k < 20; ++k) drawn.push_back({0.25f * k, 0.5f, 0.3f * std::sin(0.5f * k)});
        auto bp = MakeBlueprint(drawn, 0.3f);
        bp->GenerateNow();
        Rope* rope = GameObject::Create("Rope")->AddComponent<Rope>();
        rope->solver.gravity = Vector3(0.0f);
        rope->solver.collisions = c.collisions;
        ASSERT_TRUE(rope->SetBlueprint(bp->Instantiate()));
        const std::vector<Vector3> before = rope->particlePositions();
        w.Frames(120);
        float moved = 0.0f;
        for (int i = 0; i < rope->particleCount(); ++i)
            moved = std::max(moved, glm::length(rope->GetParticlePosition(i) - before[static_cast<size_t>(i)]));
        if (c.expectStill)
            EXPECT_LT(moved, 1e-5f);
        else
            EXPECT_GT(moved, 0.05f);
    }
}

// A group follows a target that moves and turns, keeping its shape in the target's
// frame; the attachment holds a group of the original blueprint while the rope has a copy.
TEST(RopeComponents, AttachmentKeepsGroupOnMovingTarget) {
    RopeWorld w;
    std::vector<Vector3> drawn;
    for (int k = 0; k < 5; ++k) drawn.push_back({1.0f * k, 2.0f, 0.0f});
    auto bp = MakeBlueprint(drawn, 0.05f);
    bp->GenerateNow();
    const RopeBlueprintGroup group = bp->particleGroups()[0];
    ASSERT_GE(group.count, 5);

    GameObject* target = GameObject::Create("Hand");
    target->transform()->SetPosition(drawn[0]);
    GameObject* root = GameObject::Create("Rope");
    Rope* rope = root->AddComponent<Rope>();
    auto* att = root->AddComponent<RopeParticleAttachment>();
    att->SetTarget(target->transform());
    att->SetParticleGroup(group);
    ASSERT_TRUE(rope->SetBlueprint(bp->Instantiate()));

    std::vector<Vector3> local;  // the group's offsets in the target's frame
    for (int k = 0; k < group.count; ++k) local.push_back(rope->GetParticlePosition(group.first + k) - drawn[0]);

    float worst = 0.0f;
    for (int s = 0; s < 150; ++s) {
        const float a = 2.0f * kPi * static_cast<float>(s + 1) / 75.0f;
        const Vector3 pos = drawn[0] + Vector3(std::sin(a), 0.5f * (1.0f - std::cos(a)), 0.0f);
        const Quaternion rot = Quat::Euler(0.0f, 2.4f * static_cast<float>(s), 0.0f);
        target->transform()->SetPositionAndRotation(pos, rot);
        w.world.RunFrame(0.02f);  // one fixed step per frame
        for (int k = 0; k < group.count; ++k) {
            const Vector3 want = pos + rot * local[static_cast<size_t>(k)];
            worst = std::max(worst, glm::length(rope->GetParticlePosition(group.first + k) - want));
        }
        for (const Vector3& p : rope->particlePositions()) ASSERT_TRUE(Finite(p)) << "step " << s;
    }
    EXPECT_LT(worst, 1e-4f);
    EXPECT_EQ(att->boundFirst(), group.first);
    EXPECT_EQ(att->boundCount(), group.count);
    // The free part hangs from the group under gravity.
    EXPECT_LT(rope->GetParticlePosition(rope->particleCount() - 1).y, drawn[0].y);

    // Switched off, the group is released and falls with the rest.
    att->SetEnabled(false);
    const float y = rope->GetParticlePosition(group.first).y;
    w.Frames(20, 0.02f);
    EXPECT_FALSE(rope->IsParticlePinned(group.first));
    EXPECT_LT(rope->GetParticlePosition(group.first).y, y - 0.05f);
}

// A rope hanging from a floating body: a dynamic attachment pulls the body down through
// the physics; a static one, or one on a kinematic body, pins without pulling.
TEST(RopeComponents, DynamicAttachmentPullsRigidbody) {
    struct Case {
        RopeAttachmentType type;
        bool kinematic;
        bool expectPulled;
    };
    const Case cases[] = {{RopeAttachmentType::Dynamic, false, true},
                          {RopeAttachmentType::Static, false, false},
                          {RopeAttachmentType::Dynamic, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type) * 10 + (c.kinematic ? 1 : 0));
        World world;
        world.AddSystem<PhysicsWorld>();
        world.AddSystem<RopeSystem>();
        GameObject* holder = GameObject::Create("Holder");
        holder->transform()->SetPosition({0, 3, 0});
        holder->AddComponent<SphereCollider>()->SetRadius(0.1f);
        auto* body = holder->AddComponent<Rigidbody>();
        body->SetMass(1.0f);
        body->SetUseGravity(false);
        body->SetKinematic(c.kinematic);

        std::vector<Vector3> drawn;
        for (int k = 0; k < 6; ++k) drawn.push_back({0.2f * k, 3.0f, 0.0f});  // sideways: it swings and pulls
        auto bp = MakeBlueprint(drawn, 0.05f);
        bp->GenerateNow();
        GameObject* root = GameObject::Create("Rope");
        Rope* rope = root->AddComponent<Rope>();
        auto* att = root->AddComponent<RopeParticleAttachment>();
        att->attachmentType = c.type;
        att->SetTarget(holder->transform());
        att->SetParticleGroup(0);
        ASSERT_TRUE(rope->SetBlueprint(bp->Instantiate()));
        rope->SetMass(1.0f);

        float maxPull = 0.0f, worstGap = 0.0f;
        for (int f = 0; f < 60; ++f) {
            world.RunFrame(kFrame);
            maxPull = std::max(maxPull, -att->lastForce().y);
            worstGap = std::max(worstGap, glm::length(rope->GetParticlePosition(0) - holder->transform()->position()));
        }
        const float drop = 3.0f - holder->transform()->position().y;
        for (const Vector3& p : rope->particlePositions()) ASSERT_TRUE(Finite(p));
        if (c.expectPulled) {
            EXPECT_GT(drop, 0.2f);
            EXPECT_GT(maxPull, 1.0f);
            EXPECT_LT(worstGap, 0.05f);  // the soft link stays short
        } else {
            EXPECT_LT(std::abs(drop), 1e-3f);
            EXPECT_EQ(att->lastForce(), Vector3(0.0f));
            EXPECT_LT(worstGap, 1e-4f);
        }
    }
}

TEST(RopeComponents, GenerationRoutineGivesOneGroupPerControlPointInOrder) {
    RopeWorld w;
    std::vector<Vector3> drawn;
    for (int k = 0; k < 30; ++k) drawn.push_back({0.4f * k, 0.5f, 0.1f * (k % 3)});
    auto bp = RopeBlueprint::Create();
    bp->path.Clear();
    bp->resolution = 1.0f;
    bp->pooledParticles = 500;
    for (size_t i = 0; i < drawn.size(); ++i)
        bp->path.AddControlPoint(drawn[i], {}, {}, {0, 1, 0}, 0.1f, 0.1f, 0.3f, RopeFilter::Default, Color::White(),
                                 "p" + std::to_string(i));
    // The last point added after the flush: generation still takes it.
    bp->path.FlushEvents();
    bp->path.AddControlPoint(Vector3(12.0f, 0.5f, 0.0f), {}, {}, {0, 1, 0}, 0.1f, 0.1f, 0.3f, RopeFilter::Default,
                             Color::White(), "p30");
    drawn.push_back({12.0f, 0.5f, 0.0f});

    auto* gen = GameObject::Create("Drawer")->AddComponent<Generator>();
    gen->StartRoutine(gen->Run(bp));
    EXPECT_FALSE(gen->done);
    EXPECT_TRUE(bp->generating());
    EXPECT_FALSE(bp->generated());
    EXPECT_EQ(bp->particleCount(), 0);
    for (int f = 0; f < 10 && !gen->done; ++f) w.Frames(1);
    ASSERT_TRUE(gen->done);
    EXPECT_FALSE(bp->generating());
    ASSERT_TRUE(bp->generated());

    const auto& groups = bp->particleGroups();
    ASSERT_EQ(groups.size(), drawn.size());
    ASSERT_EQ(bp->controlPoints().size(), drawn.size());
    int next = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(groups[i].name, "p" + std::to_string(i));
        EXPECT_EQ(bp->controlPoints()[i].position, drawn[i]);
        EXPECT_EQ(groups[i].first, next);  // contiguous, in path order
        EXPECT_GE(groups[i].count, 1);
        EXPECT_LT(glm::length(bp->positions()[static_cast<size_t>(groups[i].first)] - drawn[i]), 1e-5f);
        next = groups[i].first + groups[i].count;
    }
    EXPECT_EQ(next, bp->particleCount());
    EXPECT_FALSE(bp->capped());

    // A later edit, once flushed, makes the generated data stale.
    bp->path.AddControlPoint(RopePathPoint{});
    EXPECT_TRUE(bp->generated());
    bp->path.FlushEvents();
    EXPECT_FALSE(bp->generated());
}

// Whatever the player draws, the rope stays under the particle cap, every control point
// keeps a group, and the rope simulates without blowing up.
TEST(RopeComponents, LongDrawingIsResampledUnderCapAndStaysStable) {
    struct Case {
        int points;
        float step;
    };
    for (const Case c : {Case{3000, 0.3f}, Case{400, 2.0f}}) {
        SCOPED_TRACE(c.points);
        RopeWorld w;
        GameObject* ground = GameObject::Create("Ground");
        ground->transform()->SetPosition({0, -1, 0});
        auto* box = ground->AddComponent<RopeCollider>();
        box->shape = RopeColliderType::Box;
        box->size = {2000, 2, 2000};
        std::vector<Vector3> drawn;
        for (int k = 0; k < c.points; ++k) {
            const float a = 0.05f * k, r = 2.0f + c.step * 0.05f * k;
            drawn.push_back({r * std::cos(a), 0.5f, r * std::sin(a)});
        }
        auto bp = MakeBlueprint(drawn, 0.3f);
        bp->GenerateNow();
        EXPECT_TRUE(bp->capped());
        EXPECT_LE(bp->particleCount(), RopeBlueprint::kDefaultMaxParticles);
        ASSERT_EQ(bp->particleGroups().size(), drawn.size());
        int prev = 0;
        for (const RopeBlueprintGroup& g : bp->particleGroups()) {
            ASSERT_GE(g.count, 1);
            ASSERT_GE(g.first, prev);
            ASSERT_LE(g.first + g.count, bp->particleCount());
            prev = g.first;
        }
        Rope* rope = GameObject::Create("Rope")->AddComponent<Rope>();
        rope->solver.damping = 1.0f;
        ASSERT_TRUE(rope->SetBlueprint(bp->Instantiate()));
        rope->SetMass(1.0f);
        // Dropped on the ground it settles: slow, and as long as it was drawn.
        float maxSpeed = 0.0f;
        for (int f = 0; f < 90; ++f) {
            w.Frames(1);
            for (int i = 0; i < rope->particleCount(); ++i) {
                ASSERT_TRUE(Finite(rope->GetParticlePosition(i))) << "frame " << f;
                maxSpeed = std::max(maxSpeed, glm::length(rope->GetParticleVelocity(i)));
            }
        }
        EXPECT_LT(maxSpeed, 5.0f);
        EXPECT_NEAR(rope->CalculateLength(), rope->restLength(), 0.02f * rope->restLength());
        // Shrunk to nothing in one second it stays finite and gathers where it lay.
        Vector3 centre(0.0f);
        for (const Vector3& p : rope->particlePositions()) centre += p / static_cast<float>(rope->particleCount());
        for (int f = 0; f < 120; ++f) {
            rope->SetStretchingScale(std::max(0.0f, 1.0f - static_cast<float>(f + 1) / 60.0f));
            w.Frames(1);
            for (const Vector3& p : rope->particlePositions()) {
                ASSERT_TRUE(Finite(p)) << "frame " << f;
                ASSERT_LT(glm::length(p - centre), rope->restLength()) << "frame " << f;
            }
        }
        EXPECT_LT(rope->CalculateLength(), 0.05f * rope->restLength());
    }
}

// Curved segments, broken input and the order of the game's calls.
TEST(RopeComponents, BlueprintEdgeCases) {
    RopeWorld w;
    {  // tangents bend the segment; groups stay one per point
        auto bp = RopeBlueprint::Create();
        bp->path.AddControlPoint({0, 0, 0}, {}, {0, 0, 2}, {0, 1, 0}, 0.1f, 0.1f, 0.05f, RopeFilter::Default,
                                 Color::White(), "a");
        bp->path.AddControlPoint({4, 0, 0}, {0, 0, 2}, {}, {0, 1, 0}, 0.1f, 0.1f, 0.05f, RopeFilter::Default,
                                 Color::White(), "b");
        bp->GenerateNow();
        ASSERT_EQ(bp->particleGroups().size(), 2u);
        float bulge = 0.0f;
        for (const Vector3& p : bp->positions()) bulge = std::max(bulge, p.z);
        EXPECT_NEAR(bulge, 1.5f, 0.05f);  // a cubic with both handles 2 ahead peaks at 3/4 of them
        EXPECT_EQ(bp->particleGroups()[1].first, bp->particleCount() - 1);
    }
    {  // a non-finite point is repaired and reported, nothing else lost
        auto bp = MakeBlueprint({{0, 0, 0}, {NAN, 0, 0}, {1, 0, 0}}, 0.1f);
        bp->GenerateNow();
        EXPECT_FALSE(bp->warnings().empty());
        EXPECT_EQ(bp->particleGroups().size(), 3u);
        for (const Vector3& p : bp->positions()) EXPECT_TRUE(Finite(p));
    }
    {  // an empty path gives an empty rope, not a crash
        auto bp = RopeBlueprint::Create();
        bp->GenerateNow();
        EXPECT_TRUE(bp->generated());
        EXPECT_EQ(bp->particleCount(), 0);
        Rope* rope = GameObject::Create("Empty")->AddComponent<Rope>();
        EXPECT_TRUE(rope->SetBlueprint(bp));
        w.Frames(3);
        EXPECT_EQ(rope->particleCount(), 0);
    }
    {  // a rope handed an ungenerated blueprint generates it; mass rules
        auto bp = MakeBlueprint({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 0.1f);
        Rope* rope = GameObject::Create("Late")->AddComponent<Rope>();
        ASSERT_TRUE(rope->SetBlueprint(bp));
        EXPECT_TRUE(bp->generated());
        ASSERT_GT(rope->particleCount(), 2);
        auto total = [&] {
            float m = 0.0f;
            for (int i = 0; i < rope->particleCount(); ++i) m += rope->GetParticleMass(i);
            return m;
        };
        EXPECT_NEAR(total(), bp->totalMass(), 1e-5f);
        rope->SetMass(2.0f);
        EXPECT_NEAR(total(), 2.0f, 1e-4f);
        rope->SetMass(-1.0f);
        rope->SetMass(NAN);
        EXPECT_FLOAT_EQ(rope->mass(), 2.0f);
        w.Frames(3);
        rope->SetMass(4.0f);  // moving: waits for the next blueprint
        EXPECT_NEAR(total(), 2.0f, 1e-4f);
        ASSERT_TRUE(rope->SetBlueprint(bp->Instantiate()));
        EXPECT_NEAR(total(), 4.0f, 1e-3f);
        rope->SetStretchingScale(NAN);
        EXPECT_FLOAT_EQ(rope->stretchingScale(), 1.0f);
        rope->SetStretchingScale(-3.0f);
        EXPECT_FLOAT_EQ(rope->stretchingScale(), 0.0f);
        EXPECT_TRUE(rope->SetBlueprint(nullptr));
        EXPECT_EQ(rope->particleCount(), 0);
        EXPECT_TRUE(rope->ActiveParticleGroups().empty());
    }
}

TEST(RopeComponents, ColliderShapeFollowsTransform) {
    RopeWorld w;
    struct Case {
        const char* name;
        RopeColliderType type;
        Vector3 position, euler, scale, center;
        float radius, height;
        int direction;
        Vector3 size;
        // expected
        Vector3 a, b;
        float r;
        Vector3 halfExtents;
    };
    const Case cases[] = {
        {"upright capsule", RopeColliderType::Capsule, {1, 2, 3}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, 0.5f, 2.0f, 1,
         {}, {1, 1.5f, 3}, {1, 2.5f, 3}, 0.5f, {}},
        {"capsule rolled onto x", RopeColliderType::Capsule, {1, 2, 3}, {0, 0, 90}, {1, 1, 1}, {0, 0, 0}, 0.5f,
         2.0f, 1, {}, {1.5f, 2, 3}, {0.5f, 2, 3}, 0.5f, {}},
        {"scaled capsule", RopeColliderType::Capsule, {0, 0, 0}, {0, 0, 0}, {2, 3, 2}, {0, 0, 0}, 0.5f, 2.0f, 1,
         {}, {0, -2, 0}, {0, 2, 0}, 1.0f, {}},
        {"capsule along z, offset", RopeColliderType::Capsule, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {0, 1, 0}, 0.25f,
         3.0f, 2, {}, {0, 1, -1.25f}, {0, 1, 1.25f}, 0.25f, {}},
        {"sphere", RopeColliderType::Sphere, {5, 0, 0}, {0, 0, 0}, {1, 3, 2}, {0, 1, 0}, 0.5f, 0, 1, {},
         {5, 3, 0}, {}, 1.5f, {}},
        {"box", RopeColliderType::Box, {0, 1, 0}, {0, 90, 0}, {1, 0.5f, 1}, {0, 0, 0}, 0, 0, 1, {2, 4, 6},
         {0, 1, 0}, {}, 0, {1, 1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* go = GameObject::Create(c.name);
        go->transform()->SetPosition(c.position);
        go->transform()->SetEulerAngles(c.euler);
        go->transform()->SetLocalScale(c.scale);
        auto* col = go->AddComponent<RopeCollider>();
        col->shape = c.type;
        col->center = c.center;
        col->radius = c.radius;
        col->height = c.height;
        col->direction = c.direction;
        col->size = c.size;
        const RopeColliderShape s = col->WorldShape();
        if (c.type == RopeColliderType::Capsule) {
            EXPECT_EQ(s.type, RopeShapeType::Capsule);
            // Either end order describes the same capsule.
            const float same = glm::length(s.a - c.a) + glm::length(s.b - c.b);
            const float swapped = glm::length(s.a - c.b) + glm::length(s.b - c.a);
            EXPECT_LT(std::min(same, swapped), 1e-4f);
            EXPECT_NEAR(s.radius, c.r, 1e-5f);
        } else if (c.type == RopeColliderType::Sphere) {
            EXPECT_EQ(s.type, RopeShapeType::Sphere);
            EXPECT_LT(glm::length(s.a - c.a), 1e-5f);
            EXPECT_NEAR(s.radius, c.r, 1e-5f);
        } else {
            EXPECT_EQ(s.type, RopeShapeType::Box);
            EXPECT_LT(glm::length(s.a - c.a), 1e-5f);
            EXPECT_LT(glm::length(s.halfExtents - c.halfExtents), 1e-5f);
            // Yaw 90: the box's local x now points along world -z or +z, local z along x.
            EXPECT_NEAR(std::abs(s.rotation[0].z), 1.0f, 1e-5f);
            EXPECT_NEAR(std::abs(s.rotation[2].x), 1.0f, 1e-5f);
        }
    }

    // Taken from the physics colliders the game authors on its characters.
    GameObject* npc = GameObject::Create("Npc");
    auto* cap = npc->AddComponent<CapsuleCollider>();
    cap->SetRadius(0.3f);
    cap->SetHeight(1.8f);
    cap->SetCenter({0, 0.9f, 0});
    auto* rc = npc->AddComponent<RopeCollider>();
    rc->shape = RopeColliderType::Sphere;
    ASSERT_TRUE(rc->CopyFrom(*cap));
    EXPECT_EQ(rc->shape, RopeColliderType::Capsule);
    EXPECT_FLOAT_EQ(rc->radius, 0.3f);
    EXPECT_FLOAT_EQ(rc->height, 1.8f);
    EXPECT_EQ(rc->center, Vector3(0, 0.9f, 0));
    auto* mesh = npc->AddComponent<MeshCollider>();
    EXPECT_FALSE(rc->CopyFrom(*mesh));
    EXPECT_EQ(rc->shape, RopeColliderType::Capsule);
}

// A short rope dropped on a ball rests on it; switched off, or filtered out from
// either side, the ball lets it fall through.
TEST(RopeComponents, ColliderSwitchAndFilter) {
    static_assert(RopeFilter::Default == -65535);
    struct Case {
        const char* name;
        bool enabled;
        int32_t ballFilter, ropeFilter;
        bool expectRest;
    };
    const int32_t ropeSeesLow = RopeFilter::Make(0x7u, 0);  // collides with categories 0..2 only
    const Case cases[] = {
        {"default", true, RopeFilter::Default, RopeFilter::Default, true},
        {"switched off", false, RopeFilter::Default, RopeFilter::Default, false},
        {"ball's mask leaves out the rope", true, RopeFilter::Make(0xFFFEu, 1), RopeFilter::Default, false},
        {"rope's mask leaves out the ball", true, RopeFilter::Make(0xFFFFu, 3), ropeSeesLow, false},
        {"both masks agree", true, RopeFilter::Make(0xFFFFu, 2), ropeSeesLow, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RopeWorld w;
        GameObject* ball = GameObject::Create("Ball");
        auto* sphere = ball->AddComponent<RopeCollider>();
        sphere->shape = RopeColliderType::Sphere;
        sphere->radius = 1.0f;
        sphere->filter = c.ballFilter;
        sphere->SetEnabled(c.enabled);
        auto bp = RopeBlueprint::Create();
        for (int k = 0; k < 3; ++k)
            bp->path.AddControlPoint({-0.3f + 0.3f * k, 1.5f, 0}, {}, {}, {0, 1, 0}, 0.1f, 0.1f, 0.05f,
                                     c.ropeFilter, Color::White(), "p" + std::to_string(k));
        bp->GenerateNow();
        EXPECT_EQ(bp->filter(), c.ropeFilter);
        Rope* rope = GameObject::Create("Rope")->AddComponent<Rope>();
        rope->solver.damping = 1.0f;
        ASSERT_TRUE(rope->SetBlueprint(bp));
        w.Frames(90);
        float lowest = 1e9f;
        for (const Vector3& p : rope->particlePositions()) lowest = std::min(lowest, p.y);
        EXPECT_EQ(lowest > 0.5f, c.expectRest) << "lowest " << lowest;
    }
}

// The game's order of calls on a template like its rope: attachments on objects beside
// the rope find it through the root; generation as a routine; anchors made after it;
// the removal's settings (hidden, damped, weightless, no collisions, anchors shrunk to
// nothing) leave a finite rope; destroying the root takes everything out of the system.
class Drawer : public Component {
public:
    GameObject* root = nullptr;
    bool finished = false, taken = false;
    std::vector<Vector3> drawn;
    Routine GenerateRope(const Template& tmpl) {
        root = Instantiate(tmpl);
        auto bp = RopeBlueprint::Create();
        bp->path.Clear();
        bp->resolution = 1.0f;
        bp->pooledParticles = 500;
        for (size_t i = 0; i < drawn.size(); ++i)
            bp->path.AddControlPoint(drawn[i], {}, {}, {0, 1, 0}, 0.1f, 0.1f, 0.3f, RopeFilter::Default,
                                     Color::White(), "p" + std::to_string(i));
        bp->path.FlushEvents();
        co_await bp->Generate();
        const auto attachments = root->GetComponentsInChildren<RopeParticleAttachment>();
        for (int end = 0; end < 2; ++end) {
            GameObject* anchor = GameObject::Create(end == 0 ? "Anchor 1" : "Anchor 2", root->transform());
            anchor->transform()->SetPosition(end == 0 ? drawn.front() : drawn.back());
            attachments[static_cast<size_t>(end)]->SetTarget(anchor->transform());
            attachments[static_cast<size_t>(end)]->SetParticleGroup(end == 0 ? bp->particleGroups().front()
                                                                             : bp->particleGroups().back());
        }
        Rope* rope = root->GetComponentInChildren<Rope>();
        taken = rope->SetBlueprint(bp->Instantiate());
        rope->SetMass(1.0f);
        finished = true;
    }
};

TEST(RopeComponents, GameRopeTemplateLifecycle) {
    RopeWorld w;
    const Template tmpl{"Rope", [](Transform* parent) {
                            GameObject* root = GameObject::Create("RopeRoot", parent);
                            GameObject* ropeObj = GameObject::Create("Rope", root->transform());
                            ropeObj->tag = "Rope";
                            ropeObj->AddComponent<Rope>()->solver.damping = 0.5f;
                            ropeObj->AddComponent<RopeExtrudedRenderer>();
                            GameObject* a = GameObject::Create("Dynamic point", root->transform());
                            a->AddComponent<RopeParticleAttachment>()->attachmentType = RopeAttachmentType::Dynamic;
                            GameObject* b = GameObject::Create("Static point", root->transform());
                            b->AddComponent<RopeParticleAttachment>();
                            return root;
                        }};
    auto* drawer = GameObject::Create("DrawRope")->AddComponent<Drawer>();
    for (int k = 0; k < 24; ++k) {
        const float a = 2.0f * kPi * static_cast<float>(k) / 24.0f;
        drawer->drawn.push_back({2.0f * std::cos(a), 0.5f, 2.0f * std::sin(a)});
    }
    drawer->StartRoutine(drawer->GenerateRope(tmpl));
    EXPECT_FALSE(drawer->finished);
    for (int f = 0; f < 5 && !drawer->finished; ++f) w.Frames(1);
    ASSERT_TRUE(drawer->finished);
    ASSERT_TRUE(drawer->taken);
    EXPECT_EQ(w.system->ropeCount(), 1);

    Rope* rope = drawer->root->GetComponentInChildren<Rope>();
    auto* ext = drawer->root->GetComponentInChildren<RopeExtrudedRenderer>();
    Transform* anchor1 = drawer->root->transform()->Find("Anchor 1");
    Transform* anchor2 = drawer->root->transform()->Find("Anchor 2");
    ASSERT_TRUE(rope && ext && anchor1 && anchor2);
    EXPECT_NEAR(rope->mass(), 1.0f, 1e-6f);
    for (auto* att : drawer->root->GetComponentsInChildren<RopeParticleAttachment>()) EXPECT_EQ(att->rope(), rope);
    w.Frames(30);
    EXPECT_LT(glm::length(rope->GetParticlePosition(0) - anchor1->position()), 1e-4f);
    EXPECT_LT(glm::length(rope->GetParticlePosition(rope->particleCount() - 1) - anchor2->position()), 1e-4f);
    EXPECT_GT(ext->GetMesh()->VertexCount(), 0u);

    // The removal: hidden, damped, sleeping, weightless, anchors shrunk to nothing.
    ext->thicknessScale = 0.0f;
    rope->solver.damping = 1.0f;
    rope->solver.sleepThreshold = 1.0f;
    rope->solver.gravity = Vector3(0.0f);
    rope->solver.collisions = false;
    anchor1->SetLocalScale(Vector3(0.0f));
    anchor2->SetLocalScale(Vector3(0.0f));
    w.Frames(20);
    for (const Vector3& p : rope->particlePositions()) ASSERT_TRUE(Finite(p));
    EXPECT_EQ(ext->GetMesh()->VertexCount(), 0u);
    EXPECT_LT(glm::length(rope->GetParticlePosition(0) - anchor1->position()), 1e-4f);

    Destroy(drawer->root);
    w.Frames(2);
    EXPECT_EQ(w.system->ropeCount(), 0);
}

TEST(RopeComponents, ExtrudedMeshFollowsRopeAndHidesAtZeroThickness) {
    RopeWorld w;
    std::vector<Vector3> drawn;
    for (int k = 0; k < 10; ++k) drawn.push_back({0.3f * k, 1.0f, 0.0f});
    auto bp = MakeBlueprint(drawn, 0.1f);
    bp->GenerateNow();
    GameObject* go = GameObject::Create("Rope");
    go->transform()->SetPosition({10, 0, 0});  // the mesh is in this object's space
    Rope* rope = go->AddComponent<Rope>();
    auto* ext = go->AddComponent<RopeExtrudedRenderer>();
    ext->sides = 6;
    ext->color = Color(1, 0, 0, 1);
    ASSERT_TRUE(rope->SetBlueprint(bp->Instantiate()));
    MeshRenderer* mr = go->GetComponent<MeshRenderer>();
    ASSERT_NE(mr, nullptr);
    EXPECT_TRUE(mr->dynamic);
    std::shared_ptr<Mesh> mesh = ext->GetMesh();
    ASSERT_EQ(mr->mesh, mesh);

    w.Frames(1);
    ASSERT_GT(mesh->VertexCount(), 0u);
    std::string why;
    EXPECT_TRUE(mesh->Validate(&why)) << why;
    EXPECT_EQ(mr->material.color(), Color(1, 0, 0, 1));
    // Vertices sit within a tube radius of the particles, in the object's local space.
    const MeshBounds b = mesh->CalculateBounds();
    EXPECT_NEAR(b.min.x, drawn.front().x - 10.0f - 0.1f, 0.11f);
    EXPECT_NEAR(b.max.x, drawn.back().x - 10.0f + 0.1f, 0.11f);

    const std::vector<Vector3> first = mesh->positions;
    const uint64_t v1 = mr->meshVersion();
    w.Frames(10);  // falls under gravity
    EXPECT_GT(mr->meshVersion(), v1);
    ASSERT_EQ(mesh->positions.size(), first.size());
    float moved = 0.0f;
    for (size_t i = 0; i < first.size(); ++i) moved = std::max(moved, glm::length(mesh->positions[i] - first[i]));
    EXPECT_GT(moved, 0.01f);

    // What the game's rope collider copies.
    auto* mc = go->AddComponent<MeshCollider>();
    ASSERT_TRUE(mc->SetMesh(*ext->GetMesh()));
    EXPECT_EQ(mc->triangleCount(), mesh->TriangleCount());

    // A rope that does not move leaves the mesh alone.
    rope->SetEnabled(false);
    w.Frames(1);
    const uint64_t still = mr->meshVersion();
    w.Frames(5);
    EXPECT_EQ(mr->meshVersion(), still);

    ext->thicknessScale = 0.0f;
    w.Frames(1);
    EXPECT_EQ(mesh->VertexCount(), 0u);
    EXPECT_EQ(mesh->TriangleCount(), 0u);
    EXPECT_GT(mr->meshVersion(), still);
    ext->thicknessScale = 1.0f;
    w.Frames(1);
    EXPECT_GT(mesh->VertexCount(), 0u);
}

}  // namespace

// The cord's look: a thin radius of its own, a smooth curve, strands in the vertex
// colours, and a rope bunched up at one spot drawn as a cord, not a ball of tubes.
TEST(RopeComponents, CordLookSmoothsTwistsAndDrawsABunchedRopeAsOne) {
    RopeWorld w;
    // A bend of widely spaced points, then twenty particles piled on the last one.
    std::vector<Vector3> drawn;
    for (int k = 0; k < 8; ++k) drawn.push_back({0.5f * k, 1.0f, k < 4 ? 0.0f : 0.5f * (k - 3)});
    for (int k = 0; k < 20; ++k) drawn.push_back(drawn.back() + Vector3(0.001f * float(k % 3), 0, 0.001f * float(k % 2)));
    auto bp = MakeBlueprint(drawn, 0.3f);
    bp->GenerateNow();
    GameObject* go = GameObject::Create("Rope");
    Rope* rope = go->AddComponent<Rope>();
    rope->collisionRadius = 0.1f;
    rope->solver.gravity = {0, 0, 0};
    rope->solver.collisions = false;
    auto* ext = go->AddComponent<RopeExtrudedRenderer>();
    ext->sides = 8;
    ext->color = Color(0.8f, 0.6f, 0.4f, 1);
    ASSERT_TRUE(rope->SetBlueprint(bp->Instantiate()));
    EXPECT_FLOAT_EQ(rope->GetParticleRadius(0), 0.1f) << "the cord's own radius, not the drawn thickness";

    ext->Rebuild();
    const size_t plainRings = ext->GetMesh()->VertexCount() / 8;
    ext->smoothing = 3;
    ext->mergeSpacing = 1.0f;
    ext->twistPitch = 0.3f;
    ext->Rebuild();
    std::shared_ptr<Mesh> mesh = ext->GetMesh();
    std::string why;
    ASSERT_TRUE(mesh->Validate(&why)) << why;
    // Every vertex within the cord's radius of the curve: nothing sticks out at the bend.
    for (const Vector3& v : mesh->positions) {
        float nearest = 1e9f;
        for (int i = 0; i + 1 < rope->particleCount(); ++i) {
            const Vector3 a = rope->GetParticlePosition(i), b = rope->GetParticlePosition(i + 1), ab = b - a;
            const float len2 = glm::dot(ab, ab);
            const float t = len2 > 0 ? std::clamp(glm::dot(v - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
            nearest = std::min(nearest, glm::length(v - (a + ab * t)));
        }
        EXPECT_LT(nearest, 0.1f + 0.05f);
    }
    // The pile is one end, not twenty rings on top of each other.
    const Vector3 end = rope->GetParticlePosition(rope->particleCount() - 1);
    size_t ringsAtEnd = 0;
    for (size_t r = 0; r * 8 < mesh->VertexCount() && r * 8 + 7 < mesh->VertexCount(); ++r) {
        Vector3 c(0);
        for (size_t k = 0; k < 8; ++k) c += mesh->positions[r * 8 + k];
        ringsAtEnd += glm::length(c / 8.0f - end) < 0.05f;
    }
    EXPECT_LE(ringsAtEnd, 2u);
    EXPECT_GT(mesh->VertexCount() / 8, plainRings / 2) << "smoothing adds rings between the spaced particles";
    // Strands: colours vary round each ring and the grooves move along the cord.
    ASSERT_EQ(mesh->colors.size(), mesh->VertexCount());
    EXPECT_EQ(go->GetComponent<MeshRenderer>()->material.color(), Color::White()) << "the colour is in the vertices";
    float lo = 1, hi = 0;
    for (size_t k = 0; k < 8; ++k) {
        lo = std::min(lo, mesh->colors[k].r);
        hi = std::max(hi, mesh->colors[k].r);
    }
    EXPECT_LT(lo, 0.8f * 0.8f);
    EXPECT_NEAR(hi, 0.8f, 0.02f);
    bool moved = false;
    for (size_t k = 0; k < 8; ++k) moved = moved || std::abs(mesh->colors[k].r - mesh->colors[8 + k].r) > 1e-3f;
    EXPECT_TRUE(moved);
}
