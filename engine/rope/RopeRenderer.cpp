/*
 * Draws a rope as a tube. The component takes a Rope, moves its particles into its own local
 * space, merges and smooths them, and extrudes the result into one Mesh shared with a MeshRenderer
 * on the same object. RefreshIfChanged compares the rope, its simulation version, the settings and
 * the object's matrix with the built* fields, and calls Rebuild only when something differs.
 * Rebuild then records the new state in those fields.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/geometric.hpp>

#include "engine/core/GameObject.h"
#include "engine/render/Mesh.h"
#include "engine/rope/Rope.h"
#include "engine/rope/RopeSystem.h"
#include "engine/render/TubeMesh.h"
#include "engine/scene/Renderers.h"

RopeExtrudedRenderer::RopeExtrudedRenderer() : mesh_(std::make_shared<Mesh>()) {}
RopeExtrudedRenderer::~RopeExtrudedRenderer() = default;

void RopeExtrudedRenderer::SetRope(Rope* r) {
    rope_ = r;
    // All ones serves as "never built": it differs from the 0 used for no rope, so the next
    // refresh rebuilds even when the rope was set to null.
    builtVersion_ = ~0ull;
}

Rope* RopeExtrudedRenderer::rope() const { return ResolveRope(); }

// An explicitly set rope wins. Otherwise a found one is cached, and the search repeats on each
// call until it succeeds.
Rope* RopeExtrudedRenderer::ResolveRope() const {
    if (rope_) return rope_.get();
    if (!found_) found_ = FindRopeNear(*this);
    return found_.get();
}

MeshRenderer* RopeExtrudedRenderer::meshRenderer() const { return renderer_.get(); }

// Returns null without a game object. The mesh is attached only once, when the renderer is first
// adopted; later rebuilds refill that same Mesh.
MeshRenderer* RopeExtrudedRenderer::EnsureMeshRenderer() {
    if (renderer_) return renderer_.get();
    if (!gameObject()) return nullptr;
    MeshRenderer* mr = GetComponent<MeshRenderer>();
    if (!mr) mr = gameObject()->AddComponent<MeshRenderer>();
    mr->SetMesh(mesh_);
    mr->dynamic = true;
    renderer_ = mr;
    return mr;
}

void RopeExtrudedRenderer::Awake() { EnsureMeshRenderer(); }

void RopeExtrudedRenderer::OnEnable() {
    builtVersion_ = ~0ull;  // rebuild at the next refresh
    if (RopeSystem* s = RopeSystem::Find("RopeExtrudedRenderer")) s->Register(this);
}

void RopeExtrudedRenderer::OnDisable() {
    if (World* w = World::CurrentOrNull())
        if (RopeSystem* s = w->GetSystem<RopeSystem>()) s->Unregister(this);
}

namespace {
// FNV-style hash over whole values. Floats are mixed by bit pattern, so an unchanged NaN still
// matches, while 0.0 and -0.0 count as different and cost one extra rebuild.
uint64_t LookKey(int smoothing, float merge, float pitch, int strands, float shade) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return static_cast<uint64_t>(u);
    };
    mix(static_cast<uint64_t>(smoothing));
    mix(bits(merge));
    mix(bits(pitch));
    mix(static_cast<uint64_t>(strands));
    mix(bits(shade));
    return h;
}

}  // namespace

void RopeExtrudedRenderer::RefreshIfChanged() {
    const Rope* r = ResolveRope();
    // Vertices are stored in local space but particles are in world space, so moving the object
    // alone also requires a rebuild.
    const Matrix4 m = transform()->localToWorldMatrix();
    const bool same = builtRope_ == (r ? r->InstanceId() : 0) && builtVersion_ == (r ? r->simulationVersion() : 0) &&
                      builtScale_ == thicknessScale && builtSides_ == sides && builtColor_ == color &&
                      builtMatrix_ == m && builtLook_ == LookKey(smoothing, mergeSpacing, twistPitch, strands, strandShade);
    if (!same) Rebuild();
}

void RopeExtrudedRenderer::Rebuild() {
    MeshRenderer* mr = EnsureMeshRenderer();
    Rope* r = ResolveRope();
    // Cleared first, so a missing rope, fewer than two particles or an unusable thickness leaves
    // an empty mesh.
    mesh_->Clear();
    const Transform* t = transform();
    const Matrix4 toWorld = t->localToWorldMatrix();
    if (r && r->particleCount() >= 2 && std::isfinite(thicknessScale) && thicknessScale > 0) {
        // Radii are divided by the object's scale so the tube keeps the particles' size.
        const Vector3 s = glm::abs(t->lossyScale());
        // The largest axis decides: with scale (1, 2, 4) and thicknessScale 1, k is 0.25 and a
        // radius of 0.1 becomes 0.025 locally.
        const float scale = std::max({s.x, s.y, s.z});
        const float k = scale > 0 ? thicknessScale / scale : 0.0f;
        const Matrix4 toLocal = t->worldToLocalMatrix();
        const int n = r->particleCount();
        local_.resize(static_cast<size_t>(n));
        radii_.resize(static_cast<size_t>(n));
        local_.clear();
        radii_.clear();
        for (int i = 0; i < n; ++i) {
            const Vector3 p = Vector3(toLocal * Vector4(r->GetParticlePosition(i), 1.0f));
            const float radius = r->GetParticleRadius(i) * k;
            // Bunched-up particles are drawn as one; the rope's end stays where it is.
            if (mergeSpacing > 0 && !local_.empty() &&
                glm::distance(p, local_.back()) < mergeSpacing * std::max(radius, radii_.back())) {
                // With mergeSpacing 0.5 and radii 0.1 the limit is 0.05: of x = 0, 0.04, 0.08,
                // 0.12, the second is dropped and the last moves the point at 0.08 to 0.12. The
                // size check keeps the rope's first point from being moved.
                if (i + 1 == n && local_.size() > 1) {
                    local_.back() = p;
                    radii_.back() = radius;
                }
                continue;
            }
            local_.push_back(p);
            radii_.push_back(radius);
        }
        SmoothPolyline(local_, radii_, std::clamp(smoothing, 0, 8));
        TubeMesh tube = BuildTube(local_, radii_, sides, false);
        mesh_->positions = std::move(tube.vertices);
        mesh_->normals = std::move(tube.normals);
        mesh_->indices = std::move(tube.indices);
        mesh_->colors.clear();
        // Needs the finished vertex count, and the same points and sides the tube was built from.
        if (twistPitch > 0 && strands > 0 && !mesh_->positions.empty()) {
            // Strands winding round the cord, in the vertex colours.
            for (const glm::vec4& c : StrandColours(local_, mesh_->positions.size(), sides,
                                                    {color.r, color.g, color.b, color.a}, twistPitch, strands,
                                                    strandShade))
                mesh_->colors.emplace_back(c.r, c.g, c.b, c.a);
        }
    }
    if (mr) {
        // With strand colours in the vertices the material stays white (they carry the colour).
        mr->material.SetMainColor(mesh_->colors.empty() ? color : Color::White());
        mr->MarkMeshChanged();
    }
    // Recorded even when nothing was drawn, so an unchanged empty rope is not rebuilt at each
    // refresh.
    builtRope_ = r ? r->InstanceId() : 0;
    builtVersion_ = r ? r->simulationVersion() : 0;
    builtScale_ = thicknessScale;
    builtSides_ = sides;
    builtColor_ = color;
    builtLook_ = LookKey(smoothing, mergeSpacing, twistPitch, strands, strandShade);
    builtMatrix_ = toWorld;
}
