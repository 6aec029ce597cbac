#include "game/camera/ArenaFraming.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Time.h"
#include "game/npc/Npc.h"
#include "engine/render/Mesh.h"
#include "engine/scene/Renderers.h"

namespace {
struct Region {
    float x0 = 0, y0 = 0, x1 = 1, y1 = 1;
} gRegion;

float DampFactor(float damping, float dt) {
    if (!(damping > 0) || dt < 0) return 1.0f;
    return 1.0f - std::exp(-dt * 4.0f / damping);
}
}  // namespace

void ArenaFraming::SetViewRegion(float x0, float y0, float x1, float y1) {
    auto ok = [](float v) { return std::isfinite(v) && v >= 0 && v <= 1; };
    if (!ok(x0) || !ok(y0) || !ok(x1) || !ok(y1) || x1 - x0 < 0.05f || y1 - y0 < 0.05f) {
        gRegion = {};  // a broken region frames the whole screen rather than nothing
        return;
    }
    gRegion = {x0, y0, x1, y1};
}

void ArenaFraming::ViewRegion(float& x0, float& y0, float& x1, float& y1) {
    x0 = gRegion.x0;
    y0 = gRegion.y0;
    x1 = gRegion.x1;
    y1 = gRegion.y1;
}

Vector3 ArenaFraming::FitPosition(const std::vector<Vector3>& points, const Quaternion& rotation, float fov,
                                  float aspect, float x0, float y0, float x1, float y1) {
    const Vector3 r = rotation * Vector3(1, 0, 0), u = rotation * Vector3(0, 1, 0), f = rotation * Vector3(0, 0, 1);
    if (points.empty()) return -f * 20.0f;
    const float ty = std::tan(glm::radians(fov) * 0.5f), tx = ty * aspect;
    // Viewport fractions -> normalised device coordinates.
    const float ax0 = (x0 * 2 - 1) * tx, ax1 = (x1 * 2 - 1) * tx, ay0 = (y0 * 2 - 1) * ty, ay1 = (y1 * 2 - 1) * ty;
    // In the camera's axes a point is (X, Y, Z) and the camera (cx, cy, -D); a point at
    // depth d = Z + D projects inside when a0 * d <= X - cx <= a1 * d. For a depth D the
    // allowed cx form an interval that widens as D grows, so the nearest D where both
    // axes have room is found by bisection, and the camera is centred in what is left.
    auto span = [&](float D, float a0, float a1, const Vector3& axis, float& lo, float& hi) {
        lo = -1e30f;
        hi = 1e30f;
        for (const Vector3& p : points) {
            const float d = glm::dot(p, f) + D, c = glm::dot(p, axis);
            lo = std::max(lo, c - a1 * d);
            hi = std::min(hi, c - a0 * d);
        }
    };
    auto fits = [&](float D) {
        float lx, hx, ly, hy;
        for (const Vector3& p : points)
            if (glm::dot(p, f) + D < 1.0f) return false;  // behind or too close
        span(D, ax0, ax1, r, lx, hx);
        span(D, ay0, ay1, u, ly, hy);
        return lx <= hx && ly <= hy;
    };
    // Bracket: the nearest depth allowed, then doubling steps out until everything fits.
    float lo = -1e4f;
    for (const Vector3& p : points) lo = std::max(lo, 1.0f - glm::dot(p, f));
    float step = 1.0f, hi = lo + step;
    for (int i = 0; i < 24 && !fits(hi); ++i) {
        lo = hi;
        step *= 2;
        hi = lo + step;
    }
    for (int i = 0; i < 22 && hi - lo > 1e-3f; ++i) {
        const float mid = 0.5f * (lo + hi);
        (fits(mid) ? hi : lo) = mid;
    }
    float lx, hx, ly, hy;
    span(hi, ax0, ax1, r, lx, hx);
    span(hi, ay0, ay1, u, ly, hy);
    const float cx = 0.5f * (lx + hx), cy = 0.5f * (ly + hy);
    return r * cx + u * cy - f * hi;
}

std::vector<MeshRenderer*> ArenaFraming::ArenaRenderers(Transform* root) {
    std::vector<MeshRenderer*> out;
    if (!root) return out;
    for (Transform* child : root->children()) {
        GameObject* go = child->gameObject();
        if (!go->activeSelf() || go->GetComponent<Npc>()) continue;
        for (MeshRenderer* mr : go->GetComponentsInChildren<MeshRenderer>())
            if (mr->mesh) out.push_back(mr);
    }
    return out;
}

void ArenaFraming::GatherArena() {
    arenaPoints_.clear();
    Transform* root = arenaRoot.get();
    if (!root) return;
    // Scenery meshes are shared and live as long as the program: their bounds are kept.
    static std::map<std::pair<const Mesh*, size_t>, MeshBounds> bounds;
    for (MeshRenderer* mr : ArenaRenderers(root)) {  // NPCs are framed live
        const auto key = std::make_pair(mr->mesh.get(), mr->mesh->VertexCount());
        auto it = bounds.find(key);
        if (it == bounds.end()) it = bounds.emplace(key, mr->mesh->CalculateBounds()).first;
        const MeshBounds& b = it->second;
        Transform* t = mr->transform();
        for (int i = 0; i < 8; ++i) {
            Vector3 c((i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 4) ? b.max.z : b.min.z);
            arenaPoints_.push_back(t->TransformPoint(c));
        }
    }
    // Eight corners of the whole box are enough: the camera only needs the extremes.
    if (arenaPoints_.empty()) return;
    Vector3 mn = arenaPoints_[0], mx = arenaPoints_[0];
    for (const Vector3& p : arenaPoints_) {
        mn = glm::min(mn, p);
        mx = glm::max(mx, p);
    }
    mn.y = std::max(mn.y, -0.5f);
    mx.y = std::min(mx.y, 3.0f);
    arenaPoints_.clear();
    for (int i = 0; i < 8; ++i)
        arenaPoints_.emplace_back((i & 1) ? mx.x : mn.x, (i & 2) ? mx.y : mn.y, (i & 4) ? mx.z : mn.z);
}

std::vector<Vector3> ArenaFraming::FramedPoints() {
    // The fence is laid when the level starts; look again for a moment after that.
    if (arenaPoints_.empty() || (Time::time() - arenaGatheredAt_ < 1.0f && ++gatherTick_ % 8 == 1)) {
        if (arenaGatheredAt_ < 0 && arenaRoot) arenaGatheredAt_ = Time::time();
        GatherArena();
    }
    std::vector<Vector3> pts = arenaPoints_;
    if (TargetGroup* g = group.get())
        for (const TargetGroup::Target& m : g->targets) {
            if (!m.target || !(m.weight > 0)) continue;
            const Vector3 p = m.target->position();
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
            for (float y : {0.0f, npcHeight})
                for (Vector3 d : {Vector3(-1, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, -1), Vector3(0, 0, 1)})
                    pts.push_back(Vector3(p.x, std::max(p.y, 0.0f) + y, p.z) + d * npcRadius);
        }
    return pts;
}

void ArenaFraming::MutateCameraState(VirtualCamera& vcam, VcamState& state, float deltaTime) {
    const Quaternion rot = Quat::Euler(pitch, 0, 0);
    const float fitFov = vcam.lens.fieldOfView;
    const float aspect = static_cast<float>(Screen::width()) / static_cast<float>(std::max(1, Screen::height()));
    std::vector<Vector3> pts = FramedPoints();
    Vector3 target = state.position;
    if (!pts.empty()) {
        float x0, y0, x1, y1;
        ViewRegion(x0, y0, x1, y1);
        const float mx = (x1 - x0) * margin, my = (y1 - y0) * margin;
        target = FitPosition(pts, rot, fitFov, aspect, x0 + mx, y0 + my, x1 - mx, y1 - my);
    }
    if (!hasHistory_ || deltaTime < 0) lastPosition_ = target;
    else lastPosition_ += (target - lastPosition_) * DampFactor(damping, deltaTime);
    hasHistory_ = true;
    state.position = lastPosition_;
    state.rotation = rot;
    // Pinch zoom: narrowing the zoom's field-of-view floor narrows the lens around the
    // fitted framing (the floor it started with is "no zoom").
    float fov = fitFov;
    if (GroupComposer* z = zoom.get()) {
        if (!(baseZoomFov_ > 0)) baseZoomFov_ = z->minimumFOV;
        if (baseZoomFov_ > 0 && std::isfinite(z->minimumFOV))
            fov = std::clamp(fitFov * z->minimumFOV / baseZoomFov_, 5.0f, std::max(fitFov, z->maximumFOV));
    }
    state.lens.fieldOfView = fov;
}
