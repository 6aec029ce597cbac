#include "game/npc/Obstacle.h"

#include "game/audio/GameSounds.h"
#include "engine/core/GameObject.h"
#include "game/core/GameContext.h"
#include "game/npc/Npc.h"
#include "game/npc/NpcFeedback.h"
#include "game/npc/NpcSpawner.h"
#include "game/npc/Npc_Capturable.h"
#include "engine/physics/Physics.h"
#include "engine/rope/Rope.h"
#include "engine/scene/Renderers.h"
#include "engine/services/Haptics.h"
#include "engine/services/Log.h"

void Obstacle::Awake() { ropeSimCollider = GetComponent<RopeCollider>(); }

bool Obstacle::IsCaptured() { return capturable ? capturable->IsCaptured(nullptr, nullptr) : false; }

Vector3 Obstacle::GetPosition() { return transform()->position(); }

Transform* Obstacle::GetTransform() { return transform(); }

void Obstacle::UseObstacle() {
    // Used once: a fuse box stays in the scene but must not go off again.
    if (used_) return;
    used_ = true;
    // The burst and the layers under it (flash, fire, debris, smoke) go off together.
    if (explosionEffect)
        for (ParticleSystem* ps : explosionEffect->gameObject()->GetComponentsInChildren<ParticleSystem>()) ps->Play();
    GameContext* game = GameContext::Current();
    NpcSpawner* spawner = game && game->GetNpcSpawner() ? game->GetNpcSpawner() : GetComponentInParent<NpcSpawner>();
    if (spawner) spawner->RemoveObstacle(this);
    ExplodeObstacle();
}

void Obstacle::HideCollider(float duration) {
    if (ropeSimCollider) ropeSimCollider->SetEnabled(false);
    StartRoutine(EnableRopeSimCollider(duration));
}

Routine Obstacle::EnableRopeSimCollider(float duration) {
    co_await WaitFixed(duration);  // the rope collides with it again on a fixed step
    if (ropeSimCollider) ropeSimCollider->SetEnabled(true);
}

void Obstacle::NpcInRange() {
    std::vector<RaycastHit> hits = Physics::SphereCastAll(GetPosition(), radius, Vector3(0, 1, 0), Physics::Infinity);
    for (const RaycastHit& hit : hits) {
        if (!hit.transform) continue;
        Npc* npc = hit.transform->gameObject()->GetComponent<Npc>();
        if (!npc) continue;
        Log::Info(npc->gameObject()->name + " explode");
        npc->Burn(transform());
    }
}

namespace {
// The blast shared by every kind: a medium pulse, a strong shake, the burn.
void Blast(Obstacle& o) {
    GameSounds::HazardExplosion();
    Haptics::Medium();
    NpcFeedback::ShakeCamera(1.5f, 0.5f);
    o.NpcInRange();
}

// The effect outlives the obstacle that is about to be removed.
void DetachEffect(Obstacle& o) {
    if (ParticleSystem* fx = o.explosionEffect.get()) fx->transform()->SetParent(nullptr, true);
}
}  // namespace

void Barrel_Explosive::ExplodeObstacle() { Explode(); }

void Barrel_Explosive::Explode() {
    DetachEffect(*this);
    Blast(*this);
    Destroy(gameObject(), 0.3f);
}

void FuseBox_Explosive::ExplodeObstacle() { Explode(); }

void FuseBox_Explosive::Explode() { Blast(*this); }

void Spike_Obstacle::ExplodeObstacle() {
    DetachEffect(*this);
    Blast(*this);
    Destroy(gameObject(), 0.3f);
}
