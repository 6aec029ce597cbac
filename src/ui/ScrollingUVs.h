#pragma once
#include "core/Component.h"
#include "core/Math.h"
#include "core/Object.h"

class UiImage;

// While enabled, scrolls the texture of the image on its object.
class ScrollingUVs : public Component {
public:
    Vector2 scrollSpeed{0.5f, 0.0f};  // texture widths per second
    Ref<UiImage> image;               // the image on this object when not set

    void Awake() override;
    void Update() override;
};
