/*
 * Plays a press animation on the button's click and, if clicking is allowed, fires _onClickEvents
 * when it completes.
 */
#include "game/widgets/ButtonAnimator.h"

#include "engine/core/GameObject.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Controls.h"

namespace Korvane {

void ButtonAnimator::Awake() {
    _button = GetComponent<Button>();
    if (_button) _button->onClick.Subscribe(this, &ButtonAnimator::OnClick);
}

void ButtonAnimator::OnDestroy() {
    if (_button) _button->onClick.Unsubscribe(this, &ButtonAnimator::OnClick);
}

Transform* ButtonAnimator::Target() const { return _buttonTransform ? _buttonTransform.get() : transform(); }

void ButtonAnimator::OnClick() {
    Transform* t = Target();
    // A click cuts short whatever the last one started (a wobble keeps its tilt until
    // this click sets it again).
    Tween::Kill(t, false);
    // Tested when the squash ends, so nothing fires if the animator is gone by then.
    Ref<ButtonAnimator> self(this);
    if (canBeClicked) {
        Sequence s = Tween::Sequence();
        s.SetTarget(t);
        s.Append(DOScale(t, 0.9f, 0.05f).SetEase(Ease::Linear));
        s.Append(DOScale(t, 1.0f, 0.05f).SetEase(Ease::Linear));
        s.OnComplete([self] {
            if (self) self->_onClickEvents.Invoke();
        });
        return;
    }
    t->SetLocalEulerAngles({0, 0, -5});
    // Three yoyo passes of 0.05 s go from -5 to 5, back to -5, then to 5, so the tilt ends at 5
    // and OnComplete has to level it.
    DOLocalRotate(t, {0, 0, 5}, 0.05f, RotateMode::Fast)
        .SetEase(Ease::Linear)
        .SetLoops(3, LoopType::Yoyo)
        .OnComplete([t] { t->SetLocalEulerAngles({0, 0, 0}); });
}

}  // namespace Korvane
