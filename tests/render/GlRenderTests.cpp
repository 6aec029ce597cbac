#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render_gl/GlContext.h"
#include "engine/render_gl/GlRenderDevice.h"
#include "engine/render/Render.h"

// Pixel checks through SDL's offscreen driver (EGL, Mesa llvmpipe when there is no
// GPU), once on a desktop GL 3.3 core context and once on GLES 3.0, which proves the
// shaders stay in the subset phones and browsers have.
namespace {

constexpr int kSize = 128;

struct Rgba {
    int r, g, b, a;
};

Rgba PixelAt(const Image& img, int x, int y) {
    if (x < 0 || y < 0 || x >= img.width || y >= img.height) {
        ADD_FAILURE() << "probe (" << x << "," << y << ") outside the image";
        return {-1, -1, -1, -1};
    }
    const uint8_t* p = img.At(x, y);
    return {p[0], p[1], p[2], p[3]};
}

bool Near(const Rgba& p, int r, int g, int b, int tol = 8) {
    return std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol;
}

std::string Describe(const Rgba& p) {
    return "(" + std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," + std::to_string(p.a) + ")";
}

class GlRender : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        GlContextDesc desc;
        desc.width = kSize;
        desc.height = kSize;
        desc.hidden = true;
        desc.offscreen = true;
        desc.gles = GetParam();
        desc.highDpi = false;
        std::string why;
        context = GlContext::Create(desc, &why);
        if (!context) GTEST_SKIP() << "no GL context can be made on this machine: " << why;
        device = GlRenderDevice::Create(*context, &why);
        ASSERT_TRUE(device) << why;
        QualitySettings q;
        q.msaaSamples = 0;
        device->SetQuality(q);
    }
    void TearDown() override {
        device.reset();
        context.reset();
    }
    void Camera(Vector3 eye = {0, 0, -5}) {
        device->SetCamera(glm::lookAtLH(eye, Vector3(0), Vector3(0, 1, 0)),
                          glm::perspectiveLH_NO(glm::radians(60.0f), 1.0f, 0.1f, 100.0f), eye);
        device->SetLight(Vector3(0, 0, 1), Color(1, 1, 1), Color(0.4f, 0.4f, 0.4f));
    }
    Image Frame() {
        Image img;
        EXPECT_TRUE(device->ReadPixels(img));
        EXPECT_EQ(img.width, kSize);
        return img;
    }
    std::unique_ptr<GlContext> context;
    std::unique_ptr<GlRenderDevice> device;
};

}  // namespace

TEST_P(GlRender, ColouredMeshShowsInTheCentre) {
    MeshHandle box = device->CreateMesh(MeshGen::Box({2, 2, 2}));
    MeshHandle ball = device->CreateMesh(MeshGen::Sphere(1.0f));
    struct Case {
        const char* name;
        ShaderKind kind;
        MeshHandle mesh;
        int msaa;
        int r, g, b;
    } cases[] = {
        // The light shines straight at the face the camera sees: fully lit band.
        {"toon box", ShaderKind::ToonLit, box, 0, 230, 40, 40},
        {"unlit sphere", ShaderKind::UnlitColor, ball, 0, 0, 200, 0},
        {"toon box, 4x msaa", ShaderKind::ToonLit, box, 4, 230, 40, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QualitySettings q;
        q.msaaSamples = c.msaa;
        device->SetQuality(q);
        Material m(c.kind);
        m.SetMainColor(Color(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f));
        device->BeginFrame(kSize, kSize, Color(0, 0, 1));
        Camera();
        device->DrawMesh(c.mesh, m, Matrix4(1.0f));
        device->EndFrame();
        Image img = Frame();
        Rgba centre = PixelAt(img, kSize / 2, kSize / 2);
        EXPECT_TRUE(Near(centre, c.r, c.g, c.b, 10)) << Describe(centre);
        EXPECT_TRUE(Near(PixelAt(img, 2, 2), 0, 0, 255, 2)) << "corner shows the clear colour";
        EXPECT_GT(device->Stats().drawCalls, 0);
    }
}

TEST_P(GlRender, ToonShadingHasFewFlatBands) {
    MeshHandle ball = device->CreateMesh(MeshGen::Sphere(1.5f, 48, 32));
    Material m(ShaderKind::ToonLit);
    m.SetMainColor(Color(1, 1, 1));
    m.SetFloat("_Rim", 0.0f);
    device->BeginFrame(kSize, kSize, Color(0, 0, 0));
    Camera();
    device->SetLight(Vector3(1, 0, 0.2f), Color(1, 1, 1), Color(0.3f, 0.3f, 0.3f));
    device->DrawMesh(ball, m, Matrix4(1.0f));
    device->EndFrame();
    Image img = Frame();
    // Across the sphere the brightness takes only a few values (plus edge blends),
    // unlike smooth shading which takes dozens.
    std::vector<int> levels;
    for (int x = 20; x < kSize - 20; ++x) {
        int v = PixelAt(img, x, kSize / 2).r;
        if (v < 20) continue;  // background
        bool seen = false;
        for (int l : levels) seen |= std::abs(l - v) <= 6;
        if (!seen) levels.push_back(v);
    }
    EXPECT_GE(levels.size(), 2u);
    EXPECT_LE(levels.size(), 8u);
}

// A double-sided surface seen from behind is lit as its front would be from there:
// batched (static) and one by one (dynamic) alike.
TEST_P(GlRender, DoubleSidedBackFacesTakeTheLightLikeFronts) {
    Mesh quad;
    quad.positions = {{-0.6f, -0.6f, 0}, {-0.6f, 0.6f, 0}, {0.6f, 0.6f, 0}, {0.6f, -0.6f, 0}};
    quad.normals.assign(4, Vector3(0, 0, -1));  // towards the camera
    quad.indices = {0, 1, 2, 0, 2, 3};
    Material m(ShaderKind::ToonLit);
    m.SetMainColor(Color(0.8f, 0.5f, 0.2f));
    m.doubleSided = true;
    m.outline = false;
    const Matrix4 front = glm::translate(Matrix4(1.0f), Vector3(-0.8f, 0, 0));
    const Matrix4 back = glm::rotate(glm::translate(Matrix4(1.0f), Vector3(0.8f, 0, 0)), glm::pi<float>(), Vector3(0, 1, 0));
    for (bool dynamic : {false, true}) {
        MeshHandle h = device->CreateMesh(quad, dynamic);
        device->BeginFrame(kSize, kSize, Color(0, 0, 0));
        Camera();  // the light comes from the camera's side
        device->DrawMesh(h, m, front);
        device->DrawMesh(h, m, back);
        device->EndFrame();
        Image img = Frame();
        // The camera looks along +z from -z, so world +x is screen right.
        const Rgba f = PixelAt(img, kSize / 2 - 24, kSize / 2), b = PixelAt(img, kSize / 2 + 24, kSize / 2);
        EXPECT_GT(f.r, 180) << (dynamic ? "dynamic" : "static") << ": the front is in the light " << Describe(f);
        EXPECT_TRUE(Near(b, f.r, f.g, f.b, 6)) << (dynamic ? "dynamic" : "static") << ": back " << Describe(b) << ", front " << Describe(f);
    }
}

TEST_P(GlRender, OutlinePassCanBeSwitchedOff) {
    MeshHandle ball = device->CreateMesh(MeshGen::Sphere(1.0f, 32, 24));
    Material m(ShaderKind::ToonLit);
    m.SetMainColor(Color(1, 0.2f, 0.2f));
    m.SetFloat("_OutlineWidth", 0.2f);
    auto darkPixels = [&](bool outlines) {
        QualitySettings q;
        q.msaaSamples = 0;
        q.outlines = outlines;
        device->SetQuality(q);
        device->BeginFrame(kSize, kSize, Color(1, 1, 1));
        Camera();
        device->DrawMesh(ball, m, Matrix4(1.0f));
        device->EndFrame();
        Image img = Frame();
        int dark = 0;
        for (int x = 0; x < kSize; ++x) {
            Rgba p = PixelAt(img, x, kSize / 2);
            if (p.r < 80 && p.g < 80 && p.b < 80) ++dark;
        }
        return dark;
    };
    EXPECT_GE(darkPixels(true), 4);  // a rim on both sides of the ball
    EXPECT_EQ(darkPixels(false), 0);
}

// Without multisampling, edge smoothing blends the pixels along a slanted edge and
// leaves flat areas exactly as drawn; with multisampling it is not drawn at all.
TEST_P(GlRender, EdgeSmoothingSoftensSlantedEdgesOnly) {
    MeshHandle box = device->CreateMesh(MeshGen::Box({2, 2, 2}));
    Material m(ShaderKind::UnlitColor);
    m.SetMainColor(Color(1, 1, 1));
    const Matrix4 tilted = glm::rotate(Matrix4(1.0f), glm::radians(20.0f), Vector3(0, 0, 1));
    struct Result {
        int blends;  // pixels between the two colours along rows crossing the edges
        int calls;
        Rgba centre, corner;
    };
    auto draw = [&](int msaa, bool smooth) {
        QualitySettings q;
        q.msaaSamples = msaa;
        q.smoothEdges = smooth;
        q.outlines = false;
        device->SetQuality(q);
        device->BeginFrame(kSize, kSize, Color(0, 0, 0));
        Camera();
        device->DrawMesh(box, m, tilted);
        device->EndFrame();
        Image img = Frame();
        Result out{0, device->Stats().drawCalls, PixelAt(img, kSize / 2, kSize / 2), PixelAt(img, 2, 2)};
        for (int y = 20; y < kSize - 20; y += 4)
            for (int x = 0; x < kSize; ++x) {
                const int v = PixelAt(img, x, y).r;
                if (v > 24 && v < 232) ++out.blends;
            }
        return out;
    };
    const Result hard = draw(0, false), smooth = draw(0, true), multi = draw(4, true);
    EXPECT_EQ(hard.blends, 0) << "a single-sampled unlit edge is hard";
    EXPECT_GE(smooth.blends, 20) << "smoothing blends along both slanted sides";
    EXPECT_GE(multi.blends, 20);
    EXPECT_TRUE(Near(smooth.centre, 255, 255, 255, 0)) << Describe(smooth.centre);
    EXPECT_TRUE(Near(smooth.corner, 0, 0, 0, 0)) << Describe(smooth.corner);
    EXPECT_EQ(smooth.calls, hard.calls + 1) << "one full-screen pass";
    EXPECT_EQ(multi.calls, hard.calls) << "multisampled frames are not smoothed again";
}

TEST_P(GlRender, DynamicMeshUpdatesInPlace) {
    MeshHandle h = device->CreateMesh(MeshGen::Box({1, 1, 1}), true);
    Material m(ShaderKind::UnlitColor);
    m.SetMainColor(Color(1, 1, 0));
    Mesh moved = MeshGen::Box({1, 1, 1});
    for (int frame = 0; frame < 2; ++frame) {
        if (frame == 1) {
            // Twice the vertices after the update: the buffer has to grow.
            moved.Append(MeshGen::Box({1, 1, 1}), glm::translate(Matrix4(1.0f), Vector3(1.5f, 0, 0)));
            for (Vector3& p : moved.positions) p.x += 0.25f;
            ASSERT_TRUE(device->UpdateMesh(h, moved));
        }
        device->BeginFrame(kSize, kSize, Color(0, 0, 0));
        Camera();
        device->DrawMesh(h, m, Matrix4(1.0f));
        device->EndFrame();
        Image img = Frame();
        // The camera looks along +z from -z, so world +x is screen right.
        Rgba right = PixelAt(img, kSize / 2 + 30, kSize / 2);
        const bool covered = Near(right, 255, 255, 0, 4), empty = Near(right, 0, 0, 0, 2);
        EXPECT_TRUE(frame == 0 ? empty : covered) << "frame " << frame << " " << Describe(right);
    }
}

// Static meshes merge into batches kept across frames; a frame's draws must still show
// exactly where and how they were asked for, also when the set of draws or a mesh changes.
TEST_P(GlRender, BatchedMeshesKeepPlaceColourAndShapeAcrossFrames) {
    MeshHandle box = device->CreateMesh(MeshGen::Box({0.5f, 0.5f, 0.5f}));
    MeshHandle ball = device->CreateMesh(MeshGen::Sphere(0.3f));
    struct Obj {
        MeshHandle mesh;
        Vector3 at;
        Color color;
    };
    std::vector<Obj> objs;
    for (int i = 0; i < 9; ++i) {
        const float x = static_cast<float>(i % 3 - 1) * 1.4f, y = static_cast<float>(i / 3 - 1) * 1.4f;
        objs.push_back({i % 2 ? ball : box, {x, y, 0}, Color(0.1f * static_cast<float>(i), 1.0f - 0.1f * static_cast<float>(i), 0.5f)});
    }
    const CameraState* cam = nullptr;
    auto screen = [&](Vector3 p) {
        Vector4 c = cam->projection * cam->view * Vector4(p, 1);
        return std::pair<int, int>{static_cast<int>((c.x / c.w * 0.5f + 0.5f) * kSize),
                                   static_cast<int>((0.5f - c.y / c.w * 0.5f) * kSize)};
    };
    auto draw = [&](const std::vector<size_t>& which, Vector3 shift) {
        device->BeginFrame(kSize, kSize, Color(0, 0, 0));
        Camera();
        cam = &device->CurrentCamera();
        for (size_t i : which) {
            Material m(ShaderKind::UnlitColor);
            m.SetMainColor(objs[i].color);
            device->DrawMesh(objs[i].mesh, m, glm::translate(Matrix4(1.0f), objs[i].at + shift));
        }
        device->EndFrame();
        return Frame();
    };
    auto expectColour = [&](const Image& img, size_t i, Vector3 shift, const char* when) {
        auto [x, y] = screen(objs[i].at + shift);
        const Color& c = objs[i].color;
        Rgba p = PixelAt(img, x, y);
        EXPECT_TRUE(Near(p, static_cast<int>(c.r * 255 + 0.5f), static_cast<int>(c.g * 255 + 0.5f), 128, 3))
            << when << ": object " << i << " " << Describe(p);
    };
    std::vector<size_t> all{0, 1, 2, 3, 4, 5, 6, 7, 8};
    Image img = draw(all, Vector3(0));
    for (size_t i : all) expectColour(img, i, Vector3(0), "first frame");
    EXPECT_EQ(device->Stats().drawCalls, 1) << "nine objects of two meshes in one call";

    // Fewer draws, all moved: the dropped ones leave the background.
    const Vector3 shift(0.1f, 0.05f, 0);
    img = draw({0, 2, 5, 7}, shift);
    for (size_t i : {0, 2, 5, 7}) expectColour(img, i, shift, "after the change");
    for (size_t i : {1, 3, 4, 6, 8}) {
        auto [x, y] = screen(objs[i].at);
        EXPECT_TRUE(Near(PixelAt(img, x, y), 0, 0, 0, 2)) << "object " << i << " was not drawn this frame";
    }

    // The box mesh changes (a static mesh, updated in place): its new shape shows.
    ASSERT_TRUE(device->UpdateMesh(box, MeshGen::Box({1.2f, 0.2f, 0.2f})));
    img = draw(all, Vector3(0));
    auto [cx, cy] = screen(objs[4].at + Vector3(0.45f, 0, 0));  // past the old box, inside the new one
    EXPECT_TRUE(Near(PixelAt(img, cx, cy), 102, 153, 128, 3)) << Describe(PixelAt(img, cx, cy));
    auto [ux, uy] = screen(objs[4].at + Vector3(0, 0.2f, 0));  // inside the old box, above the new one
    EXPECT_TRUE(Near(PixelAt(img, ux, uy), 0, 0, 0, 2)) << Describe(PixelAt(img, ux, uy));

    // A textured static mesh among them shows its image; the others keep their colours.
    Image red(4, 4);
    for (size_t i = 0; i < red.rgba.size(); i += 4) red.rgba[i] = red.rgba[i + 3] = 255;
    const TextureHandle tex = device->CreateTexture(red);
    device->BeginFrame(kSize, kSize, Color(0, 0, 0));
    Camera();
    for (size_t i : all) {
        Material m(ShaderKind::UnlitColor);
        m.SetMainColor(i == 8 ? Color(1, 1, 1) : objs[i].color);
        if (i == 8) m.mainTexture = tex;
        device->DrawMesh(objs[i].mesh, m, glm::translate(Matrix4(1.0f), objs[i].at));
    }
    device->EndFrame();
    img = Frame();
    auto [tx, ty] = screen(objs[8].at);
    EXPECT_TRUE(Near(PixelAt(img, tx, ty), 255, 0, 0, 3)) << "textured: " << Describe(PixelAt(img, tx, ty));
    for (size_t i : {0, 2, 5, 7}) expectColour(img, i, Vector3(0), "beside a textured draw");
}

// A batched lit mesh (static) turns its normals on the graphics card; it must shade and
// outline like the same mesh drawn alone (dynamic, its normal matrix made on the CPU),
// also when the model is stretched, sheared or mirrored.
TEST_P(GlRender, BatchedLitMeshesShadeLikeSingleDrawsUnderAnyTransform) {
    const Mesh sphere = MeshGen::Sphere(1.0f, 32, 24);
    MeshHandle batched = device->CreateMesh(sphere);
    MeshHandle single = device->CreateMesh(sphere, true);
    Matrix4 sheared(1.0f);
    sheared[1][0] = 0.6f;  // x grows with y
    const std::pair<const char*, Matrix4> transforms[] = {
        {"stretched", glm::scale(Matrix4(1.0f), Vector3(1.6f, 0.6f, 1.0f))},
        {"sheared", sheared},
        {"mirrored", glm::scale(glm::rotate(Matrix4(1.0f), 0.7f, Vector3(0, 1, 0)), Vector3(-1.2f, 1.0f, 1.0f))},
    };
    Material m(ShaderKind::ToonLit);
    m.SetMainColor(Color(1, 1, 1));
    m.SetFloat("_Steps", 8.0f);
    for (const auto& [name, model] : transforms) {
        Image img[2];
        for (int k = 0; k < 2; ++k) {
            device->BeginFrame(kSize, kSize, Color(0, 0, 0));
            Camera();
            device->SetLight(glm::normalize(Vector3(1, -0.5f, 0.6f)), Color(1, 1, 1), Color(0.2f, 0.2f, 0.2f));
            device->DrawMesh(k == 0 ? batched : single, m, model);
            device->EndFrame();
            img[k] = Frame();
        }
        int lit = 0, differ = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                Rgba a = PixelAt(img[0], x, y), b = PixelAt(img[1], x, y);
                lit += a.r > 10;
                differ += !Near(a, b.r, b.g, b.b, 6);
            }
        EXPECT_GT(lit, 1000) << name << ": the mesh is on screen";
        // A band edge may fall one pixel apart where the two roundings meet.
        EXPECT_LT(differ, lit / 50) << name << ": " << differ << " of " << lit << " pixels shade differently";
    }
}

// Interface images share atlas pages: many images, one call, each quad showing its own
// image, also after an image changes size and colour, and when they outgrow the pages.
TEST_P(GlRender, InterfaceImagesShareOneCallAndShowTheirOwnPixels) {
    auto solid = [](int w, int h, uint8_t r, uint8_t g, uint8_t b) {
        Image img(w, h);
        for (size_t i = 0; i < img.rgba.size(); i += 4) {
            img.rgba[i] = r;
            img.rgba[i + 1] = g;
            img.rgba[i + 2] = b;
            img.rgba[i + 3] = 255;
        }
        return img;
    };
    std::vector<TextureHandle> tex;
    std::vector<Rgba> want;
    for (int i = 0; i < 6; ++i) {
        const uint8_t r = static_cast<uint8_t>(40 * i), g = static_cast<uint8_t>(250 - 40 * i);
        tex.push_back(device->CreateTexture(solid(20 + 7 * i, 9 + 3 * i, r, g, 90)));
        want.push_back({r, g, 90, 255});
    }
    auto frame = [&](const std::vector<TextureHandle>& images, int cell) {
        device->BeginFrame(kSize, kSize, Color(0, 0, 0));
        UiQuad plain;
        plain.rect = {0, 0, kSize, 8};
        plain.color = Color(1, 1, 1);
        device->DrawUiQuad(plain);  // no image: the page's white patch
        const int perRow = kSize / cell;
        for (size_t i = 0; i < images.size(); ++i) {
            UiQuad q;
            q.rect = {static_cast<float>(static_cast<int>(i) % perRow * cell), static_cast<float>(8 + static_cast<int>(i) / perRow * cell),
                      static_cast<float>(cell), static_cast<float>(cell)};
            q.texture = images[i];
            device->DrawUiQuad(q);
        }
        device->EndFrame();
        return Frame();
    };
    auto centre = [&](const Image& img, size_t i, int cell) {
        const int perRow = kSize / cell;
        return PixelAt(img, static_cast<int>(i) % perRow * cell + cell / 2, 8 + static_cast<int>(i) / perRow * cell + cell / 2);
    };
    Image img = frame(tex, 20);
    EXPECT_EQ(device->Stats().drawCalls, 1);
    EXPECT_TRUE(Near(PixelAt(img, 64, 4), 255, 255, 255, 1)) << Describe(PixelAt(img, 64, 4));
    for (size_t i = 0; i < tex.size(); ++i)
        EXPECT_TRUE(Near(centre(img, i, 20), want[i].r, want[i].g, want[i].b, 2)) << "image " << i << " " << Describe(centre(img, i, 20));

    // One image grows and turns red, as a counter's text does when it changes.
    ASSERT_TRUE(device->UpdateTexture(tex[2], solid(90, 40, 250, 10, 10)));
    want[2] = {250, 10, 10, 255};
    img = frame(tex, 20);
    for (size_t i = 0; i < tex.size(); ++i)
        EXPECT_TRUE(Near(centre(img, i, 20), want[i].r, want[i].g, want[i].b, 2)) << "after the update, image " << i;

    // More large images in one frame than the pages hold: the rest draw on their own.
    std::vector<TextureHandle> big;
    for (int i = 0; i < 20; ++i) big.push_back(device->CreateTexture(solid(500, 500, static_cast<uint8_t>(10 * i), 200, 30)));
    img = frame(big, 16);
    for (size_t i = 0; i < big.size(); ++i)
        EXPECT_TRUE(Near(centre(img, i, 16), static_cast<int>(10 * i), 200, 30, 2)) << "large image " << i << " " << Describe(centre(img, i, 16));
    EXPECT_GT(device->Stats().drawCalls, 1);
    EXPECT_LE(device->Stats().drawCalls, 12) << "most of them still share pages";
    // And the small ones still show right once the pages were cleared for the big ones.
    img = frame(tex, 20);
    for (size_t i = 0; i < tex.size(); ++i)
        EXPECT_TRUE(Near(centre(img, i, 20), want[i].r, want[i].g, want[i].b, 2)) << "after the pages filled, image " << i;
}

TEST_P(GlRender, TextLabelLeavesGlyphPixelsInsideItsRect) {
    TextRenderer text;
    ASSERT_TRUE(text.Ready());
    TextStyle style;
    style.fontSize = 28;
    style.color = Color(1, 1, 1);
    style.alignH = TextAlignH::Center;
    style.alignV = TextAlignV::Middle;
    const UiRect rect{4, 32, 120, 64};
    device->BeginFrame(kSize, kSize, Color(0, 0, 0));
    TextLayout l = text.Draw(*device, "Roundup", style, rect);
    device->EndFrame();
    Image img = Frame();
    int inside = 0, outside = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            bool lit = PixelAt(img, x, y).r > 40;
            if (rect.Contains(static_cast<float>(x), static_cast<float>(y))) inside += lit;
            else outside += lit;
        }
    const float area = l.bounds.width * l.bounds.height;
    EXPECT_GT(inside, static_cast<int>(area * 0.08f)) << "too few glyph pixels";
    EXPECT_LT(inside, static_cast<int>(area * 0.7f)) << "a filled box, not glyphs";
    EXPECT_EQ(outside, 0);
    text.ReleaseTextures();
}

TEST_P(GlRender, FillAmountCoversThatShareOfTheRect) {
    const UiRect rect{16, 16, 96, 96};
    struct Case {
        const char* name;
        FillMethod method;
        bool fromEnd;
        int filledX, filledY, emptyX, emptyY;  // probe points
    } cases[] = {
        {"horizontal from the left", FillMethod::Horizontal, false, 30, 64, 98, 64},
        {"horizontal from the right", FillMethod::Horizontal, true, 98, 64, 30, 64},
        {"vertical from the bottom", FillMethod::Vertical, false, 64, 98, 64, 30},
        {"radial clockwise from 12", FillMethod::Radial360, false, 98, 64, 30, 64},
        {"radial counter-clockwise", FillMethod::Radial360, true, 30, 64, 98, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiQuad q;
        q.rect = rect;
        q.color = Color(1, 0.5f, 0);
        q.fillMethod = c.method;
        q.fillFromEnd = c.fromEnd;
        q.fillAmount = 0.5f;
        device->BeginFrame(kSize, kSize, Color(0, 0, 0));
        device->DrawUiQuad(q);
        device->EndFrame();
        Image img = Frame();
        EXPECT_TRUE(Near(PixelAt(img, c.filledX, c.filledY), 255, 128, 0, 3)) << Describe(PixelAt(img, c.filledX, c.filledY));
        EXPECT_TRUE(Near(PixelAt(img, c.emptyX, c.emptyY), 0, 0, 0, 0)) << Describe(PixelAt(img, c.emptyX, c.emptyY));
        if (c.method == FillMethod::Horizontal && !c.fromEnd) {
            // Exactly the left half: columns 16..63 coloured, 64..111 not.
            int coloured = 0;
            for (int x = 0; x < kSize; ++x) coloured += PixelAt(img, x, 64).r > 128;
            EXPECT_EQ(coloured, 48);
            EXPECT_GT(PixelAt(img, 63, 64).r, 200);
            EXPECT_EQ(PixelAt(img, 64, 64).r, 0);
        }
    }
}

TEST_P(GlRender, InvisibleImagesLeaveTheBackground) {
    Image sprite = ProceduralSprites::Circle(32, Color(1, 1, 1));
    TextureHandle tex = device->CreateTexture(sprite);
    UiQuad q;
    q.rect = {0, 0, kSize, kSize};
    q.texture = tex;
    q.color = Color(1, 0, 0, 0);  // alpha 0
    device->BeginFrame(kSize, kSize, Color(0.2f, 0.4f, 0.6f));
    device->DrawUiQuad(q);
    device->EndFrame();
    Image img = Frame();
    for (int y = 0; y < kSize; y += 7)
        for (int x = 0; x < kSize; x += 7) ASSERT_TRUE(Near(PixelAt(img, x, y), 51, 102, 153, 1)) << x << "," << y;
    // The same image at full alpha: the disc shows, its transparent corners do not.
    q.color = Color(1, 0, 0, 1);
    device->BeginFrame(kSize, kSize, Color(0.2f, 0.4f, 0.6f));
    device->DrawUiQuad(q);
    device->EndFrame();
    img = Frame();
    EXPECT_TRUE(Near(PixelAt(img, 64, 64), 255, 0, 0, 2));
    EXPECT_TRUE(Near(PixelAt(img, 1, 1), 51, 102, 153, 1)) << Describe(PixelAt(img, 1, 1));
}

TEST_P(GlRender, RoundedCornersAndHalfAlphaBlend) {
    UiQuad q;
    q.rect = {16, 16, 96, 96};
    q.color = Color(1, 1, 1, 0.5f);
    q.cornerRadius = 24;
    device->BeginFrame(kSize, kSize, Color(0, 0, 0));
    device->DrawUiQuad(q);
    device->EndFrame();
    Image img = Frame();
    EXPECT_TRUE(Near(PixelAt(img, 64, 64), 128, 128, 128, 2)) << Describe(PixelAt(img, 64, 64));
    EXPECT_TRUE(Near(PixelAt(img, 17, 17), 0, 0, 0, 0)) << "the corner is cut away";
    EXPECT_TRUE(Near(PixelAt(img, 64, 17), 128, 128, 128, 2)) << "edges stay straight";
}

TEST_P(GlRender, LinesParticlesAndBlobShadowsDraw) {
    MeshHandle floor = device->CreateMesh(MeshGen::Plane(20, 20));
    Material white(ShaderKind::UnlitColor);
    // Camera above the floor looking down.
    const Vector3 eye(0, 6, -0.01f);
    auto top = [&]() {
        device->SetCamera(glm::lookAtLH(eye, Vector3(0), Vector3(0, 0, 1)),
                          glm::perspectiveLH_NO(glm::radians(60.0f), 1.0f, 0.1f, 100.0f), eye);
    };
    std::vector<Vector3> line{{-5, 0.05f, 0}, {0, 0.05f, 0}, {5, 0.05f, 0}};
    std::vector<Particle> parts{{{2, 0.5f, 2}, 1.0f, Color(0, 1, 0)}};
    device->BeginFrame(kSize, kSize, Color(0, 0, 0));
    top();
    device->DrawMesh(floor, white, Matrix4(1.0f));
    device->DrawBlobShadow({-2, 0, -2}, 1.0f, 0.8f);
    device->DrawLines(line, std::vector<float>{0.4f}, std::vector<Color>{Color(1, 0, 0)});
    device->DrawParticles(parts);
    device->EndFrame();
    Image img = Frame();
    EXPECT_EQ(device->Stats().lineStrips, 1);
    Rgba mid = PixelAt(img, 64, 64);
    EXPECT_TRUE(Near(mid, 255, 0, 0, 4)) << "ribbon through the centre " << Describe(mid);
    // Find the shadow and particle by projecting their centres.
    const CameraState& cam = device->CurrentCamera();
    auto project = [&](Vector3 p) {
        Vector4 c = cam.projection * cam.view * Vector4(p, 1);
        return std::pair<int, int>{static_cast<int>((c.x / c.w * 0.5f + 0.5f) * kSize),
                                   static_cast<int>((0.5f - c.y / c.w * 0.5f) * kSize)};
    };
    auto [sx, sy] = project({-2, 0, -2});
    Rgba shadow = PixelAt(img, sx, sy);
    EXPECT_LT(shadow.r, 120) << "shadow centre is dark " << Describe(shadow);
    EXPECT_GT(PixelAt(img, sx, sy - 24).r, 240) << "floor just outside it stays white";
    auto [px, py] = project({2, 0.5f, 2});
    Rgba particle = PixelAt(img, px, py);
    EXPECT_TRUE(particle.g > 200 && particle.r < 60) << Describe(particle);
}

TEST_P(GlRender, ScreenshotRoundTripsThroughPng) {
    UiQuad q;
    q.rect = {10, 20, 50, 30};
    q.color = Color(0.9f, 0.1f, 0.3f);
    device->BeginFrame(kSize, kSize, Color(0.1f, 0.1f, 0.1f));
    device->DrawUiQuad(q);
    device->EndFrame();
    Image img = Frame();
    // Rows come back top first: the quad's top-left corner is at (10, 20).
    EXPECT_TRUE(Near(PixelAt(img, 11, 21), 230, 26, 77, 2));
    EXPECT_TRUE(Near(PixelAt(img, 11, 18), 26, 26, 26, 2));
    const std::string path = std::string(ROUNDUP_BINARY_DIR) + "/render_test_shot_" + (GetParam() ? "es" : "gl") + ".png";
    std::string why;
    ASSERT_TRUE(SavePng(path, img, &why)) << why;
    Image back;
    ASSERT_TRUE(LoadPng(path, back, &why)) << why;
    EXPECT_EQ(back.width, img.width);
    EXPECT_EQ(back.rgba, img.rgba);
    std::remove(path.c_str());
    EXPECT_FALSE(LoadPng(path, back, &why));
    EXPECT_FALSE(why.empty());
}

TEST_P(GlRender, ViewportLargerThanTheWindowRendersOffscreen) {
    UiQuad q;
    q.rect = {300, 400, 20, 20};
    q.color = Color(0, 1, 0);
    device->BeginFrame(512, 640, Color(0, 0, 0));
    device->DrawUiQuad(q);
    device->EndFrame();
    Image img;
    ASSERT_TRUE(device->ReadPixels(img));
    ASSERT_EQ(img.width, 512);
    ASSERT_EQ(img.height, 640);
    EXPECT_TRUE(Near(PixelAt(img, 310, 410), 0, 255, 0, 1));
    EXPECT_TRUE(Near(PixelAt(img, 310, 390), 0, 0, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Contexts, GlRender, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Gles3" : "Gl33Core"; });
