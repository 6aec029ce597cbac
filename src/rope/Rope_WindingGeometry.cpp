// The loop's geometry: its collision shape, what it encloses, the middle of the catch
// and the point both rope ends move to.
#include <glm/geometric.hpp>

#include "core/GameObject.h"
#include "core/World.h"
#include "game/GameManager.h"
#include "npc/Npc.h"
#include "npc/NpcSpawner.h"
#include "npc/Npc_Capturable.h"
#include "physics/Physics.h"
#include "render/Mesh.h"
#include "rope/Rope.h"
#include "rope/RopeComponents.h"
#include "rope/Rope_Winding.h"
#include "tween/Tween.h"

namespace {
// Null when there is no GameManager or it has no spawner; callers then treat the loop as empty.
NpcSpawner* Spawner() {
    GameManager* gm = GameManager::Instance.get();
    return gm ? gm->npcSpawner.get() : nullptr;
}

// Unclamped linear remap of [inFrom, inTo] onto [outFrom, outTo].
float ReMap(float value, float inFrom, float inTo, float outFrom, float outTo) {
    // inFrom and inTo must differ, or this divides by zero. Outside the input range the line
    // simply continues: 10 on [1, 8] to [0.4, 1] gives about 1.17.
    return (value - inFrom) / (inTo - inFrom) * (outTo - outFrom) + outFrom;
}
}  // namespace

// Replaces the collider with one made from the rope's present mesh. The old catch is dropped at
// once because it belonged to the old shape, so CheckNpcInsideRope must run again before the lists
// are read.
void Rope_Winding::GenerateCollider(bool convex) {
    capturedNpcList.clear();
    capturedObstacle.clear();
    if (MeshCollider* old = GetComponent<MeshCollider>()) Destroy(old);
    MeshCollider* collider = gameObject()->AddComponent<MeshCollider>();
    ropeCollider = collider;
    ::Rope* simulated = rope ? rope->Rope.get() : GetComponent<::Rope>();
    RopeExtrudedRenderer* tube = simulated ? simulated->GetComponent<RopeExtrudedRenderer>() : nullptr;
    // Falls back to a renderer on this object when the rope has none.
    if (!tube) tube = GetComponent<RopeExtrudedRenderer>();
    if (tube) {
        tube->RefreshIfChanged();  // the rope as it is now, not as last drawn
        // With no renderer or no mesh the new collider is left without a shape.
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
    // Walks a copy, so the spawner's list may change during the tests. An NPC without a capturable
    // can never be caught.
    for (const Ref<Npc>& r : std::vector<Ref<Npc>>(spawner->npcList)) {
        Npc* npc = r.get();
        if (!npc || !npc->capturable) continue;
        if (npc->capturable->IsCaptured(anchorStart.get(), anchorEnd.get())) capturedNpcList.emplace_back(npc);
    }
    for (const ObstacleRef& o : std::vector<ObstacleRef>(spawner->ObstacleList))
        if (o && o->IsCaptured()) capturedObstacle.push_back(o);
}

// Repeats the enclosure tests instead of reading the captured lists, and stops at the first hit.
// Shrinking calls it a frame after CheckNpcInsideRope, so the two answers can differ and later
// steps must cope with empty lists.
bool Rope_Winding::IsAnyNpcsInsideRope() {
    NpcSpawner* spawner = Spawner();
    if (!spawner) return false;
    for (const Ref<Npc>& r : std::vector<Ref<Npc>>(spawner->npcList)) {
        Npc* npc = r.get();
        if (npc && npc->capturable && npc->capturable->IsCaptured(anchorStart.get(), anchorEnd.get())) return true;
    }
    for (const ObstacleRef& o : std::vector<ObstacleRef>(spawner->ObstacleList))
        if (o && o->IsCaptured()) return true;
    return false;
}

// NPCs and obstacles weigh the same: NPCs at x 0 and 2 and an obstacle at x 4 give a mean x of 2.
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
    // The distance kept from the mean grows with the catch: 0.4 for one NPC, 1 for eight, and
    // about 0.31 for none, when only obstacles are held.
    const float o = ReMap(static_cast<float>(npcCount), 1, 8, 0.4f, 1);
    const Vector3 v = m - from;
    const float len = glm::length(v);
    // An anchor already on the mean gives no direction, so the target is then the mean itself.
    const Vector3 u = len > 0.00001f ? v / len : Vector3(0);
    // The target lies short of the mean on the anchor's side. For m (3, 0, 4), an anchor at the
    // origin and one NPC, u is (0.6, 0, 0.8) and the target is x 2.76, z 3.68.
    return {m.x - o * u.x, height, m.z - o * u.z};
}

void Rope_Winding::MoveAnchorToMedian() {
    if (capturedNpcList.empty() && capturedObstacle.empty()) return;
    if (!anchorStart || !anchorEnd) return;
    // Worked out once, before either tween moves anchorStart, so both ends head for the same fixed
    // point.
    const Vector3 target = ContractionTarget(npcsCapturedMedian, anchorStart->position(),
                                             static_cast<int>(capturedNpcList.size()), medianHeight);
    DOMove(anchorEnd.get(), target, shrinkingDuration);
    DOMove(anchorStart.get(), target, shrinkingDuration);
}
