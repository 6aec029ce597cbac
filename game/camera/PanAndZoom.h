#pragma once
#include "engine/core/Component.h"
#include "engine/core/Object.h"

class VirtualCamera;
class GroupComposer;

// Two-finger pinch zoom: moves the lower field-of-view limit of the gameplay camera's
// group composer, so the framing of the NPC group gets tighter or wider. Ignored while
// a rope is being drawn; off for good once the level is won or failed.
class PanAndZoom : public Component {
public:
    static constexpr float kMinimumFieldOfView = 25.0f;
    static constexpr float kWheelPixels = 40.0f;  // finger spread of one wheel notch

    float perspectiveZoomSpeed = 0.5f;  // degrees of field of view per pixel of spread
    Ref<VirtualCamera> vcam;
    Ref<GroupComposer> groupComposer;
    bool isZooming = false;  // from the first frame with two touches until one with none
    bool allowZooming = true;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void DisableZoom();
};
