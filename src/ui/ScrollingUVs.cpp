#include "ui/ScrollingUVs.h"

#include <cmath>

#include "core/GameObject.h"

#include "core/Time.h"
#include "ui/Graphic.h"

void ScrollingUVs::Awake() {
    if (!image) image = GetComponent<UiImage>();
}

void ScrollingUVs::Update() {
    if (!image) return;
    Vector2 o = image->uvOffset + scrollSpeed * Time::deltaTime();
    // Kept in [0, 1): the texture repeats, and small numbers keep their precision.
    image->uvOffset = {o.x - std::floor(o.x), o.y - std::floor(o.y)};
}
