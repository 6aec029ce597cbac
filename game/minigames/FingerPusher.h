#pragma once
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace Korvane::Pelmora {

// The sorting game's hand: a kinematic body that follows the finger over the board and
// shoves the targets. It appears under the finger on a press (first taking nothing
// with it), follows at up to maxSpeed while held, and leaves the board on release.
// Presses on the interface are left to the interface.
class FingerPusher : public Component {
public:
    float pointerPlaneHeight = 0.1f;  // the finger is read on this horizontal plane
    float bodyHeight = 0.5f;          // height of the pusher's centre
    Vector2 boundsMin{-3, -5};        // board area (x, z) it stays within
    Vector2 boundsMax{3, 5};
    float maxSpeed = 25.0f;           // m/s

    void Awake() override;
    void Update() override;
    void FixedUpdate() override;

    bool held() const { return held_; }

private:
    bool PointerOnBoard(Vector3& out) const;
    void Show(bool on);
    bool held_ = false;
    bool jump_ = false;
    bool started_ = false;
    Vector3 goal_{0};
};

}  // namespace Korvane::Pelmora
