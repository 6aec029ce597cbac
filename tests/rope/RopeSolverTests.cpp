// The rope solver stepped for real: contraction around a capsule, free contraction,
// rest, attachments, pin forces against the rope's weight, collisions, bending and
// determinism.
#include <gtest/gtest.h>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/rope/RopePath.h"
#include "engine/rope/RopeSolver.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr float kPi = 3.14159265358979f;

bool Finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

float DistanceToSegment(glm::vec3 p, glm::vec3 a, glm::vec3 b) {
    const glm::vec3 ab = b - a;
    const float t = std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
    return glm::length(p - (a + ab * t));
}

// The game's loop: drawn on the ground around a standing character, an open rope whose
// two ends are then pulled to where the drawing started while the rope shrinks.
struct LoopScene {
    static constexpr float kLoopRadius = 2.0f;
    static constexpr float kThickness = 0.05f;
    // Its lower cap sunk into the ground, so the rope meets the straight part.
    const glm::vec3 capA{0.0f, -0.5f, 0.0f}, capB{0.0f, 1.5f, 0.0f};
    static constexpr float kCapRadius = 0.5f;

    RopeSolver rope;
    std::vector<RopeColliderShape> shapes;
    glm::vec3 anchor{0.0f}, lastStart{0.0f};
    int last = 0;

    explicit LoopScene(bool capsuleEnabled, RopeSolverDesc desc = Desc()) : rope(desc) {
        std::vector<RopeControlPoint> path;
        for (int k = 0; k < 40; ++k) {
            const float a = 2.0f * kPi * static_cast<float>(k) / 40.0f;
            path.push_back({{kLoopRadius * std::cos(a), kThickness, kLoopRadius * std::sin(a)}, kThickness, 0.05f});
        }
        const RopeParticles parts = BuildRopeParticles(path, 1.0f, desc.maxParticles);
        EXPECT_TRUE(rope.SetParticles(parts.positions, parts.radii, parts.masses));
        last = rope.ParticleCount() - 1;
        anchor = rope.Position(0);
        lastStart = rope.Position(last);
        rope.SetPin(0, anchor);
        rope.SetPin(last, lastStart);
        shapes.push_back(RopeColliderShape::Box({0.0f, -1.0f, 0.0f}, {20.0f, 1.0f, 20.0f}));  // the ground
        shapes.back().friction = 0.3f;
        shapes.push_back(RopeColliderShape::Capsule(capA, capB, kCapRadius));
        shapes.back().enabled = capsuleEnabled;
    }

    static RopeSolverDesc Desc() {
        RopeSolverDesc d;
        d.damping = 1.0f;
        return d;
    }

    struct Watch {
        bool finite = true;
        float maxSpeed = 0.0f;
        float maxDepth = 0.0f;  // deepest particle surface inside the capsule
        float lateReach = 0.0f;  // farthest particle from the anchor over the last half second
    };

    // Ends pulled together and the rope shrunk to nothing over 1 s, then held for holdSteps.
    Watch Contract(int holdSteps) {
        Watch w;
        const int steps = 60 + holdSteps;
        for (int s = 0; s < steps; ++s) {
            const float t = std::min(1.0f, static_cast<float>(s + 1) / 60.0f);
            rope.SetStretchingScale(1.0f - t);
            rope.SetPin(last, lastStart + (anchor - lastStart) * t);
            rope.Step(kDt, shapes);
            for (int i = 0; i < rope.ParticleCount(); ++i) {
                const glm::vec3 p = rope.Position(i), v = rope.Velocity(i);
                w.finite = w.finite && Finite(p) && Finite(v);
                w.maxSpeed = std::max(w.maxSpeed, glm::length(v));
                const float depth = kCapRadius + rope.Radius(i) - DistanceToSegment(p, capA, capB);
                w.maxDepth = std::max(w.maxDepth, depth);
                if (s >= steps - 30) w.lateReach = std::max(w.lateReach, glm::length(p - anchor));
            }
        }
        return w;
    }
};

TEST(RopeSolver, LoopTightensAroundCapsule) {
    LoopScene scene(true);
    ASSERT_GT(scene.rope.ParticleCount(), 100);
    const LoopScene::Watch w = scene.Contract(120);
    EXPECT_TRUE(w.finite);
    EXPECT_LT(w.maxSpeed, 15.0f);
    EXPECT_LE(w.maxDepth, 0.02f);

    // Tight: the rope runs from the anchor, round the capsule and back along the
    // shortest such path; its centre line keeps capsule radius + thickness off the axis.
    const float r = LoopScene::kCapRadius + LoopScene::kThickness, d = LoopScene::kLoopRadius;
    const float tight = 2.0f * std::sqrt(d * d - r * r) + r * (2.0f * kPi - 2.0f * std::acos(r / d));
    EXPECT_NEAR(scene.rope.Length(), tight, 0.03f * tight);
    int touching = 0;
    for (int i = 0; i < scene.rope.ParticleCount(); ++i)
        if (DistanceToSegment(scene.rope.Position(i), scene.capA, scene.capB) < r + 0.02f) ++touching;
    // The wrapped arc is about a third of the tight length: at least that share touches.
    EXPECT_GT(touching, scene.rope.ParticleCount() / 4);
}

TEST(RopeSolver, LoopWithoutCapsuleContractsToAnchor) {
    LoopScene scene(false);
    const LoopScene::Watch w = scene.Contract(120);
    EXPECT_TRUE(w.finite);
    EXPECT_LT(w.maxSpeed, 15.0f);
    // Settled in a heap at the anchor, within one particle diameter, not swinging past it.
    EXPECT_LT(w.lateReach, 2.0f * LoopScene::kThickness);
    EXPECT_LT(scene.rope.Length(), 0.02f * scene.rope.RestLength());
}

TEST(RopeSolver, OpenRopeWithoutGravityStaysWhereDrawn) {
    std::vector<RopeControlPoint> path;
    for (int k = 0; k < 20; ++k)
        path.push_back({{0.3f * k, 0.5f * std::sin(0.7f * k), 0.2f * std::cos(1.3f * k)}, 0.04f, 0.1f});
    const RopeParticles parts = BuildRopeParticles(path, 1.0f, 1000);
    // With the default sleep threshold it does not move at all; without it, rounding
    // in the sweeps may shift it, but by far less than a millimetre.
    for (const float sleep : {RopeSolverDesc{}.sleepThreshold, 0.0f}) {
        SCOPED_TRACE(sleep);
        RopeSolverDesc desc;
        desc.gravity = glm::vec3(0.0f);
        desc.collisions = false;
        desc.sleepThreshold = sleep;
        RopeSolver rope(desc);
        ASSERT_TRUE(rope.SetParticles(parts.positions, parts.radii, parts.masses));
        const RopeColliderShape ignored = RopeColliderShape::Sphere(parts.positions[10], 1.0f);
        for (int s = 0; s < 300; ++s) rope.Step(kDt, {&ignored, 1});
        float drift = 0.0f;
        for (int i = 0; i < rope.ParticleCount(); ++i)
            drift = std::max(drift, glm::length(rope.Position(i) - parts.positions[i]));
        EXPECT_LT(drift, sleep > 0 ? 1e-6f : 1e-3f);
    }
}

// A group pinned to a moving target (a hand carrying the rope's first control point).
TEST(RopeSolver, AttachedGroupFollowsMovingTarget) {
    std::vector<RopeControlPoint> path;
    for (int k = 0; k < 8; ++k) path.push_back({{0.25f * k, 1.0f, 0.0f}, 0.05f, 0.1f});
    const RopeParticles parts = BuildRopeParticles(path, 1.0f, 1000);
    const RopeParticleGroup group = parts.groups[0];
    ASSERT_GE(group.count, 2);
    RopeSolver rope;
    ASSERT_TRUE(rope.SetParticles(parts.positions, parts.radii, parts.masses));
    const glm::vec3 origin = path[0].position;
    std::vector<glm::vec3> offsets;
    for (int i = 0; i < group.count; ++i) offsets.push_back(parts.positions[group.first + i] - origin);

    float worst = 0.0f;
    for (int s = 0; s < 180; ++s) {
        const float a = 2.0f * kPi * static_cast<float>(s + 1) / 90.0f;
        const glm::vec3 target = origin + glm::vec3(std::sin(a), 0.5f * (1.0f - std::cos(a)), 0.0f);
        for (int i = 0; i < group.count; ++i) rope.SetPin(group.first + i, target + offsets[i]);
        rope.Step(kDt);
        for (int i = 0; i < group.count; ++i)
            worst = std::max(worst, glm::length(rope.Position(group.first + i) - (target + offsets[i])));
        for (int i = 0; i < rope.ParticleCount(); ++i) ASSERT_TRUE(Finite(rope.Position(i))) << "step " << s;
    }
    EXPECT_LT(worst, 1e-5f);
    // The free part hangs from the group, no longer than it is (plus a little stretch).
    const float span = glm::length(rope.Position(rope.ParticleCount() - 1) - rope.Position(group.first));
    EXPECT_LT(span, rope.RestLength() * 1.05f);
    EXPECT_LT(rope.Length(), rope.RestLength() * 1.05f);
}

// A rope hanging from one pin: at rest the pin carries the rope's whole weight, hard
// or soft, and a soft pin lets the rope sag below the target by force times compliance.
// Uneven masses take the solver's weighted path; the weight is the same.
TEST(RopeSolver, PinCarriesRopeWeight) {
    struct Case {
        float compliance;
        bool unevenMasses;
    };
    for (const Case c : {Case{0.0f, false}, Case{1e-3f, false}, Case{0.0f, true}}) {
        SCOPED_TRACE(testing::Message() << c.compliance << (c.unevenMasses ? " uneven" : ""));
        RopeSolverDesc desc;
        desc.damping = 2.0f;
        RopeSolver rope(desc);
        const int n = 30;
        std::vector<glm::vec3> pos;
        std::vector<float> masses;
        for (int i = 0; i < n; ++i) {
            pos.push_back({0.0f, -0.05f * i, 0.0f});
            masses.push_back(c.unevenMasses ? (i % 2 ? 0.15f : 0.05f) : 0.1f);
        }
        const std::vector<float> radii(n, 0.02f);
        ASSERT_TRUE(rope.SetParticles(pos, radii, masses));
        const glm::vec3 target(0.0f);
        rope.SetPin(0, target, c.compliance);
        for (int s = 0; s < 600; ++s) rope.Step(kDt);
        const glm::vec3 f = rope.PinForce(0);
        const float weight = n * 0.1f * 9.81f;
        EXPECT_NEAR(f.y, -weight, 0.02f * weight);
        EXPECT_NEAR(f.x, 0.0f, 1e-3f);
        EXPECT_NEAR(f.z, 0.0f, 1e-3f);
        const float sag = glm::length(rope.Position(0) - target);
        if (c.compliance == 0.0f)
            EXPECT_LT(sag, 1e-6f);
        else
            EXPECT_NEAR(sag, weight * c.compliance, 0.05f * weight * c.compliance);
        EXPECT_EQ(rope.PinForce(1), glm::vec3(0.0f));  // not pinned
    }
}

// Pins come and go while the rope runs: the remaining ones still hold and still
// report their load.
TEST(RopeSolver, ClearingPinsKeepsTheRestWorking) {
    RopeSolverDesc desc;
    desc.damping = 2.0f;
    RopeSolver rope(desc);
    const int n = 30;
    std::vector<glm::vec3> pos;
    for (int i = 0; i < n; ++i) pos.push_back({0.0f, -0.05f * i, 0.0f});
    const std::vector<float> radii(n, 0.02f), masses(n, 0.1f);
    ASSERT_TRUE(rope.SetParticles(pos, radii, masses));
    // Created first, so clearing them moves the top pin's place in the solver's list.
    rope.SetPin(n / 2, pos[n / 2], 1e-3f);
    rope.SetPin(n - 1, pos[n - 1]);
    rope.SetPin(0, pos[0]);
    for (int s = 0; s < 30; ++s) rope.Step(kDt);
    const float weight = n * 0.1f * 9.81f;
    rope.ClearPin(n / 2);
    EXPECT_FALSE(rope.IsPinned(n / 2));
    for (int s = 0; s < 300; ++s) rope.Step(kDt);
    // Top and bottom share the load.
    EXPECT_NEAR(rope.PinForce(0).y + rope.PinForce(n - 1).y, -weight, 0.02f * weight);
    rope.ClearPin(n - 1);
    EXPECT_FALSE(rope.IsPinned(n - 1));
    ASSERT_TRUE(rope.IsPinned(0));
    for (int s = 0; s < 600; ++s) rope.Step(kDt);
    EXPECT_NEAR(rope.PinForce(0).y, -weight, 0.02f * weight);
    EXPECT_LT(glm::length(rope.Position(0) - pos[0]), 1e-6f);
    EXPECT_LT(rope.Position(n - 1).y, pos[n - 1].y + 1e-3f);  // the freed end hangs below the pin
}

// Signed distance to a shape's surface, worked out here independently of the solver.
float SignedDistance(const RopeColliderShape& s, glm::vec3 p) {
    switch (s.type) {
    case RopeShapeType::Sphere: return glm::length(p - s.a) - s.radius;
    case RopeShapeType::Capsule: return DistanceToSegment(p, s.a, s.b) - s.radius;
    case RopeShapeType::Box: {
        const glm::vec3 local = glm::transpose(s.rotation) * (p - s.a);
        const glm::vec3 q = glm::abs(local) - s.halfExtents;
        return glm::length(glm::max(q, glm::vec3(0.0f))) + std::min(std::max(q.x, std::max(q.y, q.z)), 0.0f);
    }
    }
    return 0.0f;
}

// A short rope dropped on each shape comes to rest on its surface, not inside; with
// the shape disabled it falls through.
TEST(RopeSolver, RestsOnEachShape) {
    const float tilt = 0.3f;
    const glm::mat3 rot(glm::vec3(std::cos(tilt), std::sin(tilt), 0.0f), glm::vec3(-std::sin(tilt), std::cos(tilt), 0.0f),
                        glm::vec3(0.0f, 0.0f, 1.0f));
    struct Case {
        const char* name;
        RopeColliderShape shape;
    };
    const Case cases[] = {
        {"sphere", RopeColliderShape::Sphere({0.0f, 0.0f, 0.0f}, 0.5f)},
        {"capsule lying", RopeColliderShape::Capsule({0.0f, 0.0f, -1.0f}, {0.0f, 0.0f, 1.0f}, 0.4f)},
        {"box", RopeColliderShape::Box({0.0f, -1.0f, 0.0f}, {2.0f, 1.0f, 2.0f})},
        {"tilted box", RopeColliderShape::Box({0.0f, 0.0f, 0.0f}, {2.0f, 0.5f, 2.0f}, rot)},
    };
    const std::vector<glm::vec3> pos = {{-0.05f, 1.5f, 0.0f}, {0.0f, 1.5f, 0.0f}, {0.05f, 1.5f, 0.0f}};
    const std::vector<float> radii(3, 0.05f), masses(3, 0.1f);
    RopeSolverDesc desc;
    desc.damping = 3.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RopeSolver rope(desc);
        ASSERT_TRUE(rope.SetParticles(pos, radii, masses));
        for (int s = 0; s < 60; ++s) {
            rope.Step(kDt, {&c.shape, 1});
            for (int i = 0; i < 3; ++i) ASSERT_GT(SignedDistance(c.shape, rope.Position(i)), 0.05f - 0.01f);
        }
        for (int i = 0; i < 3; ++i) EXPECT_LT(SignedDistance(c.shape, rope.Position(i)), 0.05f + 0.02f);

        RopeColliderShape off = c.shape;
        off.enabled = false;
        RopeSolver fall(desc);
        ASSERT_TRUE(fall.SetParticles(pos, radii, masses));
        for (int s = 0; s < 60; ++s) fall.Step(kDt, {&off, 1});
        EXPECT_LT(fall.Position(1).y, 0.0f);  // below every shape's top: nothing held it
    }
}

// Friction on a slope: a slippery box lets the rope slide off, a rough one holds it
// (tan 0.3 rad is about 0.31, under a coefficient of 1).
TEST(RopeSolver, FrictionHoldsRopeOnSlope) {
    const float tilt = 0.3f;
    const glm::mat3 rot(glm::vec3(std::cos(tilt), std::sin(tilt), 0.0f), glm::vec3(-std::sin(tilt), std::cos(tilt), 0.0f),
                        glm::vec3(0.0f, 0.0f, 1.0f));
    for (const float mu : {0.0f, 1.0f}) {
        SCOPED_TRACE(mu);
        RopeColliderShape slope = RopeColliderShape::Box({0.0f, 0.0f, 0.0f}, {2.0f, 0.5f, 2.0f}, rot);
        slope.friction = mu;
        RopeSolver rope;
        std::vector<glm::vec3> pos;
        for (int i = 0; i < 5; ++i) pos.push_back(rot * glm::vec3(0.0f, 0.55f, -0.2f + 0.1f * i));
        const std::vector<float> radii(5, 0.05f), masses(5, 0.1f);
        ASSERT_TRUE(rope.SetParticles(pos, radii, masses));
        for (int s = 0; s < 60; ++s) rope.Step(kDt, {&slope, 1});
        const float moved = glm::length(rope.Position(2) - pos[2]);
        if (mu == 0.0f)
            EXPECT_GT(moved, 0.5f * 0.5f * 9.81f * std::sin(tilt));  // half the frictionless slide of 1 s
        else
            EXPECT_LT(moved, 0.01f);
    }
}

// Bending holds a rope clamped at one end up against gravity; without it, it droops.
TEST(RopeSolver, BendingHoldsCantilever) {
    auto tipHeight = [](bool bending) {
        RopeSolverDesc desc;
        desc.bending = bending;
        desc.bendCompliance = 1e-6f;
        desc.damping = 2.0f;
        RopeSolver rope(desc);
        std::vector<glm::vec3> pos;
        for (int i = 0; i < 12; ++i) pos.push_back({0.05f * i, 0.0f, 0.0f});
        const std::vector<float> radii(12, 0.02f), masses(12, 0.01f);
        EXPECT_TRUE(rope.SetParticles(pos, radii, masses));
        rope.SetPin(0, pos[0]);
        rope.SetPin(1, pos[1]);
        for (int s = 0; s < 120; ++s) rope.Step(kDt);
        return rope.Position(11).y;
    };
    const float stiff = tipHeight(true), limp = tipHeight(false);
    EXPECT_LT(limp, -0.4f);  // hangs nearly straight down from the clamp
    EXPECT_GT(stiff, -0.2f);
}

// One scripted contraction, hashed bit for bit.
uint64_t ContractionHash(float finalScale) {
    LoopScene scene(true);
    uint64_t h = 1469598103934665603ull;
    for (int s = 0; s < 90; ++s) {
        const float t = std::min(1.0f, static_cast<float>(s + 1) / 60.0f);
        scene.rope.SetStretchingScale(1.0f + (finalScale - 1.0f) * t);
        scene.rope.SetPin(scene.last, scene.lastStart + (scene.anchor - scene.lastStart) * t);
        scene.rope.Step(kDt, scene.shapes);
    }
    std::vector<glm::vec3> pos(scene.rope.ParticleCount());
    scene.rope.CopyPositions(pos);
    for (const glm::vec3& p : pos) {
        uint32_t bits[3];
        std::memcpy(bits, &p, sizeof bits);
        for (uint32_t b : bits) {
            h ^= b;
            h *= 1099511628211ull;
        }
    }
    return h;
}

TEST(RopeSolver, ContractionIsDeterministic) {
    const uint64_t a = ContractionHash(0.0f), b = ContractionHash(0.0f);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, ContractionHash(0.001f));  // the hash does see the positions
}

TEST(RopeSolver, RejectsBadParticlesAndKeepsRope) {
    RopeSolverDesc desc;
    desc.maxParticles = 4;
    RopeSolver rope(desc);
    const std::vector<glm::vec3> good = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    const std::vector<float> r3(3, 0.1f), m3(3, 1.0f);
    ASSERT_TRUE(rope.SetParticles(good, r3, m3));
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        std::vector<glm::vec3> pos;
        std::vector<float> radii, masses;
    };
    const Case cases[] = {
        {"sizes differ", good, {0.1f, 0.1f}, m3},
        {"nan position", {{0, 0, 0}, {nan, 0, 0}, {2, 0, 0}}, r3, m3},
        {"negative radius", good, {0.1f, -0.1f, 0.1f}, m3},
        {"zero mass", good, r3, {1.0f, 0.0f, 1.0f}},
        {"over the cap", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}, std::vector<float>(5, 0.1f),
         std::vector<float>(5, 1.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(rope.SetParticles(c.pos, c.radii, c.masses, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(rope.ParticleCount(), 3);
        EXPECT_EQ(rope.Position(2), good[2]);
    }
    // Nonsense steps and targets are ignored rather than poisoning the rope.
    rope.SetPin(0, {nan, 0, 0});
    EXPECT_FALSE(rope.IsPinned(0));
    rope.SetStretchingScale(nan);
    EXPECT_EQ(rope.StretchingScale(), 1.0f);
    rope.Step(nan);
    rope.Step(-1.0f);
    EXPECT_EQ(rope.Position(1), good[1]);
}

}  // namespace

// A rope made straight through a standing capsule (a line drawn across a character):
// it comes out of the capsule in place and at rest, never shot off by the push. (Loose
// ends: pinned tight, a straight rope has no length to spare to go round anything.)
TEST(RopeSolver, RopeMadeThroughAShapeLeavesItWithoutGainingSpeed) {
    for (float offset : {0.0f, 0.2f, 0.45f}) {
        SCOPED_TRACE(offset);
        RopeSolverDesc desc;
        desc.gravity = {0, 0, 0};
        desc.substeps = 12;
        RopeSolver solver(desc);
        std::vector<glm::vec3> pos;
        for (int i = 0; i <= 60; ++i) pos.push_back({-3.0f + 0.1f * float(i), 0.5f, offset});
        const std::vector<float> radii(pos.size(), 0.05f), masses(pos.size(), 0.1f);
        ASSERT_TRUE(solver.SetParticles(pos, radii, masses));
        const RopeColliderShape capsule = RopeColliderShape::Capsule({0, 0.4f, 0}, {0, 1.5f, 0}, 0.36f);
        float fastest = 0;
        for (int step = 0; step < 60; ++step) {
            solver.Step(1.0f / 60.0f, {&capsule, 1});
            for (int i = 0; i < solver.ParticleCount(); ++i)
                fastest = std::max(fastest, glm::length(solver.Velocity(i)));
        }
        for (int i = 0; i < solver.ParticleCount(); ++i) {
            const glm::vec3 p = solver.Position(i);
            EXPECT_GT(std::hypot(p.x, p.z), 0.36f + 0.05f - 0.02f) << "particle " << i << " still inside";
            EXPECT_LT(std::fabs(p.y - 0.5f), 0.05f) << "particle " << i << " thrown off its height";
        }
        EXPECT_LT(fastest, 1.0f) << "the overlap was turned into speed";
    }
}
