/*
 * Makes interface objects in two steps: Box or Fill creates the rectangle, then Raise, Paint or
 * Write adds a component to it and returns that for further changes. Those three add a new
 * component on each call without looking for an existing one, so use each once per rectangle.
 */
#include "game/widgets/UiKit.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/TextLabel.h"

namespace UiKit {

RectTransform* Box(const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos, Vector2 size) {
    RectTransform* rt = CreateUiObject(name, parent);
    // Both anchors share one point, so the size does not depend on the parent's.
    rt->SetAnchors(anchor, anchor);
    rt->SetPivot({0.5f, 0.5f});
    rt->SetAnchoredPosition(pos);
    rt->SetSizeDelta(size);
    return rt;
}

RectTransform* Fill(const std::string& name, Transform* parent) {
    RectTransform* rt = CreateUiObject(name, parent);
    rt->Stretch();
    return rt;
}

Canvas* Raise(RectTransform* rt, Layer layer) {
    auto* canvas = rt->gameObject()->AddComponent<Canvas>();
    canvas->overrideSorting = true;
    canvas->sortingOrder = layer;
    return canvas;
}

UiImage* Paint(RectTransform* rt, Color c, float cornerRadius, bool raycast) {
    auto* img = rt->gameObject()->AddComponent<UiImage>();
    img->color = c;
    img->cornerRadius = cornerRadius;
    img->raycastTarget = raycast;
    return img;
}

TextLabel* Write(RectTransform* rt, const std::string& text, float size, Color c) {
    auto* t = rt->gameObject()->AddComponent<TextLabel>();
    t->SetText(text);
    t->fontSize = size;
    t->enableAutoSizing = true;
    t->fontSizeMax = size;
    // The given size is also the upper limit: 40 may shrink to 16 but never grows.
    t->fontSizeMin = size * 0.4f;
    t->color = c;
    t->raycastTarget = false;
    t->enableWordWrapping = false;
    return t;
}

}  // namespace UiKit
