#pragma once
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Random.h"
#include "engine/core/Routine.h"

class Npc;
class Rigidbody;

// Roams the arena: a heading that drifts a bounded random amount at a fixed interval,
// a smooth turn towards it and a push forward every physics step. A wall tagged
// "Bound" makes the NPC pause and walk the other way. All of it runs on fixed steps
// with the walker's own generator, so a walk replays the same at any frame rate.
class NpcWander : public Component {
public:
    float speed = 5.0f;  // units per second; negative walks backwards
    float directionChangeInterval = 1.0f;
    float maxHeadingChange = 30.0f;  // degrees
    float heading = 0.0f;            // degrees, within [0, 360]
    Vector3 targetRotation{0, 0, 0};
    float flipDuration = 0.5f;
    bool stopMovement = false;  // pausing after a wall
    Ref<Npc> npc;
    Ref<Rigidbody> rb;
    bool stopHeading = false;  // no new headings and no movement
    // Pressed against something that is not a wall (a hazard, another NPC): walking
    // this long while covering under a tenth of the way turns it round as a wall would.
    float stuckSeconds = 1.0f;

    void Awake() override;
    void FixedUpdate() override;
    void OnCollisionEnter(const Collision& collision) override;

    void Init(bool isWalkable);
    void StopWandering(bool stop) { stopHeading = stop; }
    // One step of the heading routine. Near 0 and 360 the range is cut off, never
    // wrapped.
    void HeadingChange();
    // Pauses and walks the other way (a wall, or being stuck).
    void TurnAround();

private:
    Routine HeadingRoutine();
    Routine PauseMovement();
    bool headingRunning_ = false;
    RandomStream random_;  // seeded from the game's generator at Init
    int walkedSteps_ = 0;  // fixed steps walked since stuckFrom_
    Vector3 stuckFrom_{0};
};
