#pragma once
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "game/core/Callback.h"

class GameObject;
class UiImage;

namespace Korvane {

// Covers the screen before a scene change and uncovers it after, by fading or zooming
// a full-screen image.
class TransitionManager : public Component {
public:
    enum class TransitionType : int32_t { Fade = 0, Zoom = 1 };

    TransitionType _type = TransitionType::Fade;
    Ref<GameObject> _transitionPanel;  // active while covered or being covered
    Ref<UiImage> _transitionImage;

    // Covers the screen over duration seconds, then calls callback (the panel stays).
    void StartTransition(float duration, Callback callback);
    // Uncovers the screen over duration seconds, hides the panel, then calls callback.
    void StopTransition(float duration, Callback callback);
};

}  // namespace Korvane
