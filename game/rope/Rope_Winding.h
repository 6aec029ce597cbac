#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Event.h"

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "game/npc/IObstacles.h"

class Npc;
class MeshCollider;
class RopeComponents;
class RopeWinding_Data;
class Transform;

// What one rope came to, once it is decided: an open rope, an empty loop, a loop that
// held police, or a catch. held: the NPCs taken and hazards set off at the end;
// escaped: what the loop had closed around but no longer held after contracting.
struct RopeResult {
    enum class Outcome { pending, open, empty, police, caught };
    Outcome outcome = Outcome::pending;
    std::vector<std::string> held;
    std::vector<std::string> escaped;
    Vector3 where{0, 0, 0};  // the middle of the loop (or of the catch)
};
const char* OutcomeName(RopeResult::Outcome outcome);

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
    // The removal has run its course (the root goes at the end of this frame).
    bool removed() const { return removed_; }

    // The loop's ring now: the rope's particles in order (empty for an open rope).
    std::vector<Vector3> LoopRing() const;
    // Whether the loop encloses this NPC or obstacle now. The area inside the ring
    // decides; the four-sided sweep is asked too and a disagreement is logged.
    bool Encloses(Npc* npc);
    bool Encloses(const ObstacleRef& obstacle);
    bool Encloses(Npc* npc, std::span<const Vector3> ring);
    bool Encloses(const ObstacleRef& obstacle, std::span<const Vector3> ring);

    // The outcome once decided (pending until then).
    const RopeResult& result() const { return result_; }
    // Raised once per rope when its outcome is decided, before the rope is removed.
    static inline Event<const Rope_Winding&> OnResult;
    // Raised when a rope comes to nothing (open, empty, police inside): where it failed.
    static inline Event<const Vector3&> OnRefused;

private:
    void Decide(RopeResult::Outcome outcome);
    Vector3 LoopCentre() const;

    bool removing_ = false;  // DestroyRope ran: the root goes exactly once
    bool removed_ = false;
    RopeResult result_;
    std::vector<std::string> heldAtStart_;
    std::vector<uint64_t> crossChecked_;  // objects whose sweep disagreed, logged once
    // The sweeps run at the height the rope is drawn at; once it contracts it settles on
    // the floor below them, so they only cross-check the loop as drawn.
    bool crossCheck_ = true;  // names closed around before the contraction
};
