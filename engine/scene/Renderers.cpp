/*
 * Ages trails and simulates particles during the frame, then walks the World's objects and submits
 * what is visible to the render device. Trails and particle systems only keep lists of points;
 * RenderSystem reads those private lists and turns them into ribbons and sprites while drawing.
 * Meshes go through a cache of device handles, filled on first use and swept now and then. Render
 * opens the device frame and EndFrame closes it, so other passes can add to the frame in between.
 */
#include "engine/scene/Renderers.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/scene/Camera.h"

// ---------------------------------------------------------------- trail

void TrailRenderer::AddPosition(const Vector3& p) {
    // A resting object adds no points, so its trail ages away. The distance is measured from the
    // last kept point, so slow movement still adds up to a new one.
    if (!points_.empty() && glm::length(points_.back().p - p) < minVertexDistance) return;
    points_.push_back({p, Time::time()});
}

void TrailRenderer::LateUpdate() {
    if (time < 0) {
        points_.clear();
        return;
    }
    if (emitting && followTransform) AddPosition(transform()->position());
    double now = Time::time();
    points_.erase(std::remove_if(points_.begin(), points_.end(), [&](const Point& pt) { return now - pt.born > time; }),
                  points_.end());
}

// ---------------------------------------------------------------- particles

void ParticleSystem::Start() {
    // If Play was already called by hand before Start, the burst is not emitted a second time.
    if (desc.playOnAwake && !started_) Play();
}

// Restarts the clock and the emission remainder, but particles still alive from an earlier run
// stay.
void ParticleSystem::Play() {
    started_ = true;
    playing_ = true;
    elapsed_ = 0;
    emitAccum_ = 0;
    Emit(desc.burstCount);
}

void ParticleSystem::Stop(bool clear) {
    playing_ = false;
    if (clear) particles_.clear();
}

void ParticleSystem::Emit(int count) {
    Vector3 origin = transform()->position();
    Vector3 up = transform()->up();
    // Particles beyond maxParticles are dropped, not emitted later.
    for (int i = 0; i < count && static_cast<int>(particles_.size()) < desc.maxParticles; ++i) {
        // Uniform direction within spreadAngle of up.
        float cosMax = std::cos(desc.spreadAngle * Mathf::Deg2Rad);
        // Equal steps in z cover equal areas of a sphere, so a uniform z gives uniform directions.
        // A spread of 180 degrees draws z from -1..1, 90 degrees from 0..1.
        float z = Random::Range(cosMax, 1.0f);
        float phi = Random::Range(0.0f, 2 * Mathf::PI);
        float r = std::sqrt(std::max(0.0f, 1 - z * z));
        Vector3 local(r * std::cos(phi), z, r * std::sin(phi));
        // The helper axis must not be parallel to up, or the rotation would be undefined; x takes
        // over when up is nearly vertical.
        Quaternion toUp = Quat::LookRotation(up, std::fabs(up.y) < 0.99f ? Vector3(0, 1, 0) : Vector3(1, 0, 0));
        // LookRotation maps +z to up; our local frame has +y as the axis.
        Vector3 dir = toUp * Vector3(local.x, local.z, local.y);
        float speed = desc.startSpeed * Random::Range(0.6f, 1.0f);
        particles_.push_back({origin, dir * speed, 0.0f, desc.startLifetime * Random::Range(0.7f, 1.0f),
                              desc.startSize * Random::Range(0.7f, 1.2f)});
    }
}

void ParticleSystem::Update() {
    float dt = desc.unscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime();
    if (playing_) {
        elapsed_ += dt;
        if (desc.rateOverTime > 0) {
            emitAccum_ += desc.rateOverTime * dt;
            int n = static_cast<int>(emitAccum_);
            // The fraction is carried over so low rates still emit: 10 per second at dt 0.25 gives
            // 2.5, emits 2 and keeps 0.5, and the next step reaches 3.
            emitAccum_ -= static_cast<float>(n);
            Emit(n);
        }
        if (elapsed_ >= desc.duration) {
            if (desc.loop) {
                elapsed_ = 0;
                Emit(desc.burstCount);
            } else {
                // Only emission ends here; living particles play out, and IsAlive stays true until
                // the last is gone.
                playing_ = false;
            }
        }
    }
    // Runs after emission, so new particles also move and age in this step. Velocity is changed
    // before position, which makes each move use the new velocity.
    for (auto& p : particles_) {
        p.age += dt;
        p.vel.y -= 9.81f * desc.gravity * dt;
        p.pos += p.vel * dt;
    }
    particles_.erase(std::remove_if(particles_.begin(), particles_.end(), [](const P& p) { return p.age >= p.life; }),
                     particles_.end());
    // A system that has not been played yet is not alive either; started_ keeps it from being
    // destroyed before its first Play.
    if (desc.destroyWhenDone && started_ && !IsAlive()) Destroy(gameObject());
}

// ---------------------------------------------------------------- system

QualitySettings QualityForLevel(int level) {
    QualitySettings q;
    // Out of range levels use the nearest end, so the default case is reached by level 3 alone.
    switch (std::clamp(level, 0, 3)) {
        case 0: q.msaaSamples = 0; q.outlines = false; q.shadows = false; q.particleBudgetScale = 0.25f; break;
        case 1: q.msaaSamples = 0; q.outlines = false; q.shadows = true; q.particleBudgetScale = 0.5f; break;
        // A software GPU pays multisampling per triangle; smoothing is one pass over the pixels.
        case 2: q.msaaSamples = 0; q.smoothEdges = true; q.outlines = true; q.shadows = true; q.particleBudgetScale = 0.75f; break;
        default: q.msaaSamples = 4; q.outlines = true; q.shadows = true; q.particleBudgetScale = 1.0f; break;
    }
    return q;
}

RenderSystem::RenderSystem(std::unique_ptr<RenderDevice> device) : device_(std::move(device)) {}

// The handles are released here because device_ still exists while the destructor body runs;
// members are destroyed after it.
RenderSystem::~RenderSystem() {
    if (device_)
        for (auto& [k, c] : cache_) device_->DestroyMesh(c.handle);
}

MeshHandle RenderSystem::Upload(MeshRenderer& r) {
    if (!r.mesh) return {};
    // Static meshes are keyed by the mesh, so renderers that share one also share its upload. A
    // dynamic renderer is keyed by itself and has its own copy.
    const void* key = r.dynamic ? static_cast<const void*>(&r) : static_cast<const void*>(r.mesh.get());
    auto it = cache_.find(key);
    if (it != cache_.end()) {
        Cached& c = it->second;
        // A new mesh or renderer can land on the address of a freed one, so the key alone proves
        // nothing; the weak pointer confirms that the entry belongs to this mesh.
        bool sameMesh = !c.mesh.expired() && c.mesh.lock() == r.mesh;
        if (sameMesh && (!r.dynamic || c.version == r.meshVersion()) && device_->IsValid(c.handle)) return c.handle;
        // Reached with a valid handle only by a dynamic renderer whose version moved; its device
        // mesh is refilled and the handle kept.
        if (sameMesh && device_->IsValid(c.handle)) {
            device_->UpdateMesh(c.handle, *r.mesh);
            c.version = r.meshVersion();
            return c.handle;
        }
        // The entry belongs to another mesh or its handle is no longer valid, so it is replaced
        // below.
        device_->DestroyMesh(c.handle);
        cache_.erase(it);
    }
    Cached c;
    c.mesh = r.mesh;
    if (r.dynamic) {
        // The token lets Sweep notice that the renderer is gone even while its mesh lives on
        // elsewhere.
        c.owner = r.LifeToken();
        c.hasOwner = true;
    }
    c.handle = device_->CreateMesh(*r.mesh, r.dynamic);
    c.version = r.meshVersion();
    cache_[key] = c;
    return c.handle;
}

// Frees the device meshes whose mesh, or owning renderer, no longer exists. The cache holds weak
// references, so it does not keep either alive.
void RenderSystem::Sweep() {
    for (auto it = cache_.begin(); it != cache_.end();) {
        bool dead = it->second.mesh.expired() || (it->second.hasOwner && it->second.owner.expired());
        if (dead) {
            device_->DestroyMesh(it->second.handle);
            it = cache_.erase(it);
        } else {
            ++it;
        }
    }
}

void RenderSystem::Render() {
    if (!device_ || !enabled_) return;
    // Counts drawn frames only, as disabled calls return above.
    if (++frames_ % 120 == 0) Sweep();
    Camera* cam = Camera::main();
    int w = width_ > 0 ? width_ : Screen::width();
    int h = height_ > 0 ? height_ : Screen::height();
    // The frame is opened even without a camera, which leaves a dark grey background.
    device_->BeginFrame(w, h, cam ? cam->backgroundColor : Color(0.1f, 0.1f, 0.1f, 1));
    if (cam) device_->SetCamera(cam->viewMatrix(), cam->projectionMatrix(), cam->transform()->position());
    if (Light* l = Light::main()) {
        Color c = l->color;
        c.r *= l->intensity;
        c.g *= l->intensity;
        c.b *= l->intensity;
        device_->SetLight(l->transform()->forward(), c, l->ambient);
    }
    for (auto& goPtr : World::Current().objects()) {
        GameObject* go = goPtr.get();
        if (go->IsDestroying() || !go->activeInHierarchy()) continue;
        for (auto& comp : go->components()) {
            Component* c = comp.get();
            if (!c->enabled() || c->IsDestroying()) continue;
            if (auto* mr = ComponentCast<MeshRenderer>(c)) {
                MeshHandle mh = Upload(*mr);
                if (mh) device_->DrawMesh(mh, mr->material, go->transform()->localToWorldMatrix());
                if (mr->castShadow) {
                    // The disc lies at a fixed height just above y = 0, whatever the object's own
                    // height.
                    Vector3 p = go->transform()->position();
                    device_->DrawBlobShadow({p.x, 0.01f, p.z}, mr->shadowRadius);
                }
            } else if (auto* bs = ComponentCast<BlobShadow>(c)) {
                Vector3 p = go->transform()->position();
                device_->DrawBlobShadow({p.x, bs->groundY, p.z}, bs->radius, bs->strength);
            } else if (auto* lr = ComponentCast<LineRenderer>(c)) {
                if (lr->positions.size() < 2) continue;
                float widths[2] = {lr->startWidth, lr->endWidth};
                Color colors[2] = {lr->startColor, lr->endColor};
                std::vector<float> ws(lr->positions.size());
                std::vector<Color> cs(lr->positions.size());
                for (size_t i = 0; i < ws.size(); ++i) {
                    // Width and colour run evenly by index, not by length: three positions get t =
                    // 0, 0.5 and 1.
                    float t = ws.size() > 1 ? static_cast<float>(i) / static_cast<float>(ws.size() - 1) : 0;
                    ws[i] = Mathf::Lerp(widths[0], widths[1], t);
                    cs[i] = Color::Lerp(colors[0], colors[1], t);
                }
                device_->DrawLines(lr->positions, ws, cs, lr->loop);
            } else if (auto* tr = ComponentCast<TrailRenderer>(c)) {
                size_t n = tr->points_.size();
                if (n < 2) continue;
                std::vector<Vector3> ps(n);
                std::vector<float> ws(n);
                std::vector<Color> cs(n);
                for (size_t i = 0; i < n; ++i) {
                    // Oldest point is the trail's end.
                    float t = 1.0f - static_cast<float>(i) / static_cast<float>(n - 1);
                    ps[i] = tr->points_[i].p;
                    ws[i] = Mathf::Lerp(tr->startWidth, tr->endWidth, t);
                    cs[i] = Color::Lerp(tr->startColor, tr->endColor, t);
                }
                device_->DrawLines(ps, ws, cs, false);
            } else if (auto* psys = ComponentCast<ParticleSystem>(c)) {
                if (psys->particles_.empty()) continue;
                std::vector<Particle> out;
                out.reserve(psys->particles_.size());
                for (auto& p : psys->particles_) {
                    // At age 0.5 of life 2, t is 0.25, so an end factor of 0 leaves three quarters
                    // of the size.
                    float t = p.life > 0 ? p.age / p.life : 1;
                    float size = p.size * Mathf::Lerp(1.0f, psys->desc.sizeOverLifeEnd, t);
                    out.push_back({p.pos, size, Color::Lerp(psys->desc.startColor, psys->desc.endColor, t)});
                }
                device_->DrawParticles(out);
            }
        }
    }
}

void RenderSystem::EndFrame() {
    // Render may have returned without opening a frame, so there may be nothing to close.
    if (device_ && device_->InFrame()) device_->EndFrame();
}
