#pragma once
// Tween shortcuts for interface values, bound to the component they change.
#include "engine/tween/Tween.h"

class CanvasGroup;
class UiImage;
class RectTransform;
class Slider;
class Graphic;

TweenHandle DOFadeGroup(CanvasGroup* group, float alpha, float duration);
TweenHandle DOFadeGraphic(Graphic* graphic, float alpha, float duration);
TweenHandle DOFillAmount(UiImage* image, float fill, float duration);
TweenHandle DOAnchorPosX(RectTransform* rect, float x, float duration);
TweenHandle DOSliderValue(Slider* slider, float value, float duration);
