#pragma once
#include <cstdint>
#include <span>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

class Transform;

// Whether the rope loop encloses this object: four thin sweeps come in from front,
// back, right and left towards its centre, and each side that meets a collider tagged
// "Rope" on the way counts once.
class Npc_Capturable : public Component {
public:
    float raycastDist = 100;  // start distance of each sweep from the centre, and its length
    float raycastYOff = 0.1f; // world height of the sweeps; the rope's height from the first frame
    Vector3 raycastOrigin{0, 0, 0};
    int32_t ropeHitCount = 0;
    int32_t requiredRopeHit = 4;
    Ref<Transform> point1, point2;  // ends of the debug gap sweep
    Vector3 gapMedian{0, 0, 0};

    static constexpr float kSweepRadius = 0.1f;

    void Start() override;
    void Update() override;

    // True when the rope encloses this object; the anchors do not change the answer.
    bool IsCaptured(Transform* anchor1, Transform* anchor2);
    // True when this object's centre lies in the area the closed ring encloses (the ring
    // runs through its points in order and back to the first). Unlike the sweeps it
    // cannot miss through a gap or depend on how the object is turned.
    bool IsEnclosedBy(std::span<const Vector3> ring) const;
    // Winding number of the ring around (x, z) on the floor; nonzero is inside, so a
    // loop drawn round more than once, or crossing itself, still holds what it circles.
    static int WindingNumber(std::span<const Vector3> ring, float x, float z);

    // Debugging aid: one sweep from between t1 and t2 towards this object.
    void RaycastFromGap(Transform* t1, Transform* t2);

private:
    void Sweep(const Vector3& origin, const Vector3& direction);
};
