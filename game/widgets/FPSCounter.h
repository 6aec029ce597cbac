#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

class GameObject;
class TextLabel;
class Transform;

namespace Korvane {

// Shows "FPS: n" in the text label on its object, n = 1 / the real frame time,
// truncated.
class FPSCounter : public Component {
public:
    Ref<TextLabel> _fpsLabel;  // found in Start

    void Start() override;
    void Update() override;
};

// Shows and hides a frame-rate label with a key. It lives on an object that stays
// active (the label's parent), since the label itself is switched off.
class FPSCounterToggle : public Component {
public:
    Ref<GameObject> label;
    std::string toggleKey = "F";

    void Update() override;
};

// Whether frame-rate labels start shown; kept for the whole run, so a reload keeps what
// the player chose with the key. The --fps flag sets it at start.
void SetFpsLabelShown(bool shown);
bool FpsLabelShown();

// Adds a small "FPS Label" in the top-left corner of a screen-space canvas (shown or
// hidden as FpsLabelShown says) and the key toggle beside it. Returns the counter.
FPSCounter* AddFpsLabel(Transform* canvas);

}  // namespace Korvane
