#pragma once
#include "core/Component.h"

// Two-finger pinch zoom of the gameplay camera. The pinch itself arrives with the
// camera work; the flag and the switch-off at the level's end are here.
class PanAndZoom : public Component {
public:
    bool isZooming = false;  // a two-finger pinch is in progress

    void Awake() override;
    void OnDestroy() override;
    void DisableZoom();
};
