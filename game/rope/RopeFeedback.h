#pragma once
#include "engine/core/Component.h"
#include "engine/core/Math.h"

// Tells the player why a rope came to nothing: a short "!" bubble on screen over the spot
// where the loop failed (an empty loop, police inside, ends that never met) and a
// light haptic tick. One per scene, made with the drawing.
class RopeFeedback : public Component {
public:
    float popDuration = 0.7f;  // real seconds the "!" stays
    float popSize = 150.0f;    // canvas units

    void Awake() override;
    void OnDestroy() override;

    // Shows the pop over this world point.
    void ShowRefusal(const Vector3& where);
    // Pops shown so far in this scene.
    int shown() const { return shown_; }

private:
    int sub_ = 0;
    int shown_ = 0;
};

// Keeps a pop over its point of the floor.
class RefusedPop : public Component {
public:
    Vector3 where{0, 0, 0};
    float lift = 0;  // canvas units above the spot, as the pop drifts up
    void LateUpdate() override;
};
