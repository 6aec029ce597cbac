#include "game/widgets/ScrollingUVs.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/scene/Renderers.h"
#include "engine/services/Log.h"
#include "engine/ui/Graphic.h"

namespace Korvane {

void ScrollingUVs::Start() {
    _imageRenderer = GetComponent<UiImage>();
    _meshRenderer = GetComponent<MeshRenderer>();
}

void ScrollingUVs::OnEnable() {
    if (hideWhileStill)
        if (auto* img = GetComponent<UiImage>()) img->SetEnabled(true);
}

void ScrollingUVs::OnDisable() {
    if (hideWhileStill)
        if (auto* img = GetComponent<UiImage>()) img->SetEnabled(false);
}

void ScrollingUVs::LateUpdate() {
    _uvOffset += _uvAnimationRate * Time::deltaTime();
    if (_imageRenderer) {
        // An interface image has one texture, its sprite's, which the shaders call _MainTex.
        if (_textureName == "_MainTex") {
            _imageRenderer->uvOffset = _uvOffset;
        } else if (!warnedName_) {
            warnedName_ = true;
            Log::Warn("ScrollingUVs on " + gameObject()->name + ": an interface image has no texture \"" +
                      _textureName + "\", only _MainTex");
        }
    }
    // Each MeshRenderer owns its material, so this never touches another object's look.
    if (_meshRenderer) _meshRenderer->material.SetTextureOffset(_textureName, _uvOffset);
}

}  // namespace Korvane
