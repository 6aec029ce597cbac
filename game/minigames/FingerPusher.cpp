/*
 * Splits the work between frame and physics step: Update turns the pointer into goal_, held_ and
 * jump_, and FixedUpdate moves the body from those. A press between two steps is not lost, because
 * jump_ stays set until a step takes it. The body starts hidden and without collisions, and goes
 * back to that state on release.
 */
#include "game/minigames/FingerPusher.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Time.h"
#include "game/minigames/GameController.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Renderers.h"
#include "engine/ui/EventSystem.h"

namespace Korvane::Pelmora {

void FingerPusher::Awake() {
    if (auto* rb = GetComponent<Rigidbody>()) {
        rb->SetKinematic(true);
        rb->SetDetectCollisions(false);
    }
    Show(false);
}

void FingerPusher::Show(bool on) {
    for (MeshRenderer* mr : gameObject()->GetComponentsInChildren<MeshRenderer>(true)) mr->SetEnabled(on);
}

bool FingerPusher::PointerOnBoard(Vector3& out) const {
    Camera* cam = Camera::main();
    if (!cam) return false;
    Ray ray = cam->ScreenPointToRay(Input::mousePosition());
    Plane plane({0, 1, 0}, {0, pointerPlaneHeight, 0});
    float enter = 0;
    if (!plane.Raycast(ray, enter)) return false;
    Vector3 p = ray.GetPoint(enter);
    // The y of each bound is a z limit: with the defaults, a hit at (4, 0.1, -7) gives (3, 0.5,
    // -5).
    out = {std::clamp(p.x, boundsMin.x, boundsMax.x), bodyHeight, std::clamp(p.z, boundsMin.y, boundsMax.y)};
    return true;
}

void FingerPusher::Update() {
    if (Input::GetMouseButtonDown(0) && !held_) {
        EventSystem* es = EventSystem::current();
        Vector3 p;
        if (!(es && es->IsPointerOverGameObject()) && PointerOnBoard(p)) {
            held_ = true;
            jump_ = true;
            goal_ = p;
            if (!started_) {
                started_ = true;
                if (GameController* gc = GameController::Instance.get()) gc->GameStarted();
            }
        }
    } else if (held_ && Input::GetMouseButton(0)) {
        Vector3 p;
        // A ray that misses the plane keeps the last goal, so the body still finishes its way
        // there.
        if (PointerOnBoard(p)) goal_ = p;
    }
    // Leaves jump_ alone: a tap released before the next physics step still shows the pusher in
    // that step, and the step after hides it.
    if (held_ && !Input::GetMouseButton(0)) held_ = false;
}

void FingerPusher::FixedUpdate() {
    auto* rb = GetComponent<Rigidbody>();
    if (!rb) return;
    if (jump_) {
        // Appear under the finger without sweeping the board on the way there.
        jump_ = false;
        rb->SetDetectCollisions(false);
        transform()->SetPosition(goal_);
        Physics::SyncTransforms();
        rb->SetDetectCollisions(true);
        Show(true);
        return;
    }
    if (held_) {
        // The cap is per step: at 25 m/s, a step of 0.02 s moves the body at most 0.5 m.
        rb->MovePosition(Vec3::MoveTowards(rb->position(), goal_, maxSpeed * Time::fixedDeltaTime()));
    } else if (rb->detectCollisions()) {
        // The collision flag doubles as "on the board", so this branch runs once per release.
        rb->SetDetectCollisions(false);
        Show(false);
    }
}

}  // namespace Korvane::Pelmora
