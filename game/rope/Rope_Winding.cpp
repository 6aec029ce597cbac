/*
 * Runs a drawn rope from release to removal as a coroutine on fixed steps. Shrinking finds the
 * rope and its anchors, gathers what the loop encloses, and either refuses it or contracts the
 * loop and passes on to DestroyAll, which settles the catch. The captured lists are shared state:
 * they are refilled after the contraction, so later steps see only what is still inside. Decide
 * announces the outcome before DestroyRope begins the removal.
 */
#include "game/rope/Rope_Winding.h"

#include <algorithm>

#include "game/audio/GameSounds.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "game/core/GameContext.h"
#include "game/core/Game_Events.h"
#include "game/npc/Npc.h"
#include "game/npc/NpcFeedback.h"
#include "game/npc/NpcSpawner.h"
#include "game/npc/Npc_Capturable.h"
#include "engine/rope/Rope.h"
#include "game/rope/RopeComponents.h"
#include "game/rope/RopeWinding_Data.h"
#include "engine/services/Log.h"
#include "engine/tween/Tween.h"

namespace {
// The fade of a rope that let go; a rope that captured vanishes at once.
constexpr float kFadeDuration = 0.3f;
}  // namespace

void Rope_Winding::Start() {
    // Without a RopeWinding_Data in the scene the component keeps its own duration.
    windingData = FindObjectOfType<RopeWinding_Data>();
    if (windingData) shrinkingDuration = windingData->shrinkingDuration;
}

void Rope_Winding::GetRope() {
    Transform* parent = transform()->parent();
    rope = parent ? parent->gameObject()->GetComponent<RopeComponents>() : nullptr;
    if (!rope) {
        Log::Warn("Rope_Winding on '" + gameObject()->name + "': no RopeComponents on its parent");
        return;
    }
    // Either anchor may end up null, so later users test them first.
    anchorStart = rope->DynamicPoint ? rope->DynamicPoint->target() : nullptr;
    anchorEnd = rope->StaticPoint ? rope->StaticPoint->target() : nullptr;
}

const char* OutcomeName(RopeResult::Outcome outcome) {
    switch (outcome) {
        case RopeResult::Outcome::pending: return "pending";
        case RopeResult::Outcome::open: return "open";
        case RopeResult::Outcome::empty: return "empty";
        case RopeResult::Outcome::police: return "police";
        case RopeResult::Outcome::caught: return "caught";
    }
    return "pending";
}

namespace {
std::string NameOf(const ObstacleRef& o) {
    Transform* t = o ? o->GetTransform() : nullptr;
    return t ? t->gameObject()->name : std::string();
}
}  // namespace

void Rope_Winding::Decide(RopeResult::Outcome outcome) {
    // The first outcome stands, so listeners hear of a rope once. Callers set result_.where
    // beforehand because OnRefused passes it on.
    if (result_.outcome != RopeResult::Outcome::pending) return;
    result_.outcome = outcome;
    if (outcome != RopeResult::Outcome::caught) OnRefused.Invoke(result_.where);  // never a silent vanish
    OnResult.Invoke(*this);
}

Routine Rope_Winding::Shrinking() {
    GetRope();
    co_await WaitFixed(shrinkDelays);
    if (isDrawingStopped) {
        // Where the ends failed to meet.
        result_.where = anchorStart && anchorEnd ? (anchorStart->position() + anchorEnd->position()) * 0.5f : LoopCentre();
        Decide(RopeResult::Outcome::open);
        DestroyRope(0);
        co_return;
    }
    // Each test waits a physics step after its shape is made: the queries must see the
    // new collider and no longer the old one. The whole life of a loop runs on fixed
    // steps, so what it catches does not depend on the frame rate.
    GenerateCollider(false);
    co_await NextFixedStep();
    CheckNpcInsideRope();
    co_await NextFixedStep();

    result_.where = LoopCentre();
    // Asks the spawner's lists afresh, a step after the captured lists were filled. A hazard alone
    // is enough to make the loop count as not empty.
    if (!IsAnyNpcsInsideRope()) {
        Decide(RopeResult::Outcome::empty);
        DestroyRope(0);
        co_return;
    }
    for (const Ref<Npc>& r : capturedNpcList)
        if (r && r->npcType == NpcType::police) {
            result_.where = r->transform()->position();  // the officer who spoilt it
            break;
        }
    // This also sets off the reaction of each officer held, so it is more than a query.
    if (IsPoliceCaptured()) {
        Decide(RopeResult::Outcome::police);
        GameSounds::PoliceCancel();
        EnableAllNpcs();
        DestroyRope(0);
        co_return;
    }
    // Names are kept apart because the second GenerateCollider clears both captured lists;
    // DestroyAll compares against them.
    heldAtStart_.clear();
    for (const Ref<Npc>& r : capturedNpcList)
        if (r) heldAtStart_.push_back(r->gameObject()->name);
    for (const ObstacleRef& o : capturedObstacle) heldAtStart_.push_back(NameOf(o));
    crossCheck_ = false;
    // Must come before RopeShrinking, which aims the anchors at this mean.
    CalculateNpcPositionMedian();
    IsNpcCaughtBeforeShrinkEvent();
    DisableCapturedNpc();
    RopeShrinking();
    WrapCapturedNpc();
    // The same duration drives the anchor moves and the stretching tween, all on fixed steps, so
    // the loop is tested again when they are due to end.
    co_await WaitFixed(shrinkingDuration);

    GenerateCollider(false);
    co_await NextFixedStep();
    CheckNpcInsideRope();
    co_await NextFixedStep();
    StartRoutine(DestroyAll(0));
}

bool Rope_Winding::IsPoliceCaptured() {
    bool any = false;
    // Walks a copy and does not stop at the first officer, so all of them react.
    for (const Ref<Npc>& r : std::vector<Ref<Npc>>(capturedNpcList)) {
        Npc* npc = r.get();
        if (!npc || npc->npcType != NpcType::police) continue;
        npc->PoliceCaughtReaction();
        any = true;
    }
    return any;
}

bool Rope_Winding::IsNpcCaughtBeforeShrinkEvent() {
    // A catch of hazards alone raises no event.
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
    // The anchors start moving even if there is no simulated rope to shorten.
    MoveAnchorToMedian();
    ::Rope* simulated = rope ? rope->Rope.get() : nullptr;
    if (!simulated) return;
    // Takes the rope's stretching scale to 0 while its ends travel to the meeting point, so the
    // loop tightens as they close.
    Tween::To(
        simulated, [simulated] { return simulated->stretchingScale(); },
        [simulated](float s) { simulated->SetStretchingScale(s); }, 0.0f, shrinkingDuration)
        .SetUpdateFixed();
}

Routine Rope_Winding::DestroyAll(float wait) {
    co_await WaitFixed(wait);
    // What the contracted loop still holds is the catch; the rest got away.
    result_.where = npcsCapturedMedian;
    std::vector<std::string> stillHeld;
    // One snapshot of the ring serves all the NPC tests below.
    const std::vector<Vector3> ring = LoopRing();
    for (const Ref<Npc>& r : capturedNpcList)
        if (r && Encloses(r.get(), ring)) stillHeld.push_back(r->gameObject()->name);
    for (const ObstacleRef& o : capturedObstacle) stillHeld.push_back(NameOf(o));
    result_.held = stillHeld;
    // Compared by name: with A, B and C at the start and A and C held now, escaped receives B.
    for (const std::string& name : heldAtStart_)
        if (std::find(stillHeld.begin(), stillHeld.end(), name) == stillHeld.end()) result_.escaped.push_back(name);
    if (!result_.escaped.empty()) {
        std::string list;
        for (const std::string& n : result_.escaped) list += (list.empty() ? "" : ", ") + n;
        Log::Warn("Rope_Winding: the contracted loop no longer holds " + list);
    }
    // Announced before anything is destroyed, so listeners can still read the captured lists,
    // which DestroyEnemies empties.
    Decide(RopeResult::Outcome::caught);
    DestroyBarrel();
    DestroyEnemies();
    // Follows DestroyEnemies, which sets the flag that chooses between vanishing at once and
    // fading.
    DestroyRope(0);
    EnableAllNpcs();
}

void Rope_Winding::DestroyBarrel() {
    // A copy keeps the walk valid if using a hazard changes the list.
    for (const ObstacleRef& o : std::vector<ObstacleRef>(capturedObstacle))
        if (o) o->UseObstacle();
}

void Rope_Winding::DestroyEnemies() {
    // With only hazards caught, isAnythingCaptured stays false and the rope fades out over 0.3
    // seconds.
    if (capturedNpcList.empty()) return;
    isAnythingCaptured = true;
    NpcFeedback::ShakeCamera(0.5f, 0.3f);
    // A capture raises events whose listeners may change lists: walk a copy.
    for (const Ref<Npc>& r : std::vector<Ref<Npc>>(capturedNpcList)) {
        Npc* npc = r.get();
        if (!npc) continue;
        if (Encloses(npc))
            npc->Dead(false);
        else
            npc->StartNpcWander();  // slipped out during the contraction
    }
    capturedNpcList.clear();
}

void Rope_Winding::EnableAllNpcs() {
    GameContext* game = GameContext::Current();
    NpcSpawner* spawner = game ? game->GetNpcSpawner() : nullptr;
    if (!spawner) return;
    // Covers the spawner's whole list, so NPCs that were stopped for the contraction and then
    // slipped out of the captured list walk again too.
    for (const Ref<Npc>& r : std::vector<Ref<Npc>>(spawner->npcList))
        if (Npc* npc = r.get()) npc->StartNpcWander();
}

void Rope_Winding::DestroyRope(float delay) {
    // A second call would start another removal and raise the destroy event twice.
    if (removing_) return;
    removing_ = true;
    const float d = isAnythingCaptured ? 0.0f : kFadeDuration;

    ::Rope* simulated = rope ? rope->Rope.get() : nullptr;
    if (simulated) {
        if (auto* tube = simulated->GetComponent<RopeExtrudedRenderer>())
            Tween::To(
                tube, [tube] { return tube->thicknessScale; }, [tube](float s) { tube->thicknessScale = s; }, 0.0f, d)
                .SetDelay(delay)
                .SetUpdate(true)
                .SetUpdateFixed();  // in step with the removal below
        simulated->solver.damping = 1.0f;
        simulated->solver.sleepThreshold = 1.0f;
    }
    if (anchorEnd) DOScale(anchorEnd.get(), 0.0f, d).SetDelay(delay);
    if (anchorStart) DOScale(anchorStart.get(), 0.0f, d).SetDelay(delay);
    if (simulated) {
        // Without gravity or collisions, neither weight nor contact moves the rope while it fades.
        simulated->solver.gravity = {0, 0, 0};
        simulated->solver.collisions = false;
    }
    // Real time: the removal must not stretch while the game runs slowed. On fixed
    // steps, so the next drawing is allowed at the same step at any frame rate.
    Tween::DelayedCall(
        this, d,
        [this] {
            // Set before the event, so its listeners already see removed() as true while the
            // object still exists.
            removed_ = true;
            Game_Events::onRopeDestroyEvent.Invoke();
            if (GameContext* game = GameContext::Current()) game->RopeRemoved();
            Transform* parent = transform()->parent();
            // The parent is the rope's root, so destroying it takes this component along; without
            // a parent only this object goes.
            Destroy(parent ? parent->gameObject() : gameObject());
        },
        true)
        .SetUpdateFixed();
}
