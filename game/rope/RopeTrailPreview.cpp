/*
 * Redraws the rope being drawn on each late update: the points of DrawRope's trail are lifted,
 * extended to the finger while recording, smoothed, swept into a tube and coloured by strand. The
 * result goes into one shared mesh that Awake creates and hands to a dynamic renderer.
 */
#include "game/rope/RopeTrailPreview.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "engine/core/GameObject.h"
#include "engine/render/Mesh.h"
#include "game/rope/DrawRope.h"
#include "engine/render/TubeMesh.h"
#include "engine/scene/Renderers.h"

void RopeTrailPreview::Awake() {
    mesh_ = std::make_shared<Mesh>();
    auto* mr = gameObject()->AddComponent<MeshRenderer>();
    mr->SetMesh(mesh_);
    mr->dynamic = true;
    renderer_ = mr;
}

void RopeTrailPreview::LateUpdate() {
    DrawRope* d = drawRope.get();
    LineRenderer* trail = d ? d->DrawTrail.get() : nullptr;
    // Cleared before the test, so a missing or empty trail leaves no old cord on screen.
    mesh_->Clear();
    if (trail && trail->positionCount() > 0) {
        const float radius = (look.cordRadius > 0 ? look.cordRadius : ropeRadius) * look.thicknessScale;
        // The cord lies on the floor where it is drawn, its underside on the drawing plane.
        const float lift = radius;
        points_.clear();
        for (const Vector3& p : trail->positions) points_.push_back({p.x, p.y + lift, p.z});
        // On to the finger: the segment being drawn is part of the rope too.
        if (d->IsRecording()) {
            const Vector3 f{d->endPoint.x, d->endPoint.y + lift, d->endPoint.z};
            // A finger within one radius of the last point adds nothing, which avoids a segment
            // shorter than the cord is thick.
            if (glm::distance(f, points_.back()) > radius) points_.push_back(f);
        }
        radii_.assign(points_.size(), radius);
        SmoothPolyline(points_, radii_, std::clamp(look.smoothing, 0, 8));
        TubeMesh tube = BuildTube(points_, radii_, look.sides, false);
        const Color c = trail->startColor;
        const Color tint(look.color.r * c.r, look.color.g * c.g, look.color.b * c.b, look.color.a * c.a);
        mesh_->colors.clear();
        // Needs the vertex count, so it runs before the vertices are moved out of the tube below.
        for (const glm::vec4& v : StrandColours(points_, tube.vertices.size(), look.sides, {tint.r, tint.g, tint.b, tint.a},
                                                look.twistPitch, look.strands, look.strandShade))
            mesh_->colors.emplace_back(v.r, v.g, v.b, v.a);
        mesh_->positions = std::move(tube.vertices);
        mesh_->normals = std::move(tube.normals);
        mesh_->indices = std::move(tube.indices);
    }
    if (renderer_) renderer_->MarkMeshChanged();
}
