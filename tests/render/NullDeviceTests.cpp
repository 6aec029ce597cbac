/*
 * Exercises NullRenderDevice through its counters instead of pixels: frames are submitted, and
 * Stats() then tells what was drawn, culled, skipped or rejected. A frame runs BeginFrame, the
 * camera, the draw calls and EndFrame, and the counters read afterwards describe that frame alone.
 * Meshes and textures are reached through handles, which must stop working once the resource is
 * destroyed. The last test needs no device and checks the rectangles and texture coordinates that
 * NineSliceQuads returns.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/NullRenderDevice.h"

namespace {

// The view is left-handed, so from z = -5 the camera looks towards +z and a larger z is farther
// away. Aspect 1 matches the 64 by 64 frames. At the origin, 5 units away, the view reaches 5 *
// tan(30 degrees) = 2.89 units to each side; the positions in the culling test depend on this.
void LookAtOrigin(RenderDevice& d, Vector3 eye = {0, 0, -5}) {
    d.SetCamera(glm::lookAtLH(eye, Vector3(0), Vector3(0, 1, 0)),
                glm::perspectiveLH_NO(glm::radians(60.0f), 1.0f, 0.1f, 100.0f), eye);
}

Matrix4 At(Vector3 p) { return glm::translate(Matrix4(1.0f), p); }

}  // namespace

TEST(NullRenderDevice, StaleHandlesAreRefusedEverywhere) {
    NullRenderDevice dev;
    MeshHandle a = dev.CreateMesh(MeshGen::Box());
    ASSERT_TRUE(a);
    dev.DestroyMesh(a);
    EXPECT_FALSE(dev.IsValid(a));
    // The slot is reused, but the old handle must not reach the new mesh.
    MeshHandle b = dev.CreateMesh(MeshGen::Sphere());
    ASSERT_TRUE(b);
    EXPECT_NE(a, b);
    EXPECT_FALSE(dev.IsValid(a));
    EXPECT_FALSE(dev.UpdateMesh(a, MeshGen::Box()));
    dev.DestroyMesh(a);  // ignored: b survives
    EXPECT_TRUE(dev.IsValid(b));
    EXPECT_EQ(dev.MeshCount(), 1);

    dev.BeginFrame(64, 64, Color::Black());
    LookAtOrigin(dev);
    dev.DrawMesh(a, Material(), Matrix4(1.0f));
    dev.DrawMesh(b, Material(), Matrix4(1.0f));
    dev.DrawMesh(MeshHandle{}, Material(), Matrix4(1.0f));
    dev.EndFrame();
    EXPECT_EQ(dev.Stats().meshDraws, 1);
    // The stale handle and the empty one are both counted, so a refused draw leaves a trace
    // instead of vanishing.
    EXPECT_EQ(dev.Stats().rejected, 2);

    Image img(4, 4);
    TextureHandle t = dev.CreateTexture(img);
    ASSERT_TRUE(t);
    int w = 0, h = 0;
    dev.TextureSize(t, w, h);
    EXPECT_EQ(w, 4);
    dev.DestroyTexture(t);
    // w still holds 4 here, so the 0 read below shows that a dead handle overwrites the output
    // instead of leaving it alone.
    dev.TextureSize(t, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_FALSE(dev.CreateTexture(Image()));  // empty image refused
}

TEST(NullRenderDevice, BadMeshesAreRefusedAndUpdatesKeepTheOldContents) {
    NullRenderDevice dev;
    Mesh bad = MeshGen::Box();
    // One index past the end of the vertices is enough to have the whole mesh refused.
    bad.indices[0] = 10000;
    EXPECT_FALSE(dev.CreateMesh(bad));
    MeshHandle h = dev.CreateMesh(MeshGen::Box(), true);
    ASSERT_TRUE(h);
    EXPECT_FALSE(dev.UpdateMesh(h, bad));
    EXPECT_TRUE(dev.IsValid(h));
    // The tube changes size every frame; any size must be accepted.
    std::vector<Vector3> pts{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    EXPECT_TRUE(dev.UpdateMesh(h, MeshGen::Tube(pts, {0.1f, 8})));
    dev.BeginFrame(64, 64, Color::Black());
    LookAtOrigin(dev);
    dev.DrawMesh(h, Material(), Matrix4(1.0f));
    dev.EndFrame();
    // The expected count comes from a second tube built with the same arguments, so it follows the
    // generator. Had the box still been there, the count would be 12.
    EXPECT_EQ(dev.Stats().triangles, static_cast<int>(MeshGen::Tube(pts, {0.1f, 8}).TriangleCount()));
}

TEST(NullRenderDevice, CullsMeshesOutsideTheView) {
    NullRenderDevice dev;
    MeshHandle box = dev.CreateMesh(MeshGen::Box());
    dev.BeginFrame(64, 64, Color::Black());
    LookAtOrigin(dev);
    dev.DrawMesh(box, Material(), At({0, 0, 0}));     // in front
    dev.DrawMesh(box, Material(), At({0, 0, -20}));   // behind the camera
    dev.DrawMesh(box, Material(), At({50, 0, 0}));    // far to the side
    dev.DrawMesh(box, Material(), At({0, 0, 500}));   // beyond the far plane
    // The centre at 3.2 is outside the 2.89 half width, so a test of the centre alone would cull
    // it; the box's own extent must count.
    dev.DrawMesh(box, Material(), At({3.2f, 0, 0}));  // partly on screen at the edge
    dev.DrawMesh(box, Material(), glm::scale(At({0, 0, 0}), Vector3(0)));         // scaled to nothing
    dev.DrawMesh(box, Material(), glm::scale(At({0, 0, 0}), Vector3(1, 0, 1)));   // flattened: still drawn
    dev.EndFrame();
    // Drawn are the box at the origin, the one at the edge and the flattened one. A zero scale on
    // one axis still leaves a surface to see, while zero on all three leaves none.
    EXPECT_EQ(dev.Stats().meshDraws, 3);
    EXPECT_EQ(dev.Stats().meshesCulled, 4);
    EXPECT_EQ(dev.Stats().triangles, 3 * 12);
}

TEST(NullRenderDevice, QualityControlsOutlinesShadowsAndParticleBudget) {
    NullRenderDevice dev;
    MeshHandle box = dev.CreateMesh(MeshGen::Box());
    // There must be at least kMaxParticles of these, or the full-budget row could not reach the
    // cap it expects.
    std::vector<Particle> many(10000, Particle{{0, 0, 0}, 0.1f, Color::White()});
    struct Case {
        QualitySettings q;
        int outlines, shadows, particles;
    } cases[] = {
        {{4, true, true, 1.0f}, 1, 1, RenderDevice::kMaxParticles},
        {{0, false, false, 0.5f}, 0, 0, RenderDevice::kMaxParticles / 2},
        {{0, true, true, 0.0f}, 1, 1, 0},
    };
    for (const Case& c : cases) {
        // The same device serves all rows, so each call must fully replace the settings of the row
        // before.
        dev.SetQuality(c.q);
        dev.BeginFrame(64, 64, Color::Black());
        LookAtOrigin(dev);
        Material toon(ShaderKind::ToonLit), unlit(ShaderKind::UnlitColor);
        dev.DrawMesh(box, toon, Matrix4(1.0f));
        dev.DrawMesh(box, unlit, Matrix4(1.0f));  // unlit meshes never get an outline
        dev.DrawBlobShadow({0, 0, 0}, 0.5f);
        dev.DrawParticles(many);
        dev.EndFrame();
        EXPECT_EQ(dev.Stats().outlineDraws, c.outlines);
        EXPECT_EQ(dev.Stats().blobShadows, c.shadows);
        EXPECT_EQ(dev.Stats().particles, c.particles);
        // Particles over the budget are counted as dropped, so drawn and dropped add up to the
        // 10000 submitted.
        EXPECT_EQ(dev.Stats().particlesDropped, 10000 - c.particles);
    }
}

TEST(NullRenderDevice, RefusesBadSubmissionsWithoutDrawing) {
    NullRenderDevice dev;
    const Vector3 nan(std::nanf(""), 0, 0);
    std::vector<Vector3> line{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    std::vector<float> twoWidths{0.1f, 0.2f};
    std::vector<Color> oneColor{Color::Red()};

    dev.DrawUiQuad(UiQuad{});  // outside a frame
    EXPECT_EQ(dev.Stats().rejected, 1);

    dev.BeginFrame(64, 64, Color::Black());
    LookAtOrigin(dev);
    dev.DrawLines(line, twoWidths, oneColor);     // widths neither 1 nor one per point
    dev.DrawLines(std::vector<Vector3>{{0, 0, 0}, nan}, {}, {});
    dev.DrawLines(line, std::vector<float>{0.1f}, oneColor);  // fine
    dev.DrawBlobShadow(nan, 1.0f);
    dev.DrawBlobShadow({0, 0, 0}, -1.0f);
    UiQuad q;
    q.rect = {0, 0, 10, 10};
    dev.DrawUiQuad(q);                 // fine
    q.color.a = 0.0f;
    dev.DrawUiQuad(q);                 // invisible: skipped
    q.color.a = 1.0f;
    q.fillMethod = FillMethod::Horizontal;
    q.fillAmount = 0.0f;
    dev.DrawUiQuad(q);                 // nothing filled: skipped
    q.fillMethod = FillMethod::None;
    q.rect.x = std::nanf("");
    dev.DrawUiQuad(q);                 // rejected
    std::vector<Particle> parts{{nan, 0.1f, Color::White()}, {{0, 0, 0}, -1.0f, Color::White()},
                                {{0, 0, 0}, 0.1f, Color::White()}};
    dev.DrawParticles(parts);
    dev.EndFrame();
    const FrameStats& s = dev.Stats();
    EXPECT_EQ(s.lineStrips, 1);
    EXPECT_EQ(s.blobShadows, 0);
    EXPECT_EQ(s.uiQuads, 1);
    EXPECT_EQ(s.uiQuadsSkipped, 2);
    EXPECT_EQ(s.particles, 1);
    // The five are two line strips, two shadows and the NaN quad. The quad sent before BeginFrame
    // is no longer counted, and bad particles are left out one by one without adding here.
    EXPECT_EQ(s.rejected, 5);
    EXPECT_EQ(dev.FramesSubmitted(), 1);
    Image none;
    EXPECT_FALSE(dev.ReadPixels(none));
}

TEST(NullRenderDevice, NineSliceKeepsCornersAndCoversTheRect) {
    UiQuad q;
    q.rect = {10, 20, 100, 60};
    q.uv = {0, 0, 1, 1};
    UiQuad out[9];
    ASSERT_EQ(NineSliceQuads(q, 16, 0.25f, out), 9);
    EXPECT_EQ(out[0].rect, (UiRect{10, 20, 16, 16}));
    EXPECT_FLOAT_EQ(out[0].uv.u1, 0.25f);
    // The far corner starts one border before the far edges: 10 + 100 - 16 = 94 and 20 + 60 - 16 =
    // 64.
    EXPECT_EQ(out[8].rect, (UiRect{94, 64, 16, 16}));
    EXPECT_FLOAT_EQ(out[8].uv.u0, 0.75f);
    float area = 0;
    for (const UiQuad& o : out) area += o.rect.width * o.rect.height;
    EXPECT_FLOAT_EQ(area, 100.0f * 60.0f);
    // Two borders need 32 px and only 20 are left, so the quad comes back as a single piece.
    q.rect.height = 20;  // too small for two 16 px borders
    EXPECT_EQ(NineSliceQuads(q, 16, 0.25f, out), 1);
}
