#pragma once
// Buttons and sliders.
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"

// Tint colours of a control's states, multiplied with its target graphic's colour.
struct ColorBlock {
    Color normalColor = Color::White();
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    float colorMultiplier = 1.0f;
    float fadeDuration = 0.1f;  // real seconds
};

// Shared base of controls: interactable flag, state and colour-tint transition.
class Selectable : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler {
public:
    enum class Transition { None, ColorTint };
    enum class State { Normal, Highlighted, Pressed, Disabled };

    Transition transition = Transition::ColorTint;
    ColorBlock colors;
    Ref<Graphic> targetGraphic;  // found on the same object when not set

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;  // follows interactable changes made by groups

    bool interactable() const { return interactable_; }
    void SetInteractable(bool on);
    // Own flag, enabled, object active and no CanvasGroup above switching interaction off.
    bool IsInteractable() const;
    bool isPressed() const { return pointerDown_ && pointerInside_; }
    State currentState() const;

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnPointerEnter(PointerEventData& e) override;
    void OnPointerExit(PointerEventData& e) override;

protected:
    void ApplyState(bool instant);

private:
    bool interactable_ = true;
    bool pointerDown_ = false;
    bool pointerInside_ = false;
    State shown_ = State::Normal;
    bool shownOnce_ = false;
};

class Button : public Selectable, public IPointerClickHandler {
public:
    Event<> onClick;  // raised on release over the button that took the press

    void OnPointerClick(PointerEventData& e) override;
    // Raises onClick as a click would, when interactable (bindings and scripts).
    void Press();
};

// A value between minValue and maxValue shown by a fill rectangle (and a handle).
// With a Filled image as fill its fillAmount follows the value; otherwise the fill's
// anchors span the value along the direction. Dragging on an interactable slider sets
// the value from the pointer.
class Slider : public Selectable, public IDragHandler {
public:
    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

    Ref<RectTransform> fillRect;
    Ref<RectTransform> handleRect;
    Direction direction = Direction::LeftToRight;
    Event<float> onValueChanged;  // raised when the value changes (not by WithoutNotify)

    float minValue() const { return minValue_; }
    float maxValue() const { return maxValue_; }
    void SetMinValue(float v);  // re-clamps the value
    void SetMaxValue(float v);
    bool wholeNumbers() const { return wholeNumbers_; }
    void SetWholeNumbers(bool on);
    float value() const { return value_; }
    // Clamped into the range (the bounds in either order) and rounded with
    // wholeNumbers; NaN is refused.
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    // 0..1 across the range; 0 when the range is empty.
    float normalizedValue() const;
    void SetNormalizedValue(float t);

    void OnEnable() override;
    void OnPointerDown(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    // Moves the fill and handle to the value (done on every change).
    void UpdateVisuals();

private:
    float Clamp(float v) const;
    void Set(float v, bool notify);
    void SetFromPointer(const PointerEventData& e);

    float minValue_ = 0, maxValue_ = 1, value_ = 0;
    bool wholeNumbers_ = false;
};
