#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

class MeshRenderer;
class UiImage;

namespace Korvane {

// Scrolls a texture across an interface image or a renderer while enabled (the win
// screen's shine). The offset keeps growing and survives a disable; the texture's
// repeat wrap turns it into a loop.
class ScrollingUVs : public Component {
public:
    Vector2 _uvAnimationRate{1, 0};      // offset change per second
    std::string _textureName = "_MainTex";
    Vector2 _uvOffset{0, 0};
    Ref<UiImage> _imageRenderer;         // found in Start
    Ref<MeshRenderer> _meshRenderer;     // found in Start
    // The interface image shows only while the shine moves: a still band reads as a stain.
    bool hideWhileStill = false;

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

private:
    bool warnedName_ = false;
};

}  // namespace Korvane
