/*
 * Turns pointer events into control states, button clicks and slider values. The base class
 * records whether the pointer is down and inside, derives one state from that and the interactable
 * switches, and fades the target graphic to that state's colour. Slider changes of value, from
 * code or pointer, meet in Set, which limits the value, moves the visuals and then notifies.
 */
#include "engine/ui/Controls.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"

// ---------------------------------------------------------------- selectable

void Selectable::Awake() {
    // A graphic assigned beforehand is kept.
    if (!targetGraphic) targetGraphic = GetComponent<Graphic>();
}

void Selectable::OnEnable() { ApplyState(true); }

void Selectable::OnDisable() {
    // Forgets the pointer, so a control disabled in mid-press does not come back looking pressed.
    pointerDown_ = pointerInside_ = false;
    ApplyState(true);
}

void Selectable::Update() {
    // Polls, because a group further up can change without telling the control. The first showing
    // is instant, later ones fade.
    if (currentState() != shown_ || !shownOnce_) ApplyState(!shownOnce_);
}

void Selectable::SetInteractable(bool on) {
    if (on == interactable_) return;
    interactable_ = on;
    if (!on) pointerDown_ = false;
    ApplyState(!isActiveAndEnabled());
}

bool Selectable::IsInteractable() const {
    return interactable_ && CanvasGroup::GroupsAllowInteraction(gameObject());
}

// The order sets the priority: Disabled hides a press, and a press hides the highlight. A held
// pointer that slides off gives Normal, and Pressed again when it returns.
Selectable::State Selectable::currentState() const {
    if (!IsInteractable()) return State::Disabled;
    if (isPressed()) return State::Pressed;
    if (pointerInside_) return State::Highlighted;
    return State::Normal;
}

void Selectable::ApplyState(bool instant) {
    // Recorded before the early return, so Update does not call again every frame when there is
    // nothing to tint.
    shown_ = currentState();
    shownOnce_ = true;
    Graphic* g = targetGraphic.get();
    if (transition != Transition::ColorTint || !g) return;
    Color c = colors.normalColor;
    switch (shown_) {
        case State::Normal: c = colors.normalColor; break;
        case State::Highlighted: c = colors.highlightedColor; break;
        case State::Pressed: c = colors.pressedColor; break;
        case State::Disabled: c = colors.disabledColor; break;
    }
    const float m = colors.colorMultiplier;
    // Capped at 1 per channel, alpha included: with multiplier 1.5, 0.78 becomes 1 and an alpha of
    // 0.5 becomes 0.75.
    c = Color(std::min(1.0f, c.r * m), std::min(1.0f, c.g * m), std::min(1.0f, c.b * m), std::min(1.0f, c.a * m));
    g->CrossFadeColor(c, instant ? 0.0f : colors.fadeDuration, true);
}

void Selectable::OnPointerDown(PointerEventData&) {
    if (!IsInteractable()) return;
    pointerDown_ = true;
    // isPressed needs both flags.
    pointerInside_ = true;
    ApplyState(false);
}

void Selectable::OnPointerUp(PointerEventData&) {
    // Not tied to IsInteractable, so a press still ends if the control was switched off meanwhile.
    pointerDown_ = false;
    ApplyState(false);
}

void Selectable::OnPointerEnter(PointerEventData&) {
    pointerInside_ = true;
    ApplyState(false);
}

void Selectable::OnPointerExit(PointerEventData&) {
    pointerInside_ = false;
    ApplyState(false);
}

// ---------------------------------------------------------------- button

void Button::OnPointerClick(PointerEventData&) { Press(); }

void Button::Press() {
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    onClick.Invoke();
}

// ---------------------------------------------------------------- slider

float Slider::Clamp(float v) const {
    const float lo = std::min(minValue_, maxValue_), hi = std::max(minValue_, maxValue_);
    v = std::clamp(v, lo, hi);
    // Rounding last stays in range because the setters keep the bounds whole in this mode.
    if (wholeNumbers_) v = std::round(v);
    return v;
}

void Slider::Set(float v, bool notify) {
    if (std::isnan(v)) return;
    const float nv = Clamp(v);
    const bool changed = nv != value_;
    value_ = nv;
    // Runs even for an unchanged value, since the range may have moved. It also precedes the
    // event, so listeners find the value and visuals up to date.
    UpdateVisuals();
    if (changed && notify) onValueChanged.Invoke(nv);
}

void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }

void Slider::SetMinValue(float v) {
    if (!std::isfinite(v)) return;
    minValue_ = wholeNumbers_ ? std::round(v) : v;
    // With value 5 in 0..10, a new minimum of 7 moves the value to 7 and raises the event.
    Set(value_, true);
}

void Slider::SetMaxValue(float v) {
    if (!std::isfinite(v)) return;
    maxValue_ = wholeNumbers_ ? std::round(v) : v;
    Set(value_, true);
}

void Slider::SetWholeNumbers(bool on) {
    wholeNumbers_ = on;
    if (on) {
        minValue_ = std::round(minValue_);
        maxValue_ = std::round(maxValue_);
    }
    Set(value_, true);
}

float Slider::normalizedValue() const {
    if (Mathf::Approximately(minValue_, maxValue_)) return 0.0f;
    return Mathf::InverseLerp(minValue_, maxValue_, value_);
}

void Slider::SetNormalizedValue(float t) {
    if (std::isnan(t)) return;
    // In the range 10..20, 0.25 gives 12.5, or 13 with wholeNumbers.
    SetValue(Mathf::LerpUnclamped(minValue_, maxValue_, std::clamp(t, 0.0f, 1.0f)));
}

void Slider::OnEnable() {
    Selectable::OnEnable();
    // Only refreshes the visuals; enabling a slider is not reported as a change.
    Set(value_, false);
}

void Slider::UpdateVisuals() {
    const float n = normalizedValue();
    const int axis = (direction == Direction::LeftToRight || direction == Direction::RightToLeft) ? 0 : 1;
    const bool reversed = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
    if (RectTransform* fill = fillRect.get()) {
        Vector2 amin(0, 0), amax(1, 1);
        UiImage* img = fill->GetComponent<UiImage>();
        if (img && img->type == UiImage::Type::Filled) {
            img->SetFillAmount(n);
        } else if (reversed) {
            // At 0.3 a reversed fill spans 0.7..1 and a normal one 0..0.3. A Filled image keeps
            // the full anchors and is cut by its fill amount instead.
            amin[axis] = 1.0f - n;
        } else {
            amax[axis] = n;
        }
        fill->SetAnchors(amin, amax);
    }
    if (RectTransform* handle = handleRect.get()) {
        Vector2 amin(0, 0), amax(1, 1);
        amin[axis] = amax[axis] = reversed ? 1.0f - n : n;
        handle->SetAnchors(amin, amax);
    }
}

void Slider::SetFromPointer(const PointerEventData& e) {
    // The area the value spans: the fill's (or handle's) container, else the slider.
    RectTransform* area = nullptr;
    // The container is measured because the fill itself changes size with the value.
    if (fillRect) area = fillRect->parentRect();
    if (!area && handleRect) area = handleRect->parentRect();
    if (!area) area = RectOf(this);
    if (!area) return;
    Vector2 local;
    if (!area->ScreenPointToLocal(e.position, local)) return;
    const int axis = (direction == Direction::LeftToRight || direction == Direction::RightToLeft) ? 0 : 1;
    const Rect r = area->rect();
    const float span = r.size()[axis];
    // Written this way round so that a NaN span is refused as well.
    if (!(span > 0)) return;
    float t = std::clamp((local[axis] - r.min()[axis]) / span, 0.0f, 1.0f);
    // A pointer 50 units into a 200 wide area gives 0.25, or 0.75 from right to left.
    if (direction == Direction::RightToLeft || direction == Direction::TopToBottom) t = 1.0f - t;
    SetNormalizedValue(t);
}

void Slider::OnPointerDown(PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (IsInteractable()) SetFromPointer(e);
}

void Slider::OnDrag(PointerEventData& e) {
    if (IsInteractable()) SetFromPointer(e);
}
