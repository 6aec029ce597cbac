#include <algorithm>
#include <cmath>

#include "core/GameObject.h"
#include "render/Mesh.h"
#include "rope/Rope.h"
#include "rope/RopeSystem.h"
#include "rope/TubeMesh.h"
#include "scene/Renderers.h"

RopeExtrudedRenderer::RopeExtrudedRenderer() : mesh_(std::make_shared<Mesh>()) {}
RopeExtrudedRenderer::~RopeExtrudedRenderer() = default;

void RopeExtrudedRenderer::SetRope(Rope* r) {
    rope_ = r;
    builtVersion_ = ~0ull;
}

Rope* RopeExtrudedRenderer::rope() const { return ResolveRope(); }

Rope* RopeExtrudedRenderer::ResolveRope() const {
    if (rope_) return rope_.get();
    if (!found_) found_ = FindRopeNear(*this);
    return found_.get();
}

MeshRenderer* RopeExtrudedRenderer::meshRenderer() const { return renderer_.get(); }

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

void RopeExtrudedRenderer::RefreshIfChanged() {
    const Rope* r = ResolveRope();
    const Matrix4 m = transform()->localToWorldMatrix();
    const bool same = builtRope_ == (r ? r->InstanceId() : 0) && builtVersion_ == (r ? r->simulationVersion() : 0) &&
                      builtScale_ == thicknessScale && builtSides_ == sides && builtColor_ == color &&
                      builtMatrix_ == m;
    if (!same) Rebuild();
}

void RopeExtrudedRenderer::Rebuild() {
    MeshRenderer* mr = EnsureMeshRenderer();
    Rope* r = ResolveRope();
    mesh_->Clear();
    const Transform* t = transform();
    const Matrix4 toWorld = t->localToWorldMatrix();
    if (r && r->particleCount() >= 2 && std::isfinite(thicknessScale) && thicknessScale > 0) {
        // Radii are divided by the object's scale so the tube keeps the particles' size.
        const Vector3 s = glm::abs(t->lossyScale());
        const float scale = std::max({s.x, s.y, s.z});
        const float k = scale > 0 ? thicknessScale / scale : 0.0f;
        const Matrix4 toLocal = t->worldToLocalMatrix();
        const int n = r->particleCount();
        local_.resize(static_cast<size_t>(n));
        radii_.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            local_[static_cast<size_t>(i)] = Vector3(toLocal * Vector4(r->GetParticlePosition(i), 1.0f));
            radii_[static_cast<size_t>(i)] = r->GetParticleRadius(i) * k;
        }
        TubeMesh tube = BuildTube(local_, radii_, sides, false);
        mesh_->positions = std::move(tube.vertices);
        mesh_->normals = std::move(tube.normals);
        mesh_->indices = std::move(tube.indices);
    }
    if (mr) {
        mr->material.SetMainColor(color);
        mr->MarkMeshChanged();
    }
    builtRope_ = r ? r->InstanceId() : 0;
    builtVersion_ = r ? r->simulationVersion() : 0;
    builtScale_ = thicknessScale;
    builtSides_ = sides;
    builtColor_ = color;
    builtMatrix_ = toWorld;
}
