#include "game/npc/NpcWander.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "game/npc/Npc.h"
#include "engine/physics/Physics.h"

void NpcWander::Awake() {
    if (!npc) npc = GetComponent<Npc>();
    if (!rb) rb = GetComponent<Rigidbody>();
}

void NpcWander::Init(bool isWalkable) {
    if (!isWalkable) return;
    heading = static_cast<float>(Random::Range(0, 360));
    random_.Seed(Random::NextU32());
    transform()->SetEulerAngles(Vector3(0, heading, 0));
    // A second Init must not start a second routine: it would double the drift.
    if (headingRunning_) return;
    headingRunning_ = StartRoutine(HeadingRoutine()).running();
}

void NpcWander::HeadingChange() {
    if (stopHeading) return;
    float low = Mathf::Clamp(heading - maxHeadingChange, 0.0f, 360.0f);
    float high = Mathf::Clamp(heading + maxHeadingChange, 0.0f, 360.0f);
    heading = random_.Range(low, high);
    targetRotation = Vector3(0, heading, 0);
}

Routine NpcWander::HeadingRoutine() {
    for (;;) {
        HeadingChange();
        co_await WaitFixed(directionChangeInterval);
    }
}

void NpcWander::FixedUpdate() {
    if (stopHeading || stopMovement) {
        walkedSteps_ = 0;
        return;
    }
    float dt = Time::fixedDeltaTime();
    Transform* t = transform();
    if (Rigidbody* body = rb.get()) {
        // Counted in steps, so it turns on the same step at any frame rate.
        if (walkedSteps_ == 0) stuckFrom_ = body->position();
        if (++walkedSteps_ * dt >= stuckSeconds) {
            Vector3 moved = body->position() - stuckFrom_;
            moved.y = 0;
            walkedSteps_ = 0;
            if (stuckSeconds > 0 && glm::length(moved) < 0.1f * std::abs(speed) * stuckSeconds) {
                TurnAround();
                return;
            }
        }
    }
    // Upright, both Euler vectors lie on the vertical axis and this eases the yaw a
    // fraction of the way to the heading.
    t->SetEulerAngles(Vec3::Slerp(t->eulerAngles(), targetRotation, dt * directionChangeInterval));
    Vector3 f = t->forward();
    float len = glm::length(f);
    Vector3 dir = len > 0.00001f ? f / len : Vector3(0);
    if (Rigidbody* body = rb.get()) body->MovePosition(body->position() + dir * dt * speed);
}

void NpcWander::OnCollisionEnter(const Collision& collision) {
    if (!collision.gameObject || !collision.gameObject->CompareTag("Bound")) return;
    TurnAround();
}

void NpcWander::TurnAround() {
    walkedSteps_ = 0;
    StartRoutine(PauseMovement());
    speed = -speed;
    if (npc) npc->FlipNpcModel(flipDuration);
}

Routine NpcWander::PauseMovement() {
    stopMovement = true;
    co_await WaitFixed(flipDuration);
    stopMovement = false;
}
