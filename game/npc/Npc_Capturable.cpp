/*
 * Tests enclosure in two separate ways. IsCaptured counts the sides where a physics sweep meets
 * the rope and compares the sum with requiredRopeHit, while IsEnclosedBy works from a ring of
 * points alone and needs no colliders. The sweeps share ropeHitCount, which IsCaptured clears
 * before it starts.
 */
#include "game/npc/Npc_Capturable.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "game/core/GameContext.h"
#include "engine/physics/Physics.h"

void Npc_Capturable::Start() {
    GameContext* game = GameContext::Current();
    if (std::optional<float> height = game ? game->RopeDrawHeight() : std::nullopt) raycastYOff = std::abs(*height);
}

void Npc_Capturable::Update() {
    if (Input::GetKeyDown("M")) IsCaptured(nullptr, nullptr);
    if (Input::GetKeyDown("N")) RaycastFromGap(point1.get(), point2.get());
}

void Npc_Capturable::Sweep(const Vector3& origin, const Vector3& direction) {
    const float len = glm::length(direction);
    // Written this way round, the test also turns away a NaN length before the division.
    if (!(len > 0)) return;
    for (const RaycastHit& hit : Physics::SphereCastAll(origin, kSweepRadius, direction / len, raycastDist)) {
        if (hit.collider && hit.collider->gameObject()->CompareTag("Rope")) {
            ++ropeHitCount;
            return;  // one side counts once, however many rope pieces lie on it
        }
    }
}

bool Npc_Capturable::IsCaptured(Transform*, Transform*) {
    ropeHitCount = 0;
    const Vector3 p = transform()->position();
    // The sweeps run at the rope's height, not at the height of this object's own origin.
    raycastOrigin = {p.x, raycastYOff, p.z};
    const Vector3 f = transform()->forward() * raycastDist;
    const Vector3 r = transform()->right() * raycastDist;
    Sweep(raycastOrigin + f, -f);
    Sweep(raycastOrigin - f, f);
    Sweep(raycastOrigin + r, -r);
    Sweep(raycastOrigin - r, r);
    return ropeHitCount >= requiredRopeHit;
}

void Npc_Capturable::RaycastFromGap(Transform* t1, Transform* t2) {
    if (!t1 || !t2) return;
    gapMedian = (t1->position() + t2->position()) * 0.5f;
    Sweep(gapMedian, transform()->position() - gapMedian);
}

int Npc_Capturable::WindingNumber(std::span<const Vector3> ring, float x, float z) {
    const size_t n = ring.size();
    if (n < 3) return 0;
    int winding = 0;
    for (size_t i = 0; i < n; ++i) {
        const Vector3& a = ring[i];
        const Vector3& b = ring[(i + 1) % n];
        // Signed area of (a, b, p): which side of the edge the point lies on.
        const float side = (b.x - a.x) * (z - a.z) - (x - a.x) * (b.z - a.z);
        // Each edge owns its lower end but not its upper one, so a corner exactly at z is not
        // counted twice. For the square (0,0), (2,0), (2,2), (0,2) and the point (1,1), the edge
        // at x = 2 gives side = 2 and adds 1, the edge at x = 0 adds nothing, and the result is 1.
        if (a.z <= z) {
            if (b.z > z && side > 0) ++winding;
        } else if (b.z <= z && side < 0) {
            --winding;
        }
    }
    return winding;
}

bool Npc_Capturable::IsEnclosedBy(std::span<const Vector3> ring) const {
    const Vector3 p = transform()->position();
    return WindingNumber(ring, p.x, p.z) != 0;
}
