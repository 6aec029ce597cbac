#pragma once
#include "core/Component.h"
#include "core/Math.h"
#include "game/Callback.h"

class Camera;

// A coin icon of the interface flying to the counter. The flight arrives with the
// coin effects work; until then the coin arrives at once.
class Move2DObjectToUI : public Component {
public:
    // target in the coin layer's local coordinates; the callback is called once.
    void SetTarget(Vector3 target, bool canBurst, Callback onArrive);
};

// The same for a coin in the world flying to a screen position.
class Move3DObjectToUI : public Component {
public:
    void SetTarget(Vector3 screenTarget, bool canBurst, Camera* camera, Callback onArrive);
};
