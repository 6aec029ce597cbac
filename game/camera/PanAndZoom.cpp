#include "game/camera/PanAndZoom.h"

#include <cmath>

#include "engine/core/Input.h"
#include "game/core/GameContext.h"
#include "game/core/Game_Events.h"
#include "engine/vcam/VirtualCamera.h"

void PanAndZoom::Awake() {
    Game_Events::OnLevelFailEvent.Subscribe(this, &PanAndZoom::DisableZoom);
    Game_Events::OnLevelWinEvent.Subscribe(this, &PanAndZoom::DisableZoom);
}

void PanAndZoom::OnDestroy() {
    Game_Events::OnLevelFailEvent.Unsubscribe(this, &PanAndZoom::DisableZoom);
    Game_Events::OnLevelWinEvent.Unsubscribe(this, &PanAndZoom::DisableZoom);
}

void PanAndZoom::Start() {
    if (vcam) groupComposer = vcam->Composer();
}

void PanAndZoom::Update() {
    if (!allowZooming) return;
    GameContext* game = GameContext::Current();
    if (game && game->IsRopeBeingDrawn()) return;
    if (game && game->IsPaused()) return;  // the wheel scrolls the level map then, not the camera

    const int touches = Input::touchCount();
    if (touches == 2) {
        isZooming = true;
        Touch t0 = Input::GetTouch(0), t1 = Input::GetTouch(1);
        float previous = glm::length((t0.position - t0.deltaPosition) - (t1.position - t1.deltaPosition));
        float current = glm::length(t0.position - t1.position);
        if (GroupComposer* composer = groupComposer.get()) {
            float fov = composer->minimumFOV + (previous - current) * perspectiveZoomSpeed;
            // Absurd touch data (NaN positions) must not poison the lens.
            if (!std::isnan(fov)) {
                // The floor wins over a maximum authored below it.
                if (fov > composer->maximumFOV) fov = composer->maximumFOV;
                if (fov < kMinimumFieldOfView) fov = kMinimumFieldOfView;
                composer->minimumFOV = fov;
            }
        }
    }
    if (isZooming && touches == 0) isZooming = false;

    // Desktops without a touch screen: a wheel notch counts as fingers moving 40 pixels
    // (up spreads them, zooming in).
    float wheel = Input::mouseScrollDelta();
    if (wheel != 0 && touches == 0 && std::isfinite(wheel)) {
        if (GroupComposer* composer = groupComposer.get()) {
            float fov = composer->minimumFOV - wheel * kWheelPixels * perspectiveZoomSpeed;
            if (fov > composer->maximumFOV) fov = composer->maximumFOV;
            if (fov < kMinimumFieldOfView) fov = kMinimumFieldOfView;
            composer->minimumFOV = fov;
        }
    }
}

void PanAndZoom::DisableZoom() { allowZooming = false; }
