/*
 * Keeps a feeler under the finger while DrawRope records points and ends the drawing when the
 * feeler meets an object tagged "Obstacle". Each LateUpdate first switches following on or off to
 * match IsRecording, then moves the feeler and sweeps a sphere along the step. Trigger events,
 * collision events and sweep hits all end in Touched, which reports an object once per drawing and
 * may call StopDraw.
 */
#include "game/rope/DrawingNpcCrossed.h"

#include <algorithm>

#include <glm/geometric.hpp>

#include "engine/core/GameObject.h"
#include "engine/physics/Physics.h"
#include "game/rope/DrawRope.h"
#include "engine/services/Log.h"

void DrawingNpcCrossed::Start() {
    collider_ = GetComponent<Collider>();
    body_ = GetComponent<Rigidbody>();
    if (!collider_) Log::Warn("DrawingNpcCrossed on '" + gameObject()->name + "': no collider to feel obstacles with");
    // Set to true first so that SetFollowing(false) gets past its no-change check and really
    // disables the collider.
    following_ = true;
    SetFollowing(false);
}

void DrawingNpcCrossed::SetFollowing(bool on) {
    if (on == following_) return;
    following_ = on;
    touched_.clear();
    // Jumping to the current point gives the first sweep a start inside this drawing, not where
    // the last one ended.
    if (on && drawRope) {
        const Vector3 p = drawRope->endPoint;
        last_ = {p.x, followHeight, p.z};
        transform()->SetPosition(last_);
    }
    // Off between drawings, so it touches nothing while the finger is up.
    if (collider_) collider_->SetEnabled(on);
}

void DrawingNpcCrossed::LateUpdate() {
    const bool recording = drawRope && drawRope->IsRecording();
    SetFollowing(recording);
    if (!recording) return;
    const Vector3 p = drawRope->endPoint;
    const Vector3 target{p.x, followHeight, p.z};
    if (body_)
        body_->MovePosition(target);
    else
        transform()->SetPosition(target);
    // While the game runs slowed the physics steps are far apart, and a quick stroke
    // would carry the feeler over a hazard between two of them: the path is swept too.
    const Vector3 from = last_;
    last_ = target;
    SweepPath(from, target);
}

void DrawingNpcCrossed::SweepPath(const Vector3& from, const Vector3& to) {
    const auto* sphere = dynamic_cast<const SphereCollider*>(collider_.get());
    if (!sphere) return;
    const Vector3 d = to - from;
    const float len = glm::length(d);
    // Written so that NaN is rejected as well as a step too short to divide by.
    if (!(len > 1e-6f)) return;
    for (const RaycastHit& hit : Physics::SphereCastAll(from, sphere->radius(), d / len, len)) {
        if (!hit.collider || hit.collider->gameObject() == gameObject() || hit.collider->isTrigger()) continue;
        Touched(hit.collider->gameObject());
        // SetFollowing(false) has cleared touched_, so going on could report the same objects
        // again.
        if (!following_) return;  // the drawing stopped
    }
}

void DrawingNpcCrossed::OnTriggerEnter(Collider& other) { Touched(other.gameObject()); }

void DrawingNpcCrossed::OnCollisionEnter(const Collision& collision) { Touched(collision.gameObject); }

void DrawingNpcCrossed::Touched(GameObject* other) {
    if (!other) return;
    if (std::find(touched_.begin(), touched_.end(), other->InstanceId()) != touched_.end()) return;
    touched_.push_back(other->InstanceId());
    Log::Info(other->name);
    if (other->CompareTag("Obstacle") && drawRope) drawRope->StopDraw();
    if (drawRope && !drawRope->IsRecording()) SetFollowing(false);
}
