#include "game/widgets/OpenHyperlink.h"

#include "engine/core/GameObject.h"
#include "engine/services/Application.h"
#include "engine/services/Log.h"
#include "engine/ui/TextLabel.h"

namespace Korvane {

void OpenHyperlink::OnPointerClick(PointerEventData& e) {
    auto* label = GetComponent<TextLabel>();
    if (!label) {
        Log::Warn("OpenHyperlink on " + gameObject()->name + " needs a text label on the same object");
        return;
    }
    // The click's own position: with several fingers down the primary pointer may be
    // somewhere else.
    int link = label->FindIntersectingLink(e.position);
    if (link < 0) return;
    Application::OpenURL(label->linkId(link));
}

}  // namespace Korvane
