// The loop's geometry: its collision shape, what it encloses, the middle of the catch
// and the point both rope ends move to.
#include <algorithm>
#include <cmath>
#include <string>

#include <glm/geometric.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "game/core/GameContext.h"
#include "game/npc/Npc.h"
#include "game/npc/NpcSpawner.h"
#include "game/npc/Npc_Capturable.h"
#include "game/npc/Obstacle.h"
#include "engine/services/Log.h"
#include "engine/physics/Physics.h"
#include "engine/render/Mesh.h"
#include "engine/rope/Rope.h"
#include "game/rope/RopeComponents.h"
#include "game/rope/Rope_Winding.h"
#include "engine/tween/Tween.h"

namespace {
NpcSpawner* Spawner() {
    GameContext* game = GameContext::Current();
    return game ? game->GetNpcSpawner() : nullptr;
}

// Unclamped linear remap of [inFrom, inTo] onto [outFrom, outTo].
float ReMap(float value, float inFrom, float inTo, float outFrom, float outTo) {
    return (value - inFrom) / (inTo - inFrom) * (outTo - outFrom) + outFrom;
}
}  // namespace

void Rope_Winding::GenerateCollider(bool convex) {
    capturedNpcList.clear();
    capturedObstacle.clear();
    if (MeshCollider* old = GetComponent<MeshCollider>()) Destroy(old);
    MeshCollider* collider = gameObject()->AddComponent<MeshCollider>();
    ropeCollider = collider;
    ::Rope* simulated = rope ? rope->Rope.get() : GetComponent<::Rope>();
    RopeExtrudedRenderer* tube = simulated ? simulated->GetComponent<RopeExtrudedRenderer>() : nullptr;
    if (!tube) tube = GetComponent<RopeExtrudedRenderer>();
    if (tube) {
        tube->RefreshIfChanged();  // the rope as it is now, not as last drawn
        if (std::shared_ptr<Mesh> mesh = tube->GetMesh()) collider->SetMesh(*mesh);
    }
    if (convex) {
        collider->SetConvex(true);
        collider->SetTrigger(true);
    }
}

void Rope_Winding::CheckNpcInsideRope() {
    capturedNpcList.clear();
    capturedObstacle.clear();
    NpcSpawner* spawner = Spawner();
    if (!spawner) return;
    const std::vector<Vector3> ring = LoopRing();
    for (const Ref<Npc>& r : std::vector<Ref<Npc>>(spawner->npcList)) {
        Npc* npc = r.get();
        if (!npc || !npc->capturable) continue;
        if (Encloses(npc, ring)) capturedNpcList.emplace_back(npc);
    }
    for (const ObstacleRef& o : std::vector<ObstacleRef>(spawner->ObstacleList))
        if (Encloses(o, ring)) capturedObstacle.push_back(o);
}

bool Rope_Winding::IsAnyNpcsInsideRope() {
    NpcSpawner* spawner = Spawner();
    if (!spawner) return false;
    const std::vector<Vector3> ring = LoopRing();
    for (const Ref<Npc>& r : std::vector<Ref<Npc>>(spawner->npcList)) {
        Npc* npc = r.get();
        if (npc && Encloses(npc, ring)) return true;
    }
    for (const ObstacleRef& o : std::vector<ObstacleRef>(spawner->ObstacleList))
        if (Encloses(o, ring)) return true;
    return false;
}

std::vector<Vector3> Rope_Winding::LoopRing() const {
    if (isDrawingStopped) return {};
    const ::Rope* simulated = rope ? rope->Rope.get() : GetComponent<::Rope>();
    if (!simulated) return {};
    return simulated->particlePositions();
}

Vector3 Rope_Winding::LoopCentre() const {
    const ::Rope* simulated = rope ? rope->Rope.get() : GetComponent<::Rope>();
    if (!simulated || simulated->particleCount() == 0) return transform()->position();
    Vector3 sum(0);
    for (const Vector3& p : simulated->particlePositions()) sum += p;
    return sum / static_cast<float>(simulated->particleCount());
}

namespace {
// Logs, once per rope and object, where the sweep test and the enclosed area differ:
// the area decides, the difference is worth knowing when tuning the rope.
void CrossCheck(std::vector<uint64_t>& warned, const Object& who, const std::string& name, bool area, bool sweep) {
    if (area == sweep || std::find(warned.begin(), warned.end(), who.InstanceId()) != warned.end()) return;
    warned.push_back(who.InstanceId());
    Log::Info("Rope_Winding: " + name + (area ? " is inside the loop but a sweep side missed the rope"
                                             : " is outside the loop but the sweeps met the rope on every side"));
}
}  // namespace

bool Rope_Winding::Encloses(Npc* npc) {
    const std::vector<Vector3> ring = LoopRing();
    return Encloses(npc, ring);
}

bool Rope_Winding::Encloses(const ObstacleRef& o) {
    const std::vector<Vector3> ring = LoopRing();
    return Encloses(o, ring);
}

bool Rope_Winding::Encloses(Npc* npc, std::span<const Vector3> ring) {
    if (!npc || !npc->capturable) return false;
    if (ring.size() < 3) return npc->capturable->IsCaptured(anchorStart.get(), anchorEnd.get());
    const bool area = npc->capturable->IsEnclosedBy(ring);
    if (crossCheck_)
        CrossCheck(crossChecked_, *npc, npc->gameObject()->name, area,
                   npc->capturable->IsCaptured(anchorStart.get(), anchorEnd.get()));
    return area;
}

bool Rope_Winding::Encloses(const ObstacleRef& o, std::span<const Vector3> ring) {
    if (!o) return false;
    // Only hazards with an enclosure test of their own can be caught.
    auto* obstacle = dynamic_cast<Obstacle*>(o.get());
    if (!obstacle || !obstacle->capturable || ring.size() < 3) return o->IsCaptured();
    const bool area = obstacle->capturable->IsEnclosedBy(ring);
    if (crossCheck_) CrossCheck(crossChecked_, *obstacle, obstacle->gameObject()->name, area, o->IsCaptured());
    return area;
}

void Rope_Winding::CalculateNpcPositionMedian() {
    Vector3 sum(0);
    int count = 0;
    for (const Ref<Npc>& r : capturedNpcList) {
        if (!r) continue;
        sum += r->transform()->position();
        ++count;
    }
    for (const ObstacleRef& o : capturedObstacle) {
        if (!o) continue;
        sum += o->GetPosition();
        ++count;
    }
    // Nothing left to average: keep the last mean rather than divide by zero.
    if (count > 0) npcsCapturedMedian = sum / static_cast<float>(count);
}

Vector3 Rope_Winding::ContractionTarget(const Vector3& m, const Vector3& from, int npcCount, float height) {
    const float o = ReMap(static_cast<float>(npcCount), 1, 8, 0.4f, 1);
    const Vector3 v = m - from;
    const float len = glm::length(v);
    const Vector3 u = len > 0.00001f ? v / len : Vector3(0);
    return {m.x - o * u.x, height, m.z - o * u.z};
}

namespace {
// How far a body reaches out from its centre, as the rope feels it.
float BodyReach(GameObject* go) {
    auto* rc = go ? go->GetComponent<RopeCollider>() : nullptr;
    if (!rc || !rc->enabled()) return 0.0f;
    const RopeColliderShape s = rc->WorldShape();
    if (s.type == RopeShapeType::Box) return std::hypot(s.halfExtents.x, s.halfExtents.z);
    return s.radius;
}
}  // namespace

void Rope_Winding::MoveAnchorToMedian() {
    if (capturedNpcList.empty() && capturedObstacle.empty()) return;
    if (!anchorStart || !anchorEnd) return;
    const Vector3 m = npcsCapturedMedian;
    Vector3 target = ContractionTarget(m, anchorStart->position(), static_cast<int>(capturedNpcList.size()),
                                       medianHeight);
    // The ends must meet outside everything caught: a target inside the catch would pin
    // the ring between two bodies and the loop would slide off the nearer one.
    Vector3 out(target.x - m.x, 0, target.z - m.z);
    const float o = glm::length(out);
    if (o > 1e-5f) {
        out /= o;
        ::Rope* simulated = rope ? rope->Rope.get() : nullptr;
        const float ropeRadius = simulated && simulated->particleCount() > 0 ? simulated->GetParticleRadius(0) : 0.0f;
        float reach = 0;
        auto consider = [&](const Vector3& p, GameObject* go) {
            reach = std::max(reach, glm::dot(Vector3(p.x - m.x, 0, p.z - m.z), out) + BodyReach(go));
        };
        for (const Ref<Npc>& r : capturedNpcList)
            if (r) consider(r->transform()->position(), r->gameObject());
        for (const ObstacleRef& ob : capturedObstacle) {
            Transform* t = ob ? ob->GetTransform() : nullptr;
            if (t) consider(ob->GetPosition(), t->gameObject());
        }
        const float needed = reach + ropeRadius + 0.05f;
        if (needed > o) target = {m.x + out.x * needed, medianHeight, m.z + out.z * needed};
    }
    // The anchors pull the rope: they move on the fixed steps the rope is simulated on.
    DOMove(anchorEnd.get(), target, shrinkingDuration).SetUpdateFixed();
    DOMove(anchorStart.get(), target, shrinkingDuration).SetUpdateFixed();
}
