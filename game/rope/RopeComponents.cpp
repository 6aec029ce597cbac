/*
 * Fills the two attachment slots on start by search order, first found to DynamicPoint and second
 * to StaticPoint; with fewer than two, the unfilled slots become null and a warning is logged.
 */
#include "game/rope/RopeComponents.h"

#include "engine/core/GameObject.h"
#include "engine/rope/Rope.h"
#include "engine/services/Log.h"

void RopeComponents::Start() { CollectAttachments(); }

void RopeComponents::CollectAttachments() {
    std::vector<RopeParticleAttachment*> found = gameObject()->GetComponentsInChildren<RopeParticleAttachment>(true);
    DynamicPoint = found.size() > 0 ? found[0] : nullptr;
    StaticPoint = found.size() > 1 ? found[1] : nullptr;
    if (found.size() < 2)
        Log::Warn("RopeComponents on '" + gameObject()->name + "': needs two particle attachments, found " +
                  std::to_string(found.size()));
}
