/*
 * Each helper gives the tween a getter and a setter for one value, with the component itself as
 * the tween's target. The lambdas hold the raw pointer, so the caller must pass a live component;
 * none of the helpers checks for null.
 */
#include "game/widgets/GameUiTweens.h"

#include "engine/ui/Canvas.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

TweenHandle DOFadeGroup(CanvasGroup* group, float alpha, float duration) {
    return Tween::To(group, [group] { return group->alpha(); }, [group](float a) { group->SetAlpha(a); }, alpha,
                     duration);
}

TweenHandle DOFadeGraphic(Graphic* graphic, float alpha, float duration) {
    return DOFade(graphic, [graphic] { return graphic->color; }, [graphic](Color c) { graphic->color = c; }, alpha,
                  duration);
}

TweenHandle DOFillAmount(UiImage* image, float fill, float duration) {
    return Tween::To(image, [image] { return image->fillAmount(); }, [image](float f) { image->SetFillAmount(f); },
                     fill, duration);
}

TweenHandle DOAnchorPosX(RectTransform* rect, float x, float duration) {
    // Only x is animated: the setter reads y afresh at each step, so a change made to y meanwhile
    // is kept.
    return Tween::To(
        rect, [rect] { return rect->anchoredPosition().x; },
        [rect](float v) { rect->SetAnchoredPosition({v, rect->anchoredPosition().y}); }, x, duration);
}

TweenHandle DOSliderValue(Slider* slider, float value, float duration) {
    return Tween::To(slider, [slider] { return slider->value(); }, [slider](float v) { slider->SetValue(v); }, value,
                     duration);
}
