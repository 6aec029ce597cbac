#pragma once
#include <vector>

#include "core/Component.h"
#include "core/Math.h"
#include "core/Object.h"
#include "core/Routine.h"
#include "npc/IObstacles.h"

class Npc;
class MeshCollider;
class RopeComponents;
class RopeWinding_Data;
class Transform;

// The life of one drawn rope: an open rope is removed; a closed loop tests what it
// holds and either lets go (nothing inside, or police inside) or contracts around the
// catch and then captures what is still inside. Every path ends in one removal.
class Rope_Winding : public Component {
public:
    Ref<RopeComponents> rope;
    Ref<Transform> anchorStart;  // anchor 1
    Ref<Transform> anchorEnd;    // anchor 2
    float shrinkingDuration = 1.0f;
    std::vector<Ref<Npc>> capturedNpcList;
    std::vector<ObstacleRef> capturedObstacle;
    Vector3 npcsCapturedMedian{0, 0, 0};
    bool isAnythingCaptured = false;
    Ref<RopeWinding_Data> windingData;
    bool isDrawingStopped = false;  // true: not a closed loop
    float medianHeight = 0;         // height of the contraction target
    float shrinkDelays = 0.05f;
    Ref<MeshCollider> ropeCollider;

    void Start() override;

    // Lifecycle.
    Routine Shrinking();
    void GetRope();
    bool IsPoliceCaptured();
    bool IsNpcCaughtBeforeShrinkEvent();
    void DisableCapturedNpc();
    void RopeShrinking();
    void WrapCapturedNpc();
    Routine DestroyAll(float wait);
    void DestroyBarrel();
    void DestroyEnemies();
    void EnableAllNpcs();
    void DestroyRope(float delay);

    // Geometry.
    void GenerateCollider(bool convex);
    void CheckNpcInsideRope();
    bool IsAnyNpcsInsideRope();
    void CalculateNpcPositionMedian();
    void MoveAnchorToMedian();

    // The contraction target for n NPCs caught around mean m, seen from anchor 1 at
    // `from`, at height `height`.
    static Vector3 ContractionTarget(const Vector3& m, const Vector3& from, int npcCount, float height);

    bool removing() const { return removing_; }

private:
    bool removing_ = false;  // DestroyRope ran: the root goes exactly once
};
