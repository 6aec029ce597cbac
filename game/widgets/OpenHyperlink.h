#pragma once
#include "engine/core/Component.h"
#include "engine/ui/EventSystem.h"

namespace Korvane {

// Opens the link under the pointer when its text label is clicked. The link ids in the
// label's text are the addresses; only http and https ones are handed to the platform
// (Application::OpenURL refuses and logs anything else).
class OpenHyperlink : public Component, public IPointerClickHandler {
public:
    void OnPointerClick(PointerEventData& e) override;
};

}  // namespace Korvane
