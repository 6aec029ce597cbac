/*
 * Builds a frame-rate label, rewrites its text each frame and toggles it with a key. The toggle
 * flips the label object's active state and copies it to g_fpsShown, which AddFpsLabel reads when
 * it builds the next label.
 */
#include "game/widgets/FPSCounter.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Time.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/TextLabel.h"

namespace Korvane {

namespace {
bool g_fpsShown = false;
}

void SetFpsLabelShown(bool shown) { g_fpsShown = shown; }
bool FpsLabelShown() { return g_fpsShown; }

void FPSCounter::Start() { _fpsLabel = GetComponent<TextLabel>(); }

void FPSCounter::Update() {
    if (!_fpsLabel) return;
    float dt = Time::unscaledDeltaTime();
    // The negated test also turns away a NaN, which dt <= 0 would let through.
    if (!(dt > 0)) return;  // a paused or first frame has no rate to show
    float rate = std::min(1.0f / dt, 1e9f);  // a near-zero frame time must not overflow the cast
    // A frame of 0.0167 s gives 59.88 and shows as 59.
    _fpsLabel->SetText("FPS: " + std::to_string(static_cast<int>(rate)));
}

void FPSCounterToggle::Update() {
    if (!label || !Input::GetKeyDown(toggleKey)) return;
    bool shown = !label->activeSelf();
    label->SetActive(shown);
    SetFpsLabelShown(shown);
}

FPSCounter* AddFpsLabel(Transform* canvas) {
    RectTransform* rt = CreateUiObject("FPS Label", canvas);
    rt->SetAnchors({0, 1}, {0, 1});
    rt->SetPivot({0, 1});
    // Anchor and pivot are both the top-left corner, so this is the gap from each edge, with y
    // negative to go down.
    rt->SetAnchoredPosition({24, -24});
    rt->SetSizeDelta({300, 60});
    auto* text = rt->gameObject()->AddComponent<TextLabel>();
    text->fontSize = 34;
    text->alignment = TextAnchor::UpperLeft;
    text->enableWordWrapping = false;
    text->raycastTarget = false;
    text->color = Color(1, 1, 1, 0.85f);
    auto* counter = rt->gameObject()->AddComponent<FPSCounter>();
    auto* toggle = canvas->gameObject()->AddComponent<FPSCounterToggle>();
    toggle->label = rt->gameObject();
    rt->gameObject()->SetActive(FpsLabelShown());
    return counter;
}

}  // namespace Korvane
