// Exact sphere sweeps over the triangle tree: face, edge and corner contacts against
// hand-worked answers, random sweeps against a brute-force reference, and the capture
// test's four-direction sweeps against a rope tube.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/physics/TriangleBvh.h"
#include "engine/render/TubeMesh.h"

namespace {

constexpr float kPi = 3.14159265358979f;

TriangleBvh Built(const std::vector<glm::vec3>& v, const std::vector<uint32_t>& i) {
    TriangleBvh bvh;
    std::string error;
    EXPECT_TRUE(bvh.Build(v, i, &error)) << error;
    return bvh;
}

TEST(TriangleBvh, SweepMeetsFaceEdgeAndCornerExactly) {
    const std::vector<glm::vec3> v = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    const TriangleBvh bvh = Built(v, {0, 1, 2});
    const glm::vec3 down(0, -1, 0);
    struct Case {
        const char* name;
        glm::vec3 origin, dir;
        float radius, maxDistance;
        bool hit;
        float distance;
        glm::vec3 point;
    };
    const Case cases[] = {
        {"face", {0.2f, 5, 0.2f}, down, 0.1f, 10, true, 4.9f, {0.2f, 0, 0.2f}},
        {"face from below", {0.2f, -5, 0.2f}, -down, 0.1f, 10, true, 4.9f, {0.2f, 0, 0.2f}},
        // Beside the edge z = 0: touches when y^2 + 0.05^2 = 0.1^2.
        {"edge", {0.5f, 5, -0.05f}, down, 0.1f, 10, true, 5.0f - std::sqrt(0.0075f), {0.5f, 0, 0}},
        // Off the corner at the origin: y^2 + 2 * 0.05^2 = 0.1^2.
        {"corner", {-0.05f, 5, -0.05f}, down, 0.1f, 10, true, 5.0f - std::sqrt(0.005f), {0, 0, 0}},
        {"passes the corner", {-0.08f, 5, -0.08f}, down, 0.1f, 10, false, 0, {}},
        {"in the plane onto an edge", {0.5f, 0, -2}, {0, 0, 1}, 0.1f, 10, true, 1.9f, {0.5f, 0, 0}},
        {"starts touching", {0.2f, 0.05f, 0.2f}, down, 0.1f, 10, true, 0.0f, {0.2f, 0, 0.2f}},
        {"moving away", {0.2f, 5, 0.2f}, -down, 0.1f, 10, false, 0, {}},
        {"too short", {0.2f, 5, 0.2f}, down, 0.1f, 4.8f, false, 0, {}},
        {"ray through the face", {0.2f, 5, 0.2f}, down, 0.0f, 10, true, 5.0f, {0.2f, 0, 0.2f}},
        {"ray beside it", {0.6f, 5, 0.6f}, down, 0.0f, 10, false, 0, {}},
        {"direction not unit", {0.2f, 5, 0.2f}, down * 7.0f, 0.1f, 10, true, 4.9f, {0.2f, 0, 0.2f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SphereSweepHit hit;
        ASSERT_EQ(bvh.SweepSphere(c.origin, c.dir, c.radius, c.maxDistance, &hit), c.hit);
        if (!c.hit) continue;
        EXPECT_NEAR(hit.distance, c.distance, 1e-5f);
        EXPECT_NEAR(glm::length(hit.point - c.point), 0.0f, 1e-5f);
        EXPECT_EQ(hit.startsInside, c.distance == 0.0f);
        EXPECT_EQ(hit.triangle, 0);
        EXPECT_NEAR(glm::length(hit.normal), 1.0f, 1e-5f);
        if (c.radius > 0 && c.distance > 0) {
            const glm::vec3 centre = c.origin + glm::normalize(c.dir) * hit.distance;
            EXPECT_NEAR(glm::length(centre - hit.point), c.radius, 1e-5f);
            EXPECT_LT(glm::length(hit.normal - glm::normalize(centre - hit.point)), 1e-4f);
        }
    }
}

// Reference distance from a point to a triangle, by a different route than the tree's:
// the plane projection when it falls inside, else the nearest of the three edges.
float PointTriangleDistance(glm::vec3 p, glm::vec3 a, glm::vec3 b, glm::vec3 c) {
    const glm::vec3 n = glm::normalize(glm::cross(b - a, c - a));
    const glm::vec3 q = p - n * glm::dot(p - a, n);
    const bool inside = glm::dot(glm::cross(b - a, q - a), n) >= 0 && glm::dot(glm::cross(c - b, q - b), n) >= 0 &&
                        glm::dot(glm::cross(a - c, q - c), n) >= 0;
    if (inside) return std::fabs(glm::dot(p - a, n));
    auto seg = [&](glm::vec3 s0, glm::vec3 s1) {
        const glm::vec3 e = s1 - s0;
        const float t = std::clamp(glm::dot(p - s0, e) / glm::dot(e, e), 0.0f, 1.0f);
        return glm::length(p - (s0 + e * t));
    };
    return std::min(seg(a, b), std::min(seg(b, c), seg(c, a)));
}

struct Mesh {
    std::vector<glm::vec3> v;
    std::vector<uint32_t> i;
    float Distance(glm::vec3 p) const {
        float best = 1e30f;
        for (size_t t = 0; t < i.size(); t += 3) best = std::min(best, PointTriangleDistance(p, v[i[t]], v[i[t + 1]], v[i[t + 2]]));
        return best;
    }
};

// First contact along o + t d by conservative advancement: the distance to the mesh
// changes at most as fast as t, so stepping by the current gap never steps past a
// contact. Returns -1 for a start inside, maxD + 1 for a miss, -2 if it stalls.
float ReferenceContact(const Mesh& mesh, glm::vec3 o, glm::vec3 d, float r, float maxD) {
    if (mesh.Distance(o) <= r) return -1.0f;
    float t = 0.0f;
    for (int it = 0; it < 20000; ++it) {
        const float gap = mesh.Distance(o + d * t) - r;
        if (gap < 1e-5f) return t;
        t += gap;
        if (t > maxD) return maxD + 1.0f;
    }
    return -2.0f;
}

// Random sweeps against a knotted tube, checked against the brute-force reference:
// same hit or miss, same distance, and the reported contact really touches.
TEST(TriangleBvh, RandomSweepsMatchBruteForce) {
    std::vector<glm::vec3> knot;
    for (int k = 0; k < 40; ++k) {
        const float a = 2.0f * kPi * k / 40.0f;
        knot.push_back({std::sin(a) + 2 * std::sin(2 * a), std::cos(a) - 2 * std::cos(2 * a), -std::sin(3 * a)});
    }
    const TubeMesh tube = BuildTube(knot, 0.3f, 5, true);
    const Mesh mesh{tube.vertices, tube.indices};
    const TriangleBvh bvh = Built(mesh.v, mesh.i);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    int hits = 0, misses = 0, inside = 0, checked = 0;
    for (int n = 0; n < 800; ++n) {
        const glm::vec3 o(4 * u(rng), 4 * u(rng), 4 * u(rng));
        const glm::vec3 d = glm::normalize(glm::vec3(u(rng), u(rng), u(rng)) + 1e-3f);
        const float r = 0.05f + 0.3f * (u(rng) + 1.0f);
        const float maxD = 6.0f;
        const float ref = ReferenceContact(mesh, o, d, r, maxD);
        if (ref == -2.0f) continue;  // a long graze the reference cannot settle
        ++checked;
        SphereSweepHit hit;
        const bool got = bvh.SweepSphere(o, d, r, maxD, &hit);
        if (ref < 0.0f) {
            ++inside;
            ASSERT_TRUE(got) << n;
            EXPECT_TRUE(hit.startsInside) << n;
            EXPECT_EQ(hit.distance, 0.0f);
            EXPECT_NEAR(glm::length(o - hit.point), mesh.Distance(o), 1e-5f) << n;
        } else if (ref > maxD) {
            ++misses;
            EXPECT_FALSE(got) << n << " at " << hit.distance;
        } else {
            ++hits;
            ASSERT_TRUE(got) << n << " reference " << ref;
            EXPECT_FALSE(hit.startsInside);
            EXPECT_NEAR(hit.distance, ref, 1e-3f) << n;
            const glm::vec3 centre = o + d * hit.distance;
            EXPECT_NEAR(glm::length(centre - hit.point), r, 1e-4f) << n;
            EXPECT_NEAR(mesh.Distance(hit.point), 0.0f, 1e-4f) << n;
        }
    }
    // The sample covers all three outcomes in numbers.
    EXPECT_GT(checked, 780);
    EXPECT_GT(hits, 100);
    EXPECT_GT(misses, 400);
    EXPECT_GT(inside, 40);
}

// The capture test: four sweeps towards a point from outside the rope's tube.
TEST(TriangleBvh, FourWaySweepCountsLoopSides) {
    std::vector<glm::vec3> loop;
    for (int k = 0; k < 64; ++k) {
        const float a = 2.0f * kPi * k / 64.0f;
        loop.push_back({5.0f * std::cos(a), 0.0f, 5.0f * std::sin(a)});
    }
    const TubeMesh tube = BuildTube(loop, 0.1f, 8, true);
    const TriangleBvh bvh = Built(tube.vertices, tube.indices);
    const glm::vec3 dirs[4] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
    struct Case {
        const char* name;
        glm::vec3 target;
        int sides;
    };
    const Case cases[] = {
        {"centre", {0, 0, 0}, 4},
        {"inside, off centre", {3, 0, -2}, 4},
        {"outside on the right", {8, 0, 0}, 1},
        {"outside, past a corner", {4, 0, 4.5f}, 2},
        {"far behind", {0, 0, 20}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int sides = 0;
        for (const glm::vec3& dir : dirs) {
            SphereSweepHit hit;
            if (bvh.SweepSphere(c.target + dir * 50.0f, -dir, 0.1f, 50.0f, &hit)) {
                ++sides;
                EXPECT_FALSE(hit.startsInside);
            }
        }
        EXPECT_EQ(sides, c.sides);
    }
    // From the centre's +x side the sweep stops at the tube: 50 - 5 - 0.1 (tube) - 0.1
    // (sphere), give or take the tube's flat facets.
    SphereSweepHit hit;
    ASSERT_TRUE(bvh.SweepSphere({50, 0, 0}, {-1, 0, 0}, 0.1f, 50.0f, &hit));
    EXPECT_NEAR(hit.distance, 44.8f, 0.01f);
}

TEST(TriangleBvh, OverlapAndBadInput) {
    const std::vector<glm::vec3> v = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    const TriangleBvh bvh = Built(v, {0, 1, 2});
    EXPECT_TRUE(bvh.OverlapSphere({0.2f, 0.09f, 0.2f}, 0.1f));
    EXPECT_FALSE(bvh.OverlapSphere({0.2f, 0.11f, 0.2f}, 0.1f));
    EXPECT_TRUE(bvh.OverlapSphere({1.05f, 0, 0}, 0.1f));

    const float nan = std::nanf("");
    TriangleBvh bad;
    std::string error;
    using Idx = std::vector<uint32_t>;
    using Verts = std::vector<glm::vec3>;
    EXPECT_FALSE(bad.Build(v, Idx{0, 1}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(bad.Build(v, Idx{0, 1, 3}, &error));
    EXPECT_FALSE(bad.Build(Verts{{0, 0, 0}, {nan, 0, 0}, {0, 0, 1}}, Idx{0, 1, 2}, &error));
    EXPECT_TRUE(bad.Empty());
    EXPECT_FALSE(bad.SweepSphere({0, 1, 0}, {0, -1, 0}, 0.1f, 10, nullptr));
    // A zero-area triangle is dropped, not a source of NaN normals.
    ASSERT_TRUE(bad.Build(Verts{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, Idx{0, 1, 2}, &error));
    EXPECT_TRUE(bad.Empty());
    // Nonsense queries miss instead of returning garbage.
    EXPECT_FALSE(bvh.SweepSphere({nan, 1, 0}, {0, -1, 0}, 0.1f, 10, nullptr));
    EXPECT_FALSE(bvh.SweepSphere({0.2f, 1, 0.2f}, {0, -1, 0}, -0.1f, 10, nullptr));
    EXPECT_FALSE(bvh.SweepSphere({0.2f, 1, 0.2f}, {0, -1, 0}, 0.1f, -1, nullptr));
    // A zero direction only tests where the sphere is.
    EXPECT_TRUE(bvh.SweepSphere({0.2f, 0.05f, 0.2f}, {0, 0, 0}, 0.1f, 10, nullptr));
    EXPECT_FALSE(bvh.SweepSphere({0.2f, 1.0f, 0.2f}, {0, 0, 0}, 0.1f, 10, nullptr));
}

}  // namespace
