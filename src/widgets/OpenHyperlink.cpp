#include "widgets/OpenHyperlink.h"

#include "core/GameObject.h"
#include "services/Application.h"
#include "services/Log.h"
#include "ui/TextLabel.h"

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
