// The tube around a rope: closed surface, outward winding, constant radius, no twist.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <cmath>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/render/TubeMesh.h"

namespace {

// Checks BuildTube through the mesh it returns, with no renderer involved. The tests feed it
// centre lines, then rely on one vertex layout: ring i starts at index i * sides, and an open tube
// has its cap vertices after the rings. A shared helper proves closure from the triangle edges
// alone, while each test compares radii, normals or counts with the input points. Degenerate
// centre lines must give an empty mesh or a finite one with fewer rings.
constexpr float kPi = 3.14159265358979f;

// The start point is not repeated at the end, so a closed tube has to join the last ring to the
// first itself.
std::vector<glm::vec3> Circle(int n, float radius) {
    std::vector<glm::vec3> pts;
    for (int i = 0; i < n; ++i) {
        const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(n);
        pts.push_back({radius * std::cos(a), 0.0f, radius * std::sin(a)});
    }
    return pts;
}

// Each undirected edge used by exactly two triangles, once in each direction: a closed,
// consistently wound surface. Compared by position so cap vertices count as the same.
void ExpectClosedSurface(const TubeMesh& m) {
    // Keys are exact float positions with no tolerance, so a cap corner matches its ring corner
    // only if both hold equal coordinates.
    std::map<std::pair<std::tuple<float, float, float>, std::tuple<float, float, float>>, int> directed;
    auto key = [&](uint32_t i) { return std::make_tuple(m.vertices[i].x, m.vertices[i].y, m.vertices[i].z); };
    for (size_t t = 0; t < m.indices.size(); t += 3)
        for (int e = 0; e < 3; ++e) ++directed[{key(m.indices[t + e]), key(m.indices[t + (e + 1) % 3])}];
    for (const auto& [edge, count] : directed) {
        EXPECT_EQ(count, 1);
        const auto back = directed.find({edge.second, edge.first});
        // ASSERT leaves only this helper; the calling test carries on.
        ASSERT_NE(back, directed.end());
        EXPECT_EQ(back->second, 1);
    }
}

TEST(TubeMesh, ClosedLoopIsWatertightRoundAndOutward) {
    const std::vector<glm::vec3> loop = Circle(48, 3.0f);
    const float radius = 0.1f;
    const TubeMesh m = BuildTube(loop, radius, 8, true);
    ASSERT_EQ(m.vertices.size(), 48u * 8u);
    ASSERT_EQ(m.normals.size(), m.vertices.size());
    // Each of the 48 * 8 side quads is two triangles, hence six indices.
    ASSERT_EQ(m.indices.size(), 48u * 8u * 6u);
    ExpectClosedSurface(m);
    for (size_t v = 0; v < m.vertices.size(); ++v) {
        const glm::vec3 centre = loop[v / 8];
        EXPECT_NEAR(glm::length(m.vertices[v] - centre), radius, 1e-5f);
        EXPECT_NEAR(glm::length(m.normals[v]), 1.0f, 1e-5f);
    }
    // Every face looks away from the loop's centre line.
    for (size_t t = 0; t < m.indices.size(); t += 3) {
        const glm::vec3 a = m.vertices[m.indices[t]], b = m.vertices[m.indices[t + 1]], c = m.vertices[m.indices[t + 2]];
        const glm::vec3 mid = (a + b + c) / 3.0f;
        // Nearest point of the radius 3 circle to the face's middle. The straight segments stray
        // from that circle by under 0.01, far less than the tube radius of 0.1.
        const glm::vec3 axis = glm::normalize(glm::vec3(mid.x, 0.0f, mid.z)) * 3.0f;
        EXPECT_GT(glm::dot(glm::cross(b - a, c - a), mid - axis), 0.0f) << t;
    }
    // No twist: neighbouring rings line up corner for corner, the seam included.
    for (int i = 0; i < 48; ++i) {
        // Ring 47 wraps to ring 0. Neighbours turn by 7.5 degrees, a dot of about 0.99, while a
        // slip of one corner is 45 degrees, about 0.71, and fails.
        const int j = (i + 1) % 48;
        for (int k = 0; k < 8; ++k)
            EXPECT_GT(glm::dot(m.normals[i * 8 + k], m.normals[j * 8 + k]), 0.95f) << i << " " << k;
    }
}

TEST(TubeMesh, OpenTubeHasCapsAndFollowsBends) {
    // A helix: the frame must turn with it without flipping.
    std::vector<glm::vec3> helix;
    for (int i = 0; i < 60; ++i) helix.push_back({std::cos(0.2f * i), 0.05f * i, std::sin(0.2f * i)});
    const TubeMesh m = BuildTube(helix, 0.05f, 6, false);
    // Each end adds seven vertices, one more than the six sides.
    ASSERT_EQ(m.vertices.size(), 60u * 6u + 2u * 7u);
    ExpectClosedSurface(m);
    for (int i = 0; i + 1 < 60; ++i)
        for (int k = 0; k < 6; ++k) EXPECT_GT(glm::dot(m.normals[i * 6 + k], m.normals[(i + 1) * 6 + k]), 0.8f);
    // Per-point radii.
    const std::vector<glm::vec3> line = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    const std::vector<float> radii = {0.1f, 0.2f, 0.3f};
    const TubeMesh tapered = BuildTube(line, radii, 4, false);
    // Only the three rings are measured; the cap vertices behind them are not reached.
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(glm::length(tapered.vertices[i * 4 + k] - line[i]), radii[i], 1e-6f);
}

TEST(TubeMesh, DegenerateInputGivesEmptyOrSkipsPoints) {
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        std::vector<glm::vec3> pts;
        float radius;
        bool closed;
        size_t rings;  // 0: empty mesh
    };
    // In the closed case the last point repeats the first, leaving two distinct points. The
    // reversal keeps all three rings although its directions cancel at the middle point.
    const Case cases[] = {
        {"no points", {}, 0.1f, false, 0},
        {"one point", {{1, 1, 1}}, 0.1f, false, 0},
        {"all the same", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, 0.1f, false, 0},
        {"zero radius", {{0, 0, 0}, {1, 0, 0}}, 0.0f, false, 0},
        {"closed needs three", {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}, 0.1f, true, 0},
        {"repeats and nan skipped", {{0, 0, 0}, {0, 0, 0}, {nan, 0, 0}, {1, 0, 0}, {1, 0, 0}}, 0.1f, false, 2},
        {"reversal", {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}, 0.1f, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TubeMesh m = BuildTube(c.pts, c.radius, 6, c.closed);
        if (c.rings == 0) {
            EXPECT_TRUE(m.vertices.empty());
            EXPECT_TRUE(m.indices.empty());
            continue;
        }
        // 14 is two caps of 6 + 1 vertices, so two rings give 12 + 14 = 26.
        EXPECT_EQ(m.vertices.size(), c.rings * 6 + (c.closed ? 0 : 14));
        for (const glm::vec3& v : m.vertices) EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
        for (uint32_t i : m.indices) EXPECT_LT(i, m.vertices.size());
    }
    // One radius for two points: a count mismatch yields an empty mesh.
    EXPECT_TRUE(BuildTube(std::vector<glm::vec3>{{0, 0, 0}, {1, 0, 0}}, std::vector<float>{0.1f}, 6, false).vertices.empty());
}

}  // namespace
