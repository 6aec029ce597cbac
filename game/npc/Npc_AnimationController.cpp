/*
 * Starts an NPC's idle, fight, walk and caught states on animator layer 0 when asked, and the
 * break-free state on a layer above. Update watches that layer by state name, so it winds the
 * break-free down whoever started it. Without an animator the play calls do nothing.
 */
#include "game/npc/Npc_AnimationController.h"

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Random.h"
#include "game/npc/Npc.h"

namespace {
constexpr const char* kBreakFreeLayer = "Uncapture";
constexpr const char* kBreakFreeState = "Uncapture";
constexpr const char* kBreakFreeRest = "Empty";
constexpr float kBreakFreeFadeOut = 0.25f;  // share of the state spent fading out
}  // namespace

void Npc_AnimationController::Awake() {
    npc = GetComponent<Npc>();
    if (!animator) animator = GetComponentInChildren<Animator>(true);
}

void Npc_AnimationController::Update() {
    // The break-free layer plays its state once, fades it out and rests.
    Animator* a = animator.get();
    if (!a) return;
    int layer = a->GetLayerIndex(kBreakFreeLayer);
    if (layer < 0) return;
    AnimatorStateInfo info = a->GetCurrentAnimatorStateInfo(layer);
    if (info.name != kBreakFreeState) return;
    float t = info.normalizedTime;
    // Full weight holds until the last quarter, then falls linearly: t = 0.75 gives 1, t = 0.9
    // gives 0.4.
    a->SetLayerWeight(layer, Mathf::Clamp01((1.0f - t) / kBreakFreeFadeOut));
    if (t >= 1.0f) {
        a->Play(kBreakFreeRest, layer, 0.0f);
        // The fade has left the weight at 0, so it is restored once the layer rests; otherwise the
        // next break-free would start invisible.
        a->SetLayerWeight(layer, 1.0f);
    }
}

void Npc_AnimationController::PlayRandomIdleAnim() {
    Animator* a = animator.get();
    if (!a) return;
    bool fight = isFighting && npc && npc->npcType == NpcType::prisoner;
    const std::vector<std::string>& names = fight ? fightAnimNames : idleAnimNames;
    if (names.empty()) return;
    // Drawn once and then kept, so repeated calls give the same variant until idleIndex is -1
    // again. Index 4 on a three-name list plays entry 1.
    if (idleIndex == -1) idleIndex = Random::Range(0, static_cast<int>(names.size()));
    // The index is shared by both lists; one shorter than the other must not overrun.
    const std::string& state = names[static_cast<size_t>(idleIndex) % names.size()];
    // A random start point keeps NPCs sharing a state out of step.
    float offset = Random::Range(0.0f, 1.0f);
    if (fight)
        a->CrossFade(state, 0.1f, 0, offset);
    else
        a->Play(state, 0, offset);
}

void Npc_AnimationController::PlayCaughtAnim() {
    if (Animator* a = animator.get()) a->CrossFade(caughtAnimName, 0.1f, 0);
}

void Npc_AnimationController::PlayWalkAnim() {
    if (Animator* a = animator.get()) a->Play(walkAnimName, 0, Random::Range(0.0f, 1.0f));
}

void Npc_AnimationController::PlayBossRopeBreakAnim() {
    Animator* a = animator.get();
    if (!a || a->layerCount() < 1) return;
    a->Play("Uncapture.Uncapture");
}
