/*
 * Measures drawing cost with one synthetic scene on two devices: the offscreen GL one, where each
 * timed frame is finished before the next, and the null one, which leaves just the CPU side. A
 * further benchmark streams a changing rope mesh to the GL device. The GL benchmarks share a
 * single context and device, created on first use, and are skipped with its error if that failed.
 * Scene::Create has to run before Scene::Draw, on the same device, because the handles it stores
 * come from there.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render_gl/GlContext.h"
#include "engine/render_gl/GlRenderDevice.h"
#include "engine/render/NullRenderDevice.h"
#include "engine/render/ProceduralSprites.h"
#include "engine/render/TextRenderer.h"

namespace {

// A play scene: an arena floor, 200 characters of 4 meshes each (body capsule, head
// sphere, two legs) with blob shadows, 2,000 particles, and a full interface of 30
// quads and 10 text labels, one of which (a counter) changes every frame.
struct Scene {
    MeshHandle floor, body, head, leg;
    TextureHandle coin, panel;
    // Entries 0 to 7 colour the crowd and the last one is the ground. Draw relies on this order
    // through i % 8 and back().
    std::vector<Material> materials;
    std::vector<Particle> particles;
    TextSpriteSet sprites;
    int frame = 0;

    // Call once per Scene: it appends to the vectors, so a second call would double the particles
    // and put the first ground material among the others.
    void Create(RenderDevice& d) {
        floor = d.CreateMesh(MeshGen::Plane(24, 24, 8, 8));
        body = d.CreateMesh(MeshGen::Capsule(0.25f, 0.9f, 16, 4));
        head = d.CreateMesh(MeshGen::Sphere(0.2f, 16, 10));
        leg = d.CreateMesh(MeshGen::Capsule(0.08f, 0.45f, 8, 2));
        coin = d.CreateTexture(ProceduralSprites::Coin(64));
        panel = d.CreateTexture(ProceduralSprites::RoundedPanel(64, 64, 16));
        // Becomes sprite index 0, which the counter label's <sprite=0> tag refers to.
        sprites.sprites.push_back({coin, {}, 1.0f});
        for (int i = 0; i < 8; ++i) {
            Material m(ShaderKind::ToonLit);
            m.SetMainColor(Color(0.3f + 0.08f * i, 0.5f, 0.9f - 0.08f * i));
            materials.push_back(m);
        }
        Material ground(ShaderKind::ToonLit);
        ground.SetMainColor(Color(0.55f, 0.75f, 0.45f));
        ground.outline = false;
        materials.push_back(ground);
        for (int i = 0; i < 2000; ++i) {
            // Scatters the particles on rings by angle and radius without using random numbers, so
            // each run draws the same cloud. For i = 100 the angle is 37 radians, the radius 1.3
            // and the height 1.2.
            float a = static_cast<float>(i) * 0.37f, r = 1.0f + static_cast<float>(i % 97) * 0.1f;
            particles.push_back({{std::cos(a) * r, 0.3f + static_cast<float>(i % 13) * 0.1f, std::sin(a) * r},
                                 0.15f, Color(1.0f, 0.8f, 0.3f, 0.7f)});
        }
    }

    // Camera and light are set after BeginFrame and before the first mesh. The frame counter
    // drives all motion, so the picture depends on the number of calls and not on the clock.
    void Draw(RenderDevice& d, TextRenderer& text, int w, int h) {
        ++frame;
        d.BeginFrame(w, h, Color(0.42f, 0.70f, 0.93f));
        const Vector3 eye(0, 16, -11);
        d.SetCamera(glm::lookAtLH(eye, Vector3(0, 0, 0.5f), Vector3(0, 1, 0)),
                    glm::perspectiveLH_NO(glm::radians(50.0f), static_cast<float>(w) / static_cast<float>(h), 0.3f, 100.0f), eye);
        d.SetLight(Vector3(0.4f, -1.0f, 0.3f), Color(1, 0.97f, 0.92f), Color(0.55f, 0.58f, 0.65f));
        d.DrawMesh(floor, materials.back(), Matrix4(1.0f));
        const float t = static_cast<float>(frame) * 0.05f;
        for (int i = 0; i < 200; ++i) {
            // A 10 x 20 crowd that fills the portrait view of the arena.
            const float x = -3.6f + static_cast<float>(i % 10) * 0.8f, z = -6.0f + static_cast<float>(i / 10) * 0.95f;
            // Translating before rotating spins each character on its own spot, and adding i gives
            // each a different facing. For i = 57 the spot is x = 2.0, z = -1.25.
            const Matrix4 root = glm::rotate(glm::translate(Matrix4(1.0f), Vector3(x, 0, z)), t + static_cast<float>(i), Vector3(0, 1, 0));
            const Material& m = materials[static_cast<size_t>(i) % 8];
            d.DrawMesh(body, m, glm::translate(root, Vector3(0, 0.9f, 0)));
            d.DrawMesh(head, m, glm::translate(root, Vector3(0, 1.55f, 0)));
            // The legs get opposite signs of this angle, at most 0.4 radians, so one goes forward
            // as the other goes back.
            const float swing = std::sin(t * 4 + static_cast<float>(i)) * 0.4f;
            d.DrawMesh(leg, m, glm::rotate(glm::translate(root, Vector3(-0.12f, 0.3f, 0)), swing, Vector3(1, 0, 0)));
            d.DrawMesh(leg, m, glm::rotate(glm::translate(root, Vector3(0.12f, 0.3f, 0)), -swing, Vector3(1, 0, 0)));
            d.DrawBlobShadow(Vector3(x, 0, z), 0.35f);
        }
        d.DrawParticles(particles);
        // Interface: 30 quads and 10 labels.
        const float sx = static_cast<float>(w) / 1080.0f;
        // Positions are laid out for a width of 1080 and scaled by sx. Quad 8 is column 2, row 1,
        // at (370, 160); at width 540 it lands on (185, 80).
        for (int i = 0; i < 30; ++i) {
            UiQuad q;
            q.rect = {(20.0f + static_cast<float>(i % 6) * 175.0f) * sx, (40.0f + static_cast<float>(i / 6) * 120.0f) * sx,
                      160 * sx, 100 * sx};
            q.color = Color(1, 1, 1, 0.85f);
            // Cycles through three kinds of quad, ten of each: textured, rounded corners and
            // radial fill.
            if (i % 3 == 0) q.texture = panel;
            else if (i % 3 == 1) q.cornerRadius = 18 * sx;
            else {
                q.fillMethod = FillMethod::Radial360;
                q.fillAmount = 0.6f;
            }
            d.DrawUiQuad(q);
        }
        TextStyle style;
        style.fontSize = 48 * sx;
        style.alignH = TextAlignH::Center;
        style.alignV = TextAlignV::Middle;
        for (int i = 0; i < 10; ++i) {
            const UiRect r{0, (1200.0f + static_cast<float>(i) * 70.0f) * sx, static_cast<float>(w), 60 * sx};
            // The frame number makes this string new on every call, while the other nine labels
            // repeat and can show the benefit of any caching.
            if (i == 0) text.Draw(d, std::to_string(frame) + " <sprite=0>", style, r, &sprites);
            else text.Draw(d, "Label number " + std::to_string(i), style, r);
        }
        d.EndFrame();
        text.EndFrame();
    }
};

// The context is declared first because members are destroyed in reverse order: the device must go
// while its context still exists.
struct Offscreen {
    std::unique_ptr<GlContext> context;
    std::unique_ptr<GlRenderDevice> device;
    std::string error;
};

// The static is initialised once, on the first call. A failure is kept as well, so later
// benchmarks report the same error instead of trying again.
Offscreen& SharedOffscreen() {
    static Offscreen o = [] {
        Offscreen s;
        GlContextDesc desc;
        desc.width = 540;
        desc.height = 960;
        desc.hidden = true;
        desc.offscreen = true;
        s.context = GlContext::Create(desc, &s.error);
        // Without a context the device stays null and error keeps the context's message. Callers
        // need to test only device.
        if (s.context) s.device = GlRenderDevice::Create(*s.context, &s.error);
        return s;
    }();
    return o;
}

}  // namespace

// Frame time on the offscreen GL driver (Mesa llvmpipe without a GPU), GPU work
// included: args are the viewport width (height = 16:9 portrait) and MSAA samples.
static void BM_RenderFrame(benchmark::State& state) {
    Offscreen& o = SharedOffscreen();
    if (!o.device) {
        state.SkipWithError(("no GL context: " + o.error).c_str());
        return;
    }
    // Integer arithmetic that is exact for the registered widths: 540 gives 960 and 1080 gives
    // 1920.
    const int w = static_cast<int>(state.range(0)), h = w * 16 / 9;
    QualitySettings q;
    q.msaaSamples = static_cast<int>(state.range(1));
    q.outlines = true;
    o.device->SetQuality(q);
    TextRenderer text;
    Scene scene;
    scene.Create(*o.device);
    scene.Draw(*o.device, text, w, h);  // warm caches and buffers
    // Completes the warm-up frame so that its remaining GPU work isn't charged to the first timed
    // one.
    o.device->Finish();
    for (auto _ : state) {
        scene.Draw(*o.device, text, w, h);
        o.device->Finish();
    }
    // Read once after the loop, so the counters are not averages over the iterations.
    const FrameStats& s = o.device->Stats();
    state.counters["drawCalls"] = s.drawCalls;
    state.counters["meshes"] = s.meshDraws;
    state.counters["triangles"] = s.triangles;
    state.counters["particles"] = s.particles;
    state.counters["uiQuads"] = s.uiQuads;
    // The shared device lives on after this run, so the textures of this local text renderer are
    // released here.
    text.ReleaseTextures();
}
BENCHMARK(BM_RenderFrame)->Args({540, 0})->Args({540, 4})->Args({1080, 0})->Unit(benchmark::kMillisecond);

// The same scene on the null device: the CPU cost of recording, culling and counting.
static void BM_RenderFrameNull(benchmark::State& state) {
    NullRenderDevice device;
    TextRenderer text;
    Scene scene;
    scene.Create(device);
    for (auto _ : state) scene.Draw(device, text, 1080, 1920);
    state.counters["meshes"] = device.Stats().meshDraws;
}
BENCHMARK(BM_RenderFrameNull)->Unit(benchmark::kMicrosecond);

// Rebuilding and re-uploading the rope tube each frame (arg: rope points).
static void BM_RopeTubeUpdate(benchmark::State& state) {
    Offscreen& o = SharedOffscreen();
    if (!o.device) {
        state.SkipWithError(("no GL context: " + o.error).c_str());
        return;
    }
    const int n = static_cast<int>(state.range(0));
    std::vector<Vector3> pts(static_cast<size_t>(n));
    Mesh tube;
    // The box only provides a handle; the first UpdateMesh replaces it with the tube.
    MeshHandle h = o.device->CreateMesh(MeshGen::Box(), true);
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (int i = 0; i < n; ++i) {
            float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
            // A ring of radius 3 with five ripples, its height running between 0.08 and 0.12. The
            // frame number shifts the ripples, so every upload carries new positions.
            pts[static_cast<size_t>(i)] = {std::cos(a) * 3.0f, 0.1f + 0.02f * std::sin(a * 5 + static_cast<float>(frame)), std::sin(a) * 3.0f};
        }
        MeshGen::Tube(pts, {0.06f, 8, true, false}, tube);
        o.device->UpdateMesh(h, tube);
    }
    // Outside the loop, so iterations do not each wait for the GPU. The queued uploads are
    // finished before the mesh is destroyed.
    o.device->Finish();
    o.device->DestroyMesh(h);
    state.counters["triangles"] = static_cast<double>(tube.TriangleCount());
}
BENCHMARK(BM_RopeTubeUpdate)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
