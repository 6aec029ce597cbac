/*
 * Opens the start line by switching off each listed barrier, skipping entries that are null.
 */
#include "game/minigames/DividerManager.h"

#include "engine/core/GameObject.h"

namespace Korvane::Pelmora {

void DividerManager::DisableColliders() {
    for (const Ref<GameObject>& go : _startColliders)
        if (go) go->SetActive(false);
}

}  // namespace Korvane::Pelmora
