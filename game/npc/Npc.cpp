#include "game/npc/Npc.h"

#include "game/widgets/FaceTowardsCamera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "game/core/Game_Events.h"
#include "game/npc/NpcFeedback.h"
#include "game/npc/NpcWander.h"
#include "game/npc/Npc_AnimationController.h"
#include "game/npc/Npc_Capturable.h"
#include "game/npc/PoofEffect.h"
#include "game/npc/Ragdoll.h"
#include "engine/physics/Physics.h"
#include "engine/rope/Rope.h"
#include "engine/scene/Renderers.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Controls.h"

namespace {
MeshRenderer* RendererOf(const Ref<GameObject>& go) { return go ? go->GetComponent<MeshRenderer>() : nullptr; }

// Unwrapped, the coils are hairlines hidden inside the body: drawing them only costs
// vertices (thousands per figure), so they draw only while grown.
void SetGrow(MeshRenderer* r, float v) {
    r->material.SetFloat("_Grow", v);
    r->SetEnabled(v > 0.0f);
}

// The wrap meshes swell out of the body as "_Grow" rises; each renderer animates its
// own material. Real time, so the slow motion of a drawing does not drag the wrap.
void TweenGrow(MeshRenderer* r, float to, float duration, const Callback& onComplete = nullptr) {
    if (!r) return;
    TweenHandle t = Tween::To(
        r, [r] { return r->material.GetFloat("_Grow"); }, [r](float v) { SetGrow(r, v); }, to, duration);
    t.SetUpdate(true);
    if (onComplete) t.OnComplete(onComplete);
}
}  // namespace

void Npc::Awake() {
    capturable = GetComponent<Npc_Capturable>();
    // Hand-built NPCs (tests, tools) may leave the same-object parts unset.
    if (!npcWander) npcWander = GetComponent<NpcWander>();
    if (!animationController) animationController = GetComponent<Npc_AnimationController>();
    if (!_rigidbody) _rigidbody = GetComponent<Rigidbody>();
    if (!capsuleCollider) capsuleCollider = GetComponent<CapsuleCollider>();
    if (!ropeSimCollider) ropeSimCollider = GetComponent<RopeCollider>();
}

void Npc::Start() {
    for (const Ref<GameObject>* wrap : {&wrapBody, &wrapLegs})
        if (MeshRenderer* r = RendererOf(*wrap)) SetGrow(r, r->material.GetFloat("_Grow"));
    // The meter starts full: every capture still needed.
    if (Slider* meter = captureMeter.get()) {
        meter->SetMaxValue(static_cast<float>(captureTries));
        meter->SetMinValue(0);
        meter->SetValue(static_cast<float>(captureTries - captureCount));
    }
}

void Npc::Init(bool canWalk) {
    canWalkInitial = canWalk;
    if (npcWander) npcWander->Init(canWalk);
    if (!canWalk) {
        DisableNpcWander(false);
        if (animationController) animationController->PlayRandomIdleAnim();
    } else {
        StartNpcWander();
    }
}

void Npc::StopWandering(bool stop) {
    if (npcWander) npcWander->stopHeading = stop;
}

void Npc::DisableNpcWander(bool changeMass) {
    if (npcWander) {
        npcWander->stopHeading = true;
        npcWander->SetEnabled(false);
    }
    if (_rigidbody) _rigidbody->SetVelocity(Vector3(0));
    if (animationController) animationController->PlayCaughtAnim();
    if (changeMass && !IsPolice() && _rigidbody) _rigidbody->SetMass(0.5f);
}

void Npc::StartNpcWander() {
    if (isDead) return;
    Unwrap();
    if (!canWalkInitial) {
        if (animationController) animationController->PlayRandomIdleAnim();
        return;
    }
    if (_rigidbody) _rigidbody->SetMass(100.0f);
    if (npcWander) {
        npcWander->stopHeading = false;
        npcWander->SetEnabled(true);
    }
    if (animationController) animationController->PlayWalkAnim();
    if (_rigidbody) _rigidbody->SetKinematic(false);
}

void Npc::Wrap(Callback callback) {
    TweenGrow(RendererOf(wrapBody), wrapLimit, wrapDuration);
    // A capture that may not hold (several tries) wraps only the body, and whoever
    // waits for the wrap to end is not called.
    if (captureTries == 1) TweenGrow(RendererOf(wrapLegs), wrapLimit, wrapDuration, callback);
}

void Npc::Unwrap() {
    if (MeshRenderer* body = RendererOf(wrapBody)) Tween::Kill(body, false);
    TweenGrow(RendererOf(wrapBody), 0.0f, 0.0f);
    TweenGrow(RendererOf(wrapLegs), 0.0f, 0.0f);
}

void Npc::EnableCollider(bool enable) {
    if (capsuleCollider) capsuleCollider->SetEnabled(enable);
    if (ropeSimCollider) ropeSimCollider->SetEnabled(enable);
}

bool Npc::IsCapturesLimitReached() {
    ++captureCount;
    if (Slider* meter = captureMeter.get()) {
        meter->SetMaxValue(static_cast<float>(captureTries));
        meter->SetMinValue(0);
        meter->SetValue(static_cast<float>(captureTries - captureCount));
    }
    if (captureTries == captureCount) return true;

    // Breaks free.
    if (animationController) animationController->PlayBossRopeBreakAnim();
    Unwrap();
    StartNpcWander();
    if (uncaptureGroundParticle) uncaptureGroundParticle->Play();
    NpcFeedback::ShakeCamera(1.0f, 0.5f);
    CaughtReaction();
    return false;
}

bool Npc::Dead(bool isObstacle) {
    if (isBurned) return false;
    if (!IsCapturesLimitReached()) return false;
    if (IsPolice()) return false;
    Vector3 p = transform()->position();
    if (npcType == NpcType::boss && PoofEffect::instance) PoofEffect::instance->SpawnEvil(p + Vector3(0, 1, 0), 0.7f);
    Wrap(nullptr);
    isDead = true;
    DisableNpcWander(true);
    EnableCollider(false);
    if (PoofEffect::instance) PoofEffect::instance->SpawnPoof(Vector3(p.x, 0.5f, p.z), 1.0f);
    if (_rigidbody) Destroy(_rigidbody.get());
    if (captureMeter) captureMeter->gameObject()->SetActive(false);
    Captured();
    if (!isObstacle) Game_Events::onNpcDeadEvent.Invoke(this);
    return true;
}

void Npc::Captured() {
    float roll = static_cast<float>(Random::Range(0, 360));
    transform()->SetEulerAngles(Vector3(-90.0f, 0.0f, roll));
    if (Transform* model = npcModel.get()) {
        model->SetLocalEulerAngles(Vector3(0));
        model->SetLocalPosition(Vector3(0, 0, 0.2f));
    }
    transform()->SetLocalScale(transform()->localScale() * 0.7f);
}

void Npc::CaughtReaction() {
    Transform* icon = caughtReactionEmoji.get();
    if (!icon) return;
    if (reactionFaceCamera) reactionFaceCamera->SetEnabled(true);
    icon->SetLocalEulerAngles(Vector3(0, 180.0f - transform()->localEulerAngles().y, 0));
    DOScale(icon, 1.0f, 0.8f * reactionDuration).SetEase(Ease::OutBounce);
    DOLocalMoveY(icon, icon->localPosition().y + 2.0f, reactionDuration)
        .SetEase(Ease::OutBounce)
        .OnComplete([this] { Tween::DelayedCall(this, 0.5f, [this] { ResetReactionEmoji(); }, true); });
}

void Npc::ResetReactionEmoji() {
    if (reactionFaceCamera) reactionFaceCamera->SetEnabled(false);
    if (Transform* icon = caughtReactionEmoji.get()) {
        icon->SetLocalPosition(Vector3(0));
        icon->SetLocalScale(Vector3(0));
    }
}

void Npc::PoliceCaughtReaction() {
    if (!caughtReactionEmoji) return;
    DisableNpcWander(true);
    Wrap([this] {
        ResetReactionEmoji();
        StartNpcWander();
        CaughtReaction();
    });
}

void Npc::Burn(Transform* obstacle) {
    // Two blasts in one loop would throw the figure twice and fail the level twice.
    if (isBurned) return;
    Dead(true);
    if (npcModel) npcModel->gameObject()->SetActive(false);
    isBurned = true;
    // What is left of the NPC is invisible: it must not block the figure, the other
    // NPCs or the rope while it waits to be removed.
    EnableCollider(false);
    if (npcWander) {
        npcWander->stopHeading = true;
        npcWander->SetEnabled(false);
    }

    Ragdoll* figure = ragdoll.get();
    if (!figure) {
        Destroy(gameObject());
        return;
    }
    Vector3 source = obstacle ? obstacle->position() : transform()->position();
    figure->gameObject()->SetActive(true);
    figure->ApplyForceRb(source, 2.0f);
    Transform* ft = figure->transform();
    ft->SetParent(nullptr, true);
    Ref<GameObject> self(gameObject());
    DOScale(ft, ft->localScale() * 0.7f, 0.5f).OnComplete([self] {
        Game_Events::onObstacleEvent.Invoke();
        if (self) Destroy(self.get());
    });
}

void Npc::FlipNpcModel(float dur) {
    Transform* model = npcModel.get();
    if (!model) return;
    Vector3 e = model->localEulerAngles();
    bool backwards = npcWander && npcWander->speed < 0;
    Tween::Kill(model, false);  // a newer turn replaces one still running
    DOLocalRotate(model, Vector3(e.x, backwards ? 180.0f : 0.0f, e.z), dur);
}

void Npc::HideCollider(float duration) {
    if (ropeSimCollider) ropeSimCollider->SetEnabled(false);
    StartRoutine(EnableRopeSimCollider(duration));
}

Routine Npc::EnableRopeSimCollider(float duration) {
    co_await WaitFixed(duration);  // the rope collides with it again on a fixed step
    if (ropeSimCollider) ropeSimCollider->SetEnabled(true);
}
