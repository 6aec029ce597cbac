/*
 * Shows one of the first two ground variants at random and hides the other; with randomGround off,
 * the scene stays as authored.
 */
#include "game/game/EnvironmentManager.h"

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/services/Log.h"

void EnvironmentManager::InitEnvironment() {
    if (!randomGround) return;
    if (ground.size() < 2 || !ground[0] || !ground[1]) {
        Log::Warn("EnvironmentManager: randomGround needs two ground variants");
        return;
    }
    int r = Random::Range(0, 2);
    ground[0]->SetActive(r == 0);
    ground[1]->SetActive(r == 1);
}
