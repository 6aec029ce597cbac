#pragma once
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "game/core/Callback.h"
#include "game/core/Level.h"

class Npc_Capturable;
class NpcWander;
class Npc_AnimationController;
class Ragdoll;
class Rigidbody;
class CapsuleCollider;
class RopeCollider;
class Slider;
class ParticleSystem;
class FaceTowardsCamera;
class GameObject;
class Transform;

// One prisoner, police officer or boss: starts and stops its wandering, is wrapped by
// the rope, breaks free or is taken, reacts when a police officer is caught, and burns
// in an explosion.
class Npc : public Component {
public:
    NpcType npcType = NpcType::prisoner;
    Ref<NpcWander> npcWander;
    Ref<Transform> npcModel;  // the visible model, a child
    Ref<Rigidbody> _rigidbody;
    Ref<Npc_Capturable> capturable;
    Ref<Ragdoll> ragdoll;  // inactive child, thrown when the NPC burns; optional
    Ref<CapsuleCollider> capsuleCollider;
    Ref<RopeCollider> ropeSimCollider;
    Ref<Npc_AnimationController> animationController;
    int32_t captureTries = 1;  // captures before the NPC is taken
    Ref<Slider> captureMeter;  // optional: captures still needed
    int32_t captureCount = 0;
    Ref<ParticleSystem> uncaptureGroundParticle;  // optional: played on breaking free
    Ref<GameObject> wrapBody, wrapLegs;           // rope-wrap meshes, "_Grow" 0 = unwrapped
    float wrapLimit = 1.0f;
    float wrapDuration = 0.5f;
    Ref<Transform> caughtReactionEmoji;  // optional; hidden at scale 0
    float reactionDuration = 0.6f;
    Ref<FaceTowardsCamera> reactionFaceCamera;
    bool isDead = false;      // taken
    bool isCaptured = false;  // kept by the rope loop
    bool canWalkInitial = false;
    bool isBurned = false;

    // Older names of the fields above, still read by the state dump and the level
    // reader's stand-in templates.
    bool& dead = isDead;
    bool& burned = isBurned;
    int32_t& capturesToTake = captureTries;
    bool& isNpcWalkable = canWalkInitial;

    void Awake() override;
    void Start() override;

    void Init(bool canWalk);
    void StopWandering(bool stop);
    void DisableNpcWander(bool changeMass);
    void StartNpcWander();
    bool IsPolice() const { return npcType == NpcType::police; }
    // A capture attempt; true when the NPC is taken. A capture by the rope (isObstacle
    // false) raises onNpcDeadEvent.
    bool Dead(bool isObstacle);
    void Wrap(Callback callback);
    void Unwrap();
    void EnableCollider(bool enable);
    void PoliceCaughtReaction();
    void Burn(Transform* obstacle);
    void FlipNpcModel(float dur);
    void Captured();
    void HideCollider(float duration);

private:
    bool IsCapturesLimitReached();
    void CaughtReaction();
    void ResetReactionEmoji();
    Routine EnableRopeSimCollider(float duration);
};

// A boss is captured like any NPC; its template needs several captures.
class Npc_Boss : public Npc {};
