/*
 * Subscribes to both the win and the fail event from Awake to OnDestroy; either one disables the
 * component, and nothing here enables it again.
 */
#include "camera/PanAndZoom.h"

#include "game/Game_Events.h"

void PanAndZoom::Awake() {
    Game_Events::OnLevelWinEvent.Subscribe(this, &PanAndZoom::DisableZoom);
    Game_Events::OnLevelFailEvent.Subscribe(this, &PanAndZoom::DisableZoom);
}

void PanAndZoom::OnDestroy() {
    Game_Events::OnLevelWinEvent.Unsubscribe(this, &PanAndZoom::DisableZoom);
    Game_Events::OnLevelFailEvent.Unsubscribe(this, &PanAndZoom::DisableZoom);
}

void PanAndZoom::DisableZoom() {
    isZooming = false;
    SetEnabled(false);
}
