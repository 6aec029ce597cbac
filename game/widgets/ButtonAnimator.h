#pragma once
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

class Button;
class Transform;

namespace Korvane {

// Press feedback for an interface button: a quick squash, and the actions fire only
// once it is over (0.1 s later). A button that may not be clicked wobbles instead and
// fires nothing. Subscribe the actions to _onClickEvents, not to the Button's onClick.
class ButtonAnimator : public Component {
public:
    bool canBeClicked = true;
    Ref<Transform> _buttonTransform;  // animated; this object's transform when not set
    Event<> _onClickEvents;           // fired after the press animation
    Ref<Button> _button;              // the button on this object, found in Awake

    void Awake() override;
    void OnDestroy() override;

    // The press handling; registered on the button's click, and callable by bindings.
    void OnClick();

private:
    Transform* Target() const;
};

}  // namespace Korvane
