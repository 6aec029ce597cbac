#pragma once
#include "core/Component.h"
#include "core/Object.h"
#include "core/Routine.h"

class GameObject;

// Switches from the default camera to the gameplay camera and shakes it. The virtual
// cameras and the shake noise arrive with the camera work.
class Camera_Manager : public Component {
public:
    Ref<GameObject> defaultCam;
    Ref<GameObject> gameplayCam;

    void DisableDefaultCam();
    // Shakes the gameplay camera with strength for duration seconds. Not built yet.
    Routine Shake(float strength, float duration);
};
