// Path resampling: spacing, one group per control point, the particle cap whatever
// was drawn, and repair of broken input.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <cmath>
#include <vector>

#include "engine/rope/RopePath.h"

namespace {

bool Finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Every control point has a group, groups run in path order without gaps between
// consecutive starts, and all indices are in range.
void ExpectWellFormed(const RopeParticles& r, size_t points) {
    const int n = static_cast<int>(r.positions.size());
    ASSERT_EQ(r.radii.size(), r.positions.size());
    ASSERT_EQ(r.masses.size(), r.positions.size());
    ASSERT_EQ(r.groups.size(), points);
    for (size_t j = 0; j < r.groups.size(); ++j) {
        const RopeParticleGroup g = r.groups[j];
        EXPECT_GE(g.count, 1);
        EXPECT_GE(g.first, 0);
        EXPECT_LE(g.first + g.count, n);
        if (j > 0) {
            EXPECT_GE(g.first, r.groups[j - 1].first);
        }
    }
    EXPECT_EQ(r.groups.front().first, 0);
    for (int i = 0; i < n; ++i) {
        EXPECT_TRUE(Finite(r.positions[i]));
        EXPECT_GT(r.radii[i], 0.0f);
        EXPECT_GT(r.masses[i], 0.0f);
    }
}

TEST(RopePath, SpacesParticlesByThicknessAndResolution) {
    // Two 1 m segments, thickness 0.05 -> one particle per 0.1 m at resolution 1.
    const std::vector<RopeControlPoint> path = {
        {{0, 0, 0}, 0.05f, 0.1f}, {{1, 0, 0}, 0.05f, 0.1f}, {{1, 1, 0}, 0.05f, 0.3f}};
    const RopeParticles r = BuildRopeParticles(path, 1.0f, 1000);
    ExpectWellFormed(r, path.size());
    ASSERT_EQ(r.positions.size(), 21u);
    EXPECT_FALSE(r.capped);
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(r.groups[0].first, 0);
    EXPECT_EQ(r.groups[0].count, 10);
    EXPECT_EQ(r.groups[1].first, 10);
    EXPECT_EQ(r.groups[1].count, 10);
    EXPECT_EQ(r.groups[2].first, 20);
    EXPECT_EQ(r.groups[2].count, 1);
    for (size_t j = 0; j < path.size(); ++j) EXPECT_EQ(r.positions[r.groups[j].first], path[j].position);
    for (size_t i = 1; i < r.positions.size(); ++i)
        EXPECT_NEAR(glm::length(r.positions[i] - r.positions[i - 1]), 0.1f, 1e-5f);
    EXPECT_NEAR(r.masses[15], 0.2f, 1e-6f);  // halfway along the second segment

    // Half the resolution, half the particles.
    EXPECT_EQ(BuildRopeParticles(path, 0.5f, 1000).positions.size(), 11u);
}

// However long the drawing, the count stays under the cap and each control point still
// starts its own group exactly where it was drawn.
TEST(RopePath, CapsLongPaths) {
    std::vector<RopeControlPoint> path;
    for (int k = 0; k < 300; ++k) path.push_back({{std::cos(0.05f * k) * k * 0.3f, 0.0f, std::sin(0.05f * k) * k * 0.3f}});
    const RopeParticles r = BuildRopeParticles(path, 1.0f, 1000);
    ExpectWellFormed(r, path.size());
    EXPECT_TRUE(r.capped);
    EXPECT_FALSE(r.shared);
    EXPECT_LE(r.positions.size(), 1000u);
    EXPECT_GT(r.positions.size(), 900u);  // the budget is used, not thrown away
    for (size_t j = 0; j < path.size(); ++j) EXPECT_EQ(r.positions[r.groups[j].first], path[j].position);
    for (size_t j = 0; j + 1 < path.size(); ++j) EXPECT_EQ(r.groups[j].first + r.groups[j].count, r.groups[j + 1].first);
}

// More control points than the cap: particles spread along the path, and neighbouring
// control points share the particle nearest to them.
TEST(RopePath, MoreControlPointsThanCapShareParticles) {
    std::vector<RopeControlPoint> path;
    for (int k = 0; k < 5000; ++k) path.push_back({{0.01f * k, 0.0f, 0.0f}});
    const RopeParticles r = BuildRopeParticles(path, 1.0f, 1000);
    ExpectWellFormed(r, path.size());
    EXPECT_TRUE(r.shared);
    EXPECT_EQ(r.positions.size(), 1000u);
    const float spacing = 49.99f / 999.0f;
    for (size_t j = 0; j < path.size(); j += 97)
        EXPECT_LE(glm::length(r.positions[r.groups[j].first] - path[j].position), 0.5f * spacing + 1e-4f);
    EXPECT_EQ(r.positions.front(), path.front().position);
    EXPECT_NEAR(r.positions.back().x, path.back().position.x, 1e-4f);
}

TEST(RopePath, RepairsBrokenInput) {
    const float nan = std::nanf(""), inf = INFINITY;
    const std::vector<RopeControlPoint> path = {
        {{nan, 0, 0}, 0.05f, 0.1f},        // leading garbage takes the first good point
        {{0, 0, 0}, -1.0f, 0.1f},          // negative thickness
        {{1, 0, 0}, 0.05f, 0.0f},          // zero mass
        {{1, 0, 0}, 0.05f, 0.1f},          // repeated point
        {{inf, 0, 0}, nan, nan},           // everything broken
        {{2, 0, 0}, 0.05f, 0.1f},
    };
    const RopeParticles r = BuildRopeParticles(path, 1.0f, 1000);
    ExpectWellFormed(r, path.size());
    EXPECT_EQ(r.warnings.size(), 3u);  // position, thickness, mass: one line per kind
    // The repeated point shares its twin's particle instead of adding a zero-length link.
    EXPECT_EQ(r.positions[r.groups[3].first], glm::vec3(1, 0, 0));
    for (size_t i = 1; i < r.positions.size(); ++i)
        EXPECT_GT(glm::length(r.positions[i] - r.positions[i - 1]), 0.0f) << i;

    const RopeParticles empty = BuildRopeParticles({}, 1.0f, 1000);
    EXPECT_TRUE(empty.positions.empty());
    EXPECT_FALSE(empty.warnings.empty());
    const RopeControlPoint one{{1, 2, 3}};
    const RopeParticles single = BuildRopeParticles({&one, 1}, 1.0f, 1000);
    ASSERT_EQ(single.positions.size(), 1u);
    EXPECT_EQ(single.groups[0].count, 1);
    // Absurd settings fall back to sane ones instead of exploding the count.
    const RopeParticles absurd = BuildRopeParticles(path, nan, -5);
    ExpectWellFormed(absurd, path.size());
    EXPECT_LE(absurd.positions.size(), 1u);
}

}  // namespace
