#pragma once
// Components that put things on screen, and the RenderSystem that submits them to the
// render device each frame. With the null device everything still runs (and is
// counted); nothing is drawn.
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderDevice.h"

// Draws a mesh with a material at its object's transform. The mesh is shared (several
// renderers may draw one mesh); call MarkMeshChanged after editing it.
class MeshRenderer : public Component {
public:
    std::shared_ptr<Mesh> mesh;
    Material material;
    bool dynamic = false;   // rebuilt often (the rope tube): uploaded as a dynamic mesh
    bool castShadow = false;  // a blob shadow under the object
    float shadowRadius = 0.5f;

    void SetMesh(std::shared_ptr<Mesh> m) {
        mesh = std::move(m);
        ++version_;
    }
    void MarkMeshChanged() { ++version_; }
    uint64_t meshVersion() const { return version_; }

private:
    uint64_t version_ = 1;
};

// A polyline ribbon in world space.
class LineRenderer : public Component {
public:
    std::vector<Vector3> positions;
    float startWidth = 0.1f, endWidth = 0.1f;
    Color startColor = Color::White(), endColor = Color::White();
    bool loop = false;
    void SetPositions(std::vector<Vector3> p) { positions = std::move(p); }
    int positionCount() const { return static_cast<int>(positions.size()); }
};

// A trail of points left behind by its object (or added by hand) that fade after
// `time` seconds. time < 0 keeps nothing: Clear() empties it.
class TrailRenderer : public Component {
public:
    float time = 1.0f;
    float startWidth = 0.2f, endWidth = 0.2f;
    Color startColor = Color::White(), endColor = Color::White();
    float minVertexDistance = 0.05f;
    bool emitting = true;
    bool followTransform = true;  // add the object's position each frame while emitting

    void AddPosition(const Vector3& p);
    void Clear() { points_.clear(); }
    int positionCount() const { return static_cast<int>(points_.size()); }
    Vector3 GetPosition(int i) const { return points_.at(static_cast<size_t>(i)).p; }
    void LateUpdate() override;

private:
    friend class RenderSystem;
    struct Point {
        Vector3 p;
        double born;
    };
    std::vector<Point> points_;
};

// A simple CPU particle system: bursts and a steady rate, gravity, fade, self-removal.
class ParticleSystem : public Component {
public:
    struct Desc {
        float duration = 1.0f;
        bool loop = false;
        float startLifetime = 1.0f;
        float startSpeed = 3.0f;
        float startSize = 0.2f;
        Color startColor = Color::White();
        Color endColor{1, 1, 1, 0};
        float gravity = 0.0f;          // scale of -9.81 on y
        float rateOverTime = 0.0f;     // particles per second while playing
        int burstCount = 20;           // emitted at Play
        float spreadAngle = 180.0f;    // degrees around the object's up (180: all around)
        float sizeOverLifeEnd = 0.0f;  // final size factor
        bool playOnAwake = true;
        bool destroyWhenDone = false;  // removes the object after playing
        bool unscaledTime = false;
        int maxParticles = 500;
    } desc;

    void Play();
    void Stop(bool clear = false);
    void Emit(int count);
    bool isPlaying() const { return playing_; }
    bool IsAlive() const { return playing_ || !particles_.empty(); }
    int particleCount() const { return static_cast<int>(particles_.size()); }
    void SetStartColor(const Color& c) { desc.startColor = c; }

    void Start() override;
    void Update() override;

private:
    friend class RenderSystem;
    struct P {
        Vector3 pos, vel;
        float age, life, size;
    };
    std::vector<P> particles_;
    bool playing_ = false;
    bool started_ = false;
    float elapsed_ = 0, emitAccum_ = 0;
};

// A soft shadow disc under its object (for characters and props).
class BlobShadow : public Component {
public:
    float radius = 0.5f;
    float strength = 0.45f;
    float groundY = 0.01f;
};

// Quality levels change real things: multisampling, outlines, shadows, particles.
QualitySettings QualityForLevel(int level);  // 0 Low .. 3 Ultra

// Draws every renderer through the device in the Render stage, ends the frame in the
// EndFrame stage (after the interface pass has added its quads).
class RenderSystem : public EngineSystem {
public:
    explicit RenderSystem(std::unique_ptr<RenderDevice> device);
    ~RenderSystem() override;
    int order() const override { return 800; }
    void Render() override;
    void EndFrame() override;

    RenderDevice* device() const { return device_.get(); }
    // Drawable size in pixels; defaults to Screen's size.
    void SetViewport(int w, int h) {
        width_ = w;
        height_ = h;
    }
    // Skip drawing entirely this frame (headless runs between screenshots).
    void SetEnabled(bool on) { enabled_ = on; }
    bool enabled() const { return enabled_; }
    bool frameOpen() const { return device_ && device_->InFrame(); }
    MeshHandle Upload(MeshRenderer& r);

private:
    struct Cached {
        std::weak_ptr<Mesh> mesh;
        std::weak_ptr<void> owner;  // dynamic meshes are cached per renderer
        bool hasOwner = false;
        MeshHandle handle;
        uint64_t version = 0;
    };
    void Sweep();
    std::unique_ptr<RenderDevice> device_;
    std::unordered_map<const void*, Cached> cache_;
    int width_ = 0, height_ = 0;
    bool enabled_ = true;
    uint64_t frames_ = 0;
};
