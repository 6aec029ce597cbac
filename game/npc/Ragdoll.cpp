#include "game/npc/Ragdoll.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"

namespace {
Vector3 WorldAnchor(Rigidbody* body, const Vector3& local) { return body->transform()->TransformPoint(local); }

Vector3 PointVelocity(Rigidbody* body, const Vector3& point) {
    return body->velocity() + glm::cross(body->angularVelocity(), point - body->worldCenterOfMass());
}

// How the velocity at `point` answers an impulse at `point`, as the columns of a 3x3
// matrix. The physics does not expose inertia, so each axis is probed with a unit
// impulse that is taken back at once.
glm::mat3 Response(Rigidbody* body, const Vector3& point) {
    glm::mat3 k(0.0f);
    Vector3 before = PointVelocity(body, point);
    for (int axis = 0; axis < 3; ++axis) {
        Vector3 unit(0);
        unit[axis] = 1;
        body->AddForceAtPosition(unit, point, ForceMode::Impulse);
        k[axis] = PointVelocity(body, point) - before;
        body->AddForceAtPosition(-unit, point, ForceMode::Impulse);
    }
    return k;
}
}  // namespace

void Ragdoll::FixedUpdate() {
    if (frozen_) return;
    float dt = Time::fixedDeltaTime();
    if (dt <= 0) return;
    // The physics has no joints: each pass pulls every joined pair of anchors together
    // with equal and opposite impulses that stop their parting and take back a share of
    // the gap, so the figure holds while it tumbles.
    for (int pass = 0; pass < jointIterations; ++pass) {
        for (const RagdollJoint& j : joints) {
            Rigidbody* a = j.body.get();
            Rigidbody* b = j.connectedBody.get();
            if (!a || !b || a->isKinematic() || b->isKinematic()) continue;
            Vector3 pa = WorldAnchor(a, j.anchor);
            Vector3 pb = WorldAnchor(b, j.connectedAnchor);
            Vector3 gap = pb - pa;
            Vector3 closing = PointVelocity(b, pb) - PointVelocity(a, pa);
            glm::mat3 k = Response(a, pa) + Response(b, pb);
            if (std::fabs(glm::determinant(k)) < 1e-9f) continue;
            Vector3 impulse = glm::inverse(k) * (closing + gap * (jointStiffness / dt));
            a->AddForceAtPosition(impulse, pa, ForceMode::Impulse);
            b->AddForceAtPosition(-impulse, pb, ForceMode::Impulse);
        }
    }
}

float Ragdoll::MaxJointGap() const {
    float worst = 0;
    for (const RagdollJoint& j : joints) {
        Rigidbody* a = j.body.get();
        Rigidbody* b = j.connectedBody.get();
        if (!a || !b) continue;
        worst = std::max(worst, glm::length(WorldAnchor(b, j.connectedAnchor) - WorldAnchor(a, j.anchor)));
    }
    return worst;
}

void Ragdoll::ApplyForceRb(Vector3 source, float power) {
    Vector3 p = transform()->position();
    Vector3 v(p.x - source.x, 2.0f, p.z - source.z);
    float len = glm::length(v);
    v = len > 0.00001f ? v / len : Vector3(0);
    for (const Ref<Rigidbody>& rb : _rb)
        if (rb) rb->AddForce(v * power, ForceMode::Impulse);
    StartRoutine(ResetKinematic());
}

Routine Ragdoll::ResetKinematic() {
    co_await WaitFixed(3.0f);
    size_t n = std::min(_rb.size(), _collider.size());
    for (size_t i = 0; i < n; ++i) {
        if (_collider[i]) _collider[i]->SetEnabled(false);
        if (_rb[i]) _rb[i]->SetKinematic(true);
    }
    frozen_ = true;
}
