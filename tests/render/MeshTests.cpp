#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace {

struct ShapeCase {
    const char* name;
    std::function<Mesh()> make;
    bool convexAroundOrigin;
    Vector3 expectedExtents;  // half size of the bounds
};

std::vector<Vector3> WavyLoop(int n) {
    // Not planar, so transporting the frame around it leaves a twist to correct.
    std::vector<Vector3> pts;
    for (int i = 0; i < n; ++i) {
        float t = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
        pts.emplace_back(std::cos(t), 0.5f * std::sin(2 * t), std::sin(t));
    }
    return pts;
}

std::vector<ShapeCase> Shapes() {
    return {
        {"box", [] { return MeshGen::Box({2, 4, 6}); }, true, {1, 2, 3}},
        {"sphere", [] { return MeshGen::Sphere(0.5f, 16, 12); }, true, {0.5f, 0.5f, 0.5f}},
        {"capsule", [] { return MeshGen::Capsule(0.5f, 3.0f, 16, 6); }, true, {0.5f, 1.5f, 0.5f}},
        {"capsule shorter than its caps", [] { return MeshGen::Capsule(0.5f, 0.2f); }, true, {0.5f, 0.5f, 0.5f}},
        {"cylinder", [] { return MeshGen::Cylinder(0.5f, 2.0f, 12); }, true, {0.5f, 1.0f, 0.5f}},
        {"cone", [] { return MeshGen::Cone(0.5f, 1.0f, 12); }, true, {0.5f, 0.5f, 0.5f}},
        {"plane", [] { return MeshGen::Plane(4, 2, 3, 2); }, false, {2, 0, 1}},
        {"open tube", [] {
             std::vector<Vector3> pts{{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {2, 2, 1}};
             return MeshGen::Tube(pts, {0.1f, 8, false, true});
         }, false, {1.1f, 1.1f, 0.6f}},
        {"closed wavy tube", [] {
             auto pts = WavyLoop(48);
             return MeshGen::Tube(pts, {0.05f, 6, true, false});
         }, false, {1.05f, 0.55f, 1.05f}},
    };
}

}  // namespace

// Every generated triangle must face the way its vertex normals say (outward), or
// back-face culling and the outline hull break.
TEST(MeshGen, ShapesAreValidAndWindOutward) {
    for (const ShapeCase& c : Shapes()) {
        SCOPED_TRACE(c.name);
        Mesh m = c.make();
        std::string why;
        ASSERT_TRUE(m.Validate(&why)) << why;
        ASSERT_GT(m.TriangleCount(), 0u);
        ASSERT_EQ(m.normals.size(), m.positions.size());
        ASSERT_EQ(m.uvs.size(), m.positions.size());
        for (const Vector3& n : m.normals) ASSERT_NEAR(glm::length(n), 1.0f, 1e-3f);
        int degenerate = 0;
        for (size_t i = 0; i < m.indices.size(); i += 3) {
            const Vector3 &a = m.positions[m.indices[i]], &b = m.positions[m.indices[i + 1]],
                          &d = m.positions[m.indices[i + 2]];
            Vector3 face = glm::cross(b - a, d - a);
            if (glm::length(face) < 1e-9f) {
                ++degenerate;
                continue;
            }
            Vector3 vn = m.normals[m.indices[i]] + m.normals[m.indices[i + 1]] + m.normals[m.indices[i + 2]];
            ASSERT_GT(glm::dot(face, vn), 0.0f) << "triangle " << i / 3 << " winds against its normals";
            if (c.convexAroundOrigin) {
                ASSERT_GT(glm::dot(face, (a + b + d) / 3.0f), 0.0f) << "triangle " << i / 3 << " faces inward";
            }
        }
        EXPECT_EQ(degenerate, 0);
        MeshBounds bb = m.CalculateBounds();
        EXPECT_NEAR(bb.Extents().x, c.expectedExtents.x, 0.06f);
        EXPECT_NEAR(bb.Extents().y, c.expectedExtents.y, 0.06f);
        EXPECT_NEAR(bb.Extents().z, c.expectedExtents.z, 0.06f);
    }
}

TEST(MeshGen, ConeApexIsUpAndCapsuleIsCentred) {
    Mesh cone = MeshGen::Cone(0.5f, 2.0f);
    MeshBounds b = cone.CalculateBounds();
    EXPECT_NEAR(b.max.y, 1.0f, 1e-5f);
    EXPECT_NEAR(b.min.y, -1.0f, 1e-5f);
    // Only the apex ring reaches the top, and it has no width.
    for (const Vector3& p : cone.positions)
        if (p.y > 0.999f) {
            EXPECT_NEAR(std::hypot(p.x, p.z), 0.0f, 1e-5f);
        }
    MeshBounds c = MeshGen::Capsule(0.3f, 1.8f).CalculateBounds();
    EXPECT_NEAR(c.Center().y, 0.0f, 1e-5f);
    EXPECT_NEAR(c.max.y, 0.9f, 1e-5f);
}

// The loop's rings must join without a twist at the seam: the seam quads are as short
// as the quads elsewhere along the tube. A trefoil knot leaves a large twist (about
// 128 degrees) when its frame is carried once around; symmetric loops leave none.
TEST(MeshGen, ClosedTubeHasNoTwistAtTheSeam) {
    const int n = 48, sides = 6;
    std::vector<Vector3> pts;
    for (int i = 0; i < n; ++i) {
        float t = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
        pts.push_back(Vector3(std::sin(t) + 2 * std::sin(2 * t), std::cos(t) - 2 * std::cos(2 * t), -std::sin(3 * t)) / 3.0f);
    }
    // A thick tube, so a twist would move the seam vertices far.
    Mesh m = MeshGen::Tube(pts, {0.3f, sides, true, false});
    const size_t ring = sides;
    ASSERT_EQ(m.positions.size(), ring * n);
    float maxStep = 0, seamStep = 0;
    for (size_t r = 0; r < static_cast<size_t>(n); ++r) {
        const size_t next = (r + 1) % static_cast<size_t>(n);
        for (size_t s = 0; s < ring; ++s) {
            float d = glm::distance(m.positions[r * ring + s], m.positions[next * ring + s]);
            if (next == 0) seamStep = std::max(seamStep, d);
            else maxStep = std::max(maxStep, d);
        }
    }
    EXPECT_LT(seamStep, maxStep * 1.5f);
}

TEST(MeshGen, TubeRejectsDegenerateInputAndReusesMemory) {
    const Vector3 nan(std::nanf(""), 0, 0);
    struct Case {
        const char* name;
        std::vector<Vector3> pts;
        float radius;
    } cases[] = {
        {"no points", {}, 0.1f},
        {"one point", {{1, 2, 3}}, 0.1f},
        {"same point twice", {{1, 2, 3}, {1, 2, 3}}, 0.1f},
        {"only one finite point", {{0, 0, 0}, nan}, 0.1f},
        {"zero radius", {{0, 0, 0}, {1, 0, 0}}, 0.0f},
        {"negative radius", {{0, 0, 0}, {1, 0, 0}}, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MeshGen::Tube(c.pts, {c.radius, 8, false, true}).VertexCount(), 0u);
    }
    // Duplicates and non-finite points are dropped, not turned into broken rings.
    std::vector<Vector3> dup{{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, nan, {1, 0, 0}, {2, 0, 0}};
    Mesh m;
    MeshGen::Tube(dup, {0.1f, 8, false, false}, m);
    std::string why;
    EXPECT_TRUE(m.Validate(&why)) << why;
    EXPECT_EQ(m.VertexCount(), 3u * 8u);
    EXPECT_EQ(m.uvs.size(), m.VertexCount());
    EXPECT_FLOAT_EQ(m.uvs.back().y, 2.0f);  // v is the length along the tube
    // Caps add a centre and a ring copy at each end.
    EXPECT_EQ(MeshGen::Tube(dup, {0.1f, 8, false, true}).VertexCount(), 3u * 8u + 2u * 9u);
    const size_t cap = m.positions.capacity();
    MeshGen::Tube(dup, {0.1f, 8, false, false}, m);
    EXPECT_EQ(m.positions.capacity(), cap);
    // A closed loop given with its first point repeated at the end is the same loop.
    std::vector<Vector3> sq{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    std::vector<Vector3> sqRepeat = sq;
    sqRepeat.push_back(sq[0]);
    EXPECT_EQ(MeshGen::Tube(sq, {0.1f, 8, true}).VertexCount(), MeshGen::Tube(sqRepeat, {0.1f, 8, true}).VertexCount());
}

TEST(MeshData, ValidateNamesTheFault) {
    Mesh good = MeshGen::Box();
    std::string why;
    EXPECT_TRUE(good.Validate(&why));
    struct Case {
        const char* name;
        std::function<void(Mesh&)> breakIt;
        const char* expect;
    } cases[] = {
        {"index out of range", [](Mesh& m) { m.indices[4] = 999; }, "out of range"},
        {"partial triangle", [](Mesh& m) { m.indices.pop_back(); }, "multiple of 3"},
        {"normals short", [](Mesh& m) { m.normals.pop_back(); }, "normal"},
        {"colours short", [](Mesh& m) { m.colors.assign(3, Color::White()); }, "colour"},
        {"nan position", [](Mesh& m) { m.positions[2].y = std::nanf(""); }, "non-finite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh m = good;
        c.breakIt(m);
        EXPECT_FALSE(m.Validate(&why));
        EXPECT_NE(why.find(c.expect), std::string::npos) << why;
    }
}

TEST(MeshData, AppendTransformsAndOffsetsIndices) {
    Mesh a = MeshGen::Box();
    Mesh b = MeshGen::Box();
    b.SetColor(Color::Red());
    const size_t va = a.VertexCount();
    a.Append(b, glm::translate(Matrix4(1.0f), Vector3(10, 0, 0)));
    std::string why;
    ASSERT_TRUE(a.Validate(&why)) << why;
    EXPECT_EQ(a.VertexCount(), 2 * va);
    EXPECT_EQ(a.colors.size(), a.positions.size());
    EXPECT_EQ(a.colors.front(), Color::White());  // filled in for the part that had none
    EXPECT_EQ(a.colors.back(), Color::Red());
    EXPECT_NEAR(a.CalculateBounds().max.x, 10.5f, 1e-5f);
    EXPECT_EQ(a.indices[b.indices.size() + 0], b.indices[0] + va);
}

TEST(MaterialProps, NamedValuesRoundTripWithFallbacks) {
    Material m(ShaderKind::ToonLit);
    m.SetFloat("_Grow", 0.25f);
    m.SetColor("_Color", Color(0.1f, 0.2f, 0.3f, 0.4f));
    m.SetTextureOffset("_MainTex", Vector2(0.5f, -1.0f));
    EXPECT_FLOAT_EQ(m.GetFloat("_Grow"), 0.25f);
    EXPECT_EQ(m.GetColor("_Color"), Color(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(m.GetTextureOffset("_MainTex"), Vector2(0.5f, -1.0f));
    // Missing names and wrong types give the fallback.
    EXPECT_FLOAT_EQ(m.GetFloat("_Missing", 7.0f), 7.0f);
    EXPECT_FLOAT_EQ(m.GetFloat("_Color", -1.0f), -1.0f);
    EXPECT_EQ(m.GetColor("_Grow", Color::Red()), Color::Red());
    EXPECT_TRUE(m.HasProperty("_Grow", PropertyType::Float));
    EXPECT_FALSE(m.HasProperty("_Grow", PropertyType::Color));
    // Setting again replaces (also the type) instead of adding a second entry.
    m.SetColor("_Grow", Color::White());
    EXPECT_EQ(m.GetColor("_Grow"), Color::White());
    EXPECT_EQ(m.Properties().size(), 3u);
    EXPECT_EQ(ShaderPropertyId("_Grow"), ShaderPropertyId(std::string("_Gr") + "ow"));
    EXPECT_EQ(ShaderPropertyName(ShaderPropertyId("_Grow")), "_Grow");
}
