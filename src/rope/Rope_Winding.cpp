/*
 * Carries one rope from the end of its drawing to its removal. Shrinking drives it: find the rope,
 * test what the loop holds, then either let go or contract, test again and start DestroyAll. The
 * two captured lists pass the catch from step to step and are rebuilt by each test. Every branch
 * reports its outcome to GameReport before DestroyRope starts the removal.
 */
#include "rope/Rope_Winding.h"

#include <algorithm>

#include "core/GameObject.h"
#include "core/World.h"
#include "game/GameManager.h"
#include "game/GameReport.h"
#include "game/Game_Events.h"
#include "game/LevelManager.h"
#include "npc/Npc.h"
#include "npc/NpcFeedback.h"
#include "npc/NpcSpawner.h"
#include "npc/Npc_Capturable.h"
#include "rope/Rope.h"
#include "rope/RopeComponents.h"
#include "rope/RopeWinding_Data.h"
#include "services/Log.h"
#include "tween/Tween.h"

namespace {
// The fade of a rope that let go; a rope that captured vanishes at once.
constexpr float kFadeDuration = 0.3f;

// Empty references are skipped, so the result can be shorter than the list.
std::vector<std::string> Names(const std::vector<Ref<Npc>>& npcs) {
    std::vector<std::string> out;
    for (const Ref<Npc>& r : npcs)
        if (r) out.push_back(r->gameObject()->name);
    return out;
}

// For the outcomes that carry no names; the other two fill their own RopeResult.
void Report(const char* outcome) {
    RopeResult r;
    r.outcome = outcome;
    GameReport::NotifyRope(r);
}
}  // namespace

void Rope_Winding::Start() {
    windingData = FindObjectOfType<RopeWinding_Data>();
    // Without a RopeWinding_Data in the scene the field keeps its default of 1 second.
    if (windingData) shrinkingDuration = windingData->shrinkingDuration;
}

// The rope's parts sit on the parent object. When they are not found the anchors keep their
// earlier values; when only an end point is absent, that anchor becomes null.
void Rope_Winding::GetRope() {
    Transform* parent = transform()->parent();
    rope = parent ? parent->gameObject()->GetComponent<RopeComponents>() : nullptr;
    if (!rope) {
        Log::Warn("Rope_Winding on '" + gameObject()->name + "': no RopeComponents on its parent");
        return;
    }
    anchorStart = rope->DynamicPoint ? rope->DynamicPoint->target() : nullptr;
    anchorEnd = rope->StaticPoint ? rope->StaticPoint->target() : nullptr;
}

Routine Rope_Winding::Shrinking() {
    GetRope();
    co_await Wait(shrinkDelays);
    // Read after the wait, so a flag set during the delay still counts.
    if (isDrawingStopped) {
        Report("open");
        DestroyRope(0);
        co_return;
    }
    // Each test waits a frame after its shape is made: the physics queries must see
    // the new collider and no longer the old one.
    GenerateCollider(false);
    co_await NextFrame();
    CheckNpcInsideRope();
    co_await NextFrame();

    if (!IsAnyNpcsInsideRope()) {
        Report("empty");
        DestroyRope(0);
        co_return;
    }
    // One police officer in the catch is enough to let everyone go, prisoners included.
    if (IsPoliceCaptured()) {
        RopeResult police;
        police.outcome = "police";
        for (const Ref<Npc>& r : capturedNpcList)
            if (r && r->npcType == NpcType::police) police.police.push_back(r->gameObject()->name);
        GameReport::NotifyRope(police);
        EnableAllNpcs();
        DestroyRope(0);
        co_return;
    }
    // Copied because the second GenerateCollider clears the list. Comparing the two catches gives
    // the escapes: A, B, C before and A, C after reports B as escaped.
    const std::vector<Ref<Npc>> firstInside = capturedNpcList;
    // Must come before RopeShrinking, whose MoveAnchorToMedian aims at this mean.
    CalculateNpcPositionMedian();
    IsNpcCaughtBeforeShrinkEvent();
    DisableCapturedNpc();
    RopeShrinking();
    WrapCapturedNpc();
    // The same duration as the tweens started in RopeShrinking, so the second test sees the
    // contracted loop.
    co_await Wait(shrinkingDuration);

    GenerateCollider(false);
    co_await NextFrame();
    CheckNpcInsideRope();
    co_await NextFrame();
    // What the contraction ends with, told before the capture attempts run (a taken
    // NPC may end the level in the same frame).
    RopeResult caught;
    caught.outcome = "caught";
    caught.held = Names(capturedNpcList);
    for (const std::string& name : Names(firstInside))
        if (std::find(caught.held.begin(), caught.held.end(), name) == caught.held.end()) caught.escaped.push_back(name);
    for (const ObstacleRef& o : capturedObstacle)
        if (o) caught.hazards.push_back(o->GetTransform()->gameObject()->name);
    GameReport::NotifyRope(caught);
    StartRoutine(DestroyAll(0));
}

// Does not stop at the first officer found, because each one caught has to react.
bool Rope_Winding::IsPoliceCaptured() {
    bool any = false;
    for (const Ref<Npc>& r : std::vector<Ref<Npc>>(capturedNpcList)) {
        Npc* npc = r.get();
        if (!npc || npc->npcType != NpcType::police) continue;
        npc->PoliceCaughtReaction();
        any = true;
    }
    return any;
}

// A catch of obstacles alone leaves the NPC list empty, so the event is not raised for it.
bool Rope_Winding::IsNpcCaughtBeforeShrinkEvent() {
    if (capturedNpcList.empty()) return false;
    if (Game_Events::OnNpcCapturedBeforeShrink.count() > 0) Game_Events::OnNpcCapturedBeforeShrink.Invoke();
    return true;
}

void Rope_Winding::DisableCapturedNpc() {
    for (const Ref<Npc>& r : std::vector<Ref<Npc>>(capturedNpcList))
        if (Npc* npc = r.get()) npc->DisableNpcWander(true);
}

void Rope_Winding::WrapCapturedNpc() {
    for (const Ref<Npc>& r : std::vector<Ref<Npc>>(capturedNpcList))
        if (Npc* npc = r.get()) npc->Wrap(nullptr);
}

void Rope_Winding::RopeShrinking() {
    MoveAnchorToMedian();
    ::Rope* simulated = rope ? rope->Rope.get() : nullptr;
    if (!simulated) return;
    // Runs beside the anchor moves and over the same time: the rope's stretching scale goes from
    // its present value to 0 while both ends travel to the target.
    Tween::To(
        simulated, [simulated] { return simulated->stretchingScale(); },
        [simulated](float s) { simulated->SetStretchingScale(s); }, 0.0f, shrinkingDuration);
}

Routine Rope_Winding::DestroyAll(float wait) {
    co_await Wait(wait);
    // The order matters. DestroyEnemies sets isAnythingCaptured, which DestroyRope reads to choose
    // its fade. EnableAllNpcs comes last and walks the spawner's list, which taken NPCs have left
    // through onNpcDeadEvent.
    DestroyBarrel();
    DestroyEnemies();
    DestroyRope(0);
    EnableAllNpcs();
}

void Rope_Winding::DestroyBarrel() {
    for (const ObstacleRef& o : std::vector<ObstacleRef>(capturedObstacle))
        if (o) o->UseObstacle();
}

void Rope_Winding::DestroyEnemies() {
    if (capturedNpcList.empty()) return;
    // Makes DestroyRope use a fade of 0 s instead of 0.3 s. With no NPC in the list the return
    // above leaves it false.
    isAnythingCaptured = true;
    NpcFeedback::ShakeCamera(0.5f, 0.3f);
    // A capture raises events whose listeners may change lists: walk a copy.
    for (const Ref<Npc>& r : std::vector<Ref<Npc>>(capturedNpcList)) {
        Npc* npc = r.get();
        if (!npc) continue;
        // Asked again for each NPC at the moment of capture rather than relying on the list.
        if (npc->capturable && npc->capturable->IsCaptured(anchorStart.get(), anchorEnd.get()))
            npc->Dead(false);
        else
            npc->StartNpcWander();  // slipped out during the contraction
    }
    capturedNpcList.clear();
}

void Rope_Winding::EnableAllNpcs() {
    GameManager* gm = GameManager::Instance.get();
    if (!gm || !gm->npcSpawner) return;
    for (const Ref<Npc>& r : std::vector<Ref<Npc>>(gm->npcSpawner->npcList))
        if (Npc* npc = r.get()) npc->StartNpcWander();
}

void Rope_Winding::DestroyRope(float delay) {
    // Several paths can lead here, but the fade, the destroy event and the level check must happen
    // once per rope.
    if (removing_) return;
    removing_ = true;
    const float d = isAnythingCaptured ? 0.0f : kFadeDuration;

    ::Rope* simulated = rope ? rope->Rope.get() : nullptr;
    if (simulated) {
        if (auto* tube = simulated->GetComponent<RopeExtrudedRenderer>())
            Tween::To(
                tube, [tube] { return tube->thicknessScale; }, [tube](float s) { tube->thicknessScale = s; }, 0.0f, d)
                .SetDelay(delay);
        simulated->solver.damping = 1.0f;
        simulated->solver.sleepThreshold = 1.0f;
    }
    if (anchorEnd) DOScale(anchorEnd.get(), 0.0f, d).SetDelay(delay);
    if (anchorStart) DOScale(anchorStart.get(), 0.0f, d).SetDelay(delay);
    if (simulated) {
        // The rope object lives on through the fade; with these off it neither falls nor collides
        // while it vanishes.
        simulated->solver.gravity = {0, 0, 0};
        simulated->solver.collisions = false;
    }
    // Real time: the removal must not stretch while the game runs slowed.
    Tween::DelayedCall(
        this, d,
        [this] {
            // Listeners and the level check run while the rope's objects still exist. Destroy
            // comes last because it takes the parent, and this component with it.
            Game_Events::onRopeDestroyEvent.Invoke();
            GameManager* gm = GameManager::Instance.get();
            if (gm && gm->levelManager) gm->levelManager->CheckIsLevelFinished();
            Transform* parent = transform()->parent();
            Destroy(parent ? parent->gameObject() : gameObject());
        },
        true);
}
