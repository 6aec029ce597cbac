#pragma once
// The low-level renderer: meshes and textures held by handle, and one frame of draw
// submissions. Two back-ends: NullRenderDevice (tests, headless runs; validates and
// counts everything, draws nothing) and GlRenderDevice (OpenGL 3.3 core / GLES 3.0).
//
// A frame:
//   BeginFrame(w, h, clear)            viewport in pixels and the clear colour
//   SetCamera(view, proj, position)    world -> clip; kept across frames until set again
//   SetLight(direction, colour, ambient)   the directional light; kept across frames
//   DrawMesh / DrawBlobShadow / DrawLines / DrawParticles   the 3D scene, any order
//   DrawUiQuad                         interface, drawn last, in submission order
//   EndFrame()                         culls, sorts and renders everything
// Draws are recorded and only rendered by EndFrame, so the call order between the 3D
// calls does not matter; materials are copied, so the caller may change or drop them
// right after the call.
#include "engine/core/Math.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderTypes.h"

#include <cstdint>
#include <span>
#include <vector>

struct QualitySettings {
    int msaaSamples = 4;              // 0 or 1: off; clamped to what the GPU offers
    bool outlines = true;             // inverted-hull outline pass on toon meshes
    bool shadows = true;              // blob shadows
    float particleBudgetScale = 1.0f; // scales the per-frame particle cap (RenderDevice::kMaxParticles)
    bool smoothEdges = false;         // without multisampling: a full-screen pass that softens edges
};

// One camera-facing particle; size is its diameter in metres.
struct Particle {
    Vector3 position{0, 0, 0};
    float size = 0.1f;
    Color color = Color::White();
};

enum class FillMethod : uint8_t {
    None,
    Horizontal,  // shows fillAmount of the width from the left (from the right with fillFromEnd)
    Vertical,    // from the bottom (from the top with fillFromEnd)
    Radial360,   // a pie from 12 o'clock, clockwise (counter-clockwise with fillFromEnd)
};

// One interface quad in pixels (origin top-left). The texture is optional (plain colour
// without one); uv picks the part of it shown. cornerRadius rounds the rectangle (in
// pixels), for panels drawn without an image.
struct UiQuad {
    UiRect rect;
    Color color = Color::White();
    TextureHandle texture;
    UvRect uv;
    float fillAmount = 1.0f;
    FillMethod fillMethod = FillMethod::None;
    bool fillFromEnd = false;
    float cornerRadius = 0.0f;
};

// Splits a 9-slice image quad: corners keep `borderPx` pixels on screen showing
// `borderUv` of the texture, edges stretch one way, the middle both. Returns the
// number of quads written to out (9, or 1 when the rectangle is too small to slice).
int NineSliceQuads(const UiQuad& quad, float borderPx, float borderUv, UiQuad out[9]);

struct TextureOptions {
    bool linearFilter = true;
    bool repeat = false;  // clamp to edge otherwise
};

// What one frame did; read it after EndFrame.
struct FrameStats {
    int meshDraws = 0;         // meshes drawn after culling
    int meshesCulled = 0;      // outside the view
    int outlineDraws = 0;
    int triangles = 0;         // of meshes drawn, outlines excluded
    int blobShadows = 0;
    int lineStrips = 0;
    int particles = 0;
    int particlesDropped = 0;  // over the budget
    int uiQuads = 0;
    int uiQuadsSkipped = 0;    // fully transparent, empty or zero fill
    int rejected = 0;          // refused submissions (bad handle, bad data, outside a frame)
    int drawCalls = 0;         // calls the back-end issued to the GPU (0 on the null device)
};

struct CameraState {
    Matrix4 view{1.0f};
    Matrix4 projection{1.0f};
    Vector3 position{0, 0, 0};
};

struct LightState {
    Vector3 direction = Vec3::Normalized(Vector3(0.4f, -1.0f, 0.3f));  // the way the light travels
    Color color{1, 1, 1, 1};
    Color ambient{0.45f, 0.45f, 0.5f, 1};
};

enum class RenderQueue : uint8_t { Opaque, Transparent, Overlay };

// One frame as recorded; back-ends render it in Submit. Spans index into the arrays.
struct FrameData {
    struct MeshDraw {
        uint32_t meshSlot;
        ShaderKind kind;
        RenderQueue queue;
        bool doubleSided;
        bool outline;
        int textureSlot;  // -1: none
        uint32_t firstProperty, propertyCount;
        Matrix4 model;
        Vector3 worldCenter;  // of the bounds, for sorting
        float worldRadius;    // of the bounds' sphere under the model's largest scale
    };
    struct BlobShadow {
        Vector3 position;
        float radius, strength;
    };
    struct LineStrip {
        uint32_t first, count;
        bool loop;
    };
    struct UiDraw {
        UiQuad quad;
        int textureSlot;
    };

    int width = 0, height = 0;
    Color clear;
    CameraState camera;
    LightState light;
    QualitySettings quality;
    std::vector<MeshDraw> meshes;  // after culling
    std::vector<MaterialProperty> properties;
    std::vector<BlobShadow> shadows;
    std::vector<Vector3> linePoints;
    std::vector<float> lineWidths;  // one per point
    std::vector<Color> lineColors;  // one per point
    std::vector<LineStrip> lines;
    std::vector<Particle> particles;
    std::vector<UiDraw> ui;

    void Clear();
};

class RenderDevice {
public:
    // Particles drawn per frame at budget scale 1; the rest are dropped and counted.
    static constexpr int kMaxParticles = 8192;

    RenderDevice();
    RenderDevice(const RenderDevice&) = delete;
    RenderDevice& operator=(const RenderDevice&) = delete;
    virtual ~RenderDevice();

    // Every device gets a serial number never used again in the process, so holders of
    // its handles (text caches) can tell whether it still exists before touching it.
    uint64_t Serial() const { return serial; }
    static bool IsLive(const RenderDevice* device, uint64_t serial);

    virtual const char* Name() const = 0;
    // False for a device that never shows a pixel (the null device): images handed to
    // it need the right size, not their contents.
    virtual bool ShowsPixels() const { return true; }

    // --- resources. A refused call logs why and returns a null handle / false.
    // Uploads a mesh; dynamic meshes are meant to be updated often (the rope tube).
    [[nodiscard]] MeshHandle CreateMesh(const Mesh& mesh, bool dynamic = false);
    // Replaces the mesh behind a handle (any size); false for a stale handle or bad mesh.
    bool UpdateMesh(MeshHandle handle, const Mesh& mesh);
    void DestroyMesh(MeshHandle handle);  // a null or stale handle is ignored
    bool IsValid(MeshHandle handle) const;
    [[nodiscard]] TextureHandle CreateTexture(const Image& image, const TextureOptions& options = {});
    bool UpdateTexture(TextureHandle handle, const Image& image);
    void DestroyTexture(TextureHandle handle);
    bool IsValid(TextureHandle handle) const;
    // Pixel size of a texture; (0, 0) for an invalid handle.
    void TextureSize(TextureHandle handle, int& width, int& height) const;
    int MeshCount() const;
    int TextureCount() const;

    void SetQuality(const QualitySettings& q);
    const QualitySettings& Quality() const { return quality; }
    int ParticleBudget() const;  // particles per frame at the present quality

    // --- the frame
    void BeginFrame(int width, int height, const Color& clear);
    void SetCamera(const Matrix4& view, const Matrix4& projection, const Vector3& position);
    void SetLight(const Vector3& direction, const Color& color, const Color& ambient);
    void DrawMesh(MeshHandle mesh, const Material& material, const Matrix4& model);
    // A soft dark disc lying on the ground at `position` (its y is the ground height).
    void DrawBlobShadow(const Vector3& position, float radius, float strength = 0.45f);
    // A camera-facing ribbon through the points. widths and colors hold one entry per
    // point, or a single entry for all (empty: 0.05 m, white). loop joins the ends.
    void DrawLines(std::span<const Vector3> points, std::span<const float> widths,
                   std::span<const Color> colors, bool loop = false);
    void DrawParticles(std::span<const Particle> particles);
    void DrawUiQuad(const UiQuad& quad);
    void EndFrame();
    bool InFrame() const { return inFrame; }

    // Counts of the last finished frame.
    const FrameStats& Stats() const { return lastStats; }
    const CameraState& CurrentCamera() const { return frame.camera; }
    // The last finished frame's pixels, rows top to bottom; false when there are none.
    virtual bool ReadPixels(Image& out) = 0;
    // Blocks until the GPU is done (for timing); nothing on the null device.
    virtual void Finish() {}
    // Hands the queued work (uploads, say) to the GPU without waiting for it, so a GPU
    // that works apart (a browser's GPU process) starts on it while the game goes on.
    virtual void Flush() {}

protected:
    virtual bool OnCreateMesh(uint32_t slot, const Mesh& mesh, bool dynamic) = 0;
    virtual bool OnUpdateMesh(uint32_t slot, const Mesh& mesh) = 0;
    virtual void OnDestroyMesh(uint32_t slot) = 0;
    virtual bool OnCreateTexture(uint32_t slot, const Image& image, const TextureOptions& options) = 0;
    virtual bool OnUpdateTexture(uint32_t slot, const Image& image) = 0;
    virtual void OnDestroyTexture(uint32_t slot) = 0;
    virtual void OnQualityChanged() {}
    // Renders a recorded frame; add the GPU draw calls to stats.drawCalls.
    virtual void Submit(const FrameData& frame, FrameStats& stats) = 0;
    // Destroys every live resource through the hooks; back-ends call it from their
    // destructor while their context still exists.
    void ReleaseAllResources();

private:
    struct Slot {
        uint16_t generation = 1;
        bool alive = false;
        bool dynamic = false;
        int triangles = 0;   // meshes
        int width = 0, height = 0;  // textures
        Vector3 boundsCenter{0, 0, 0};
        float boundsRadius = 0;
    };
    static int SlotOf(uint32_t id, const std::vector<Slot>& slots);
    static uint32_t Acquire(std::vector<Slot>& slots, std::vector<uint32_t>& freeList);
    static uint32_t MakeId(uint32_t slot, const Slot& s);
    bool CheckInFrame(const char* call);

    std::vector<Slot> meshSlots, textureSlots;
    std::vector<uint32_t> freeMeshSlots, freeTextureSlots;
    QualitySettings quality;
    FrameData frame;
    FrameStats stats, lastStats;
    bool inFrame = false;
    int outsideFrameWarnings = 0;
    uint64_t serial = 0;
};
