#pragma once
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

class VirtualCamera;
class BasicMultiChannelPerlin;

// Switches the gameplay virtual camera on once the level's NPCs exist, and shakes it.
class Camera_Manager : public Component {
public:
    Ref<VirtualCamera> gameplayCam;  // its object stays inactive until DisableDefaultCam
    Ref<BasicMultiChannelPerlin> noise;

    void Start() override;

    void DisableDefaultCam();
    // Noise amplitude = strength for duration seconds of game time, then 0. Shakes are
    // not queued: a later one sets its strength at once, the first to end stops both.
    Routine Shake(float strength, float duration);
};
