#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

class DrawRope;
class GameObject;
class Collider;
class Rigidbody;

// Rides under the finger on the floor while a drawing records points; a touch of
// anything tagged "Obstacle" stops the drawing.
class DrawingNpcCrossed : public Component {
public:
    Ref<DrawRope> drawRope;
    float followHeight = 0.5f;  // centre height of the feeler above the floor

    void Start() override;
    void LateUpdate() override;
    void OnTriggerEnter(Collider& other) override;
    void OnCollisionEnter(const Collision& collision) override;

private:
    void Touched(GameObject* other);
    void SetFollowing(bool on);
    void SweepPath(const Vector3& from, const Vector3& to);

    Ref<Collider> collider_;
    Ref<Rigidbody> body_;
    bool following_ = false;
    Vector3 last_{0, 0, 0};
    std::vector<uint64_t> touched_;  // objects already reported in this drawing
};
