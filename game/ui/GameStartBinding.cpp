/*
 * Starts a waiting level the first time this object is disabled, but not when it is being
 * destroyed.
 */
#include "game/ui/GameStartBinding.h"

#include "engine/core/GameObject.h"
#include "game/game/GameManager.h"

void GameStartBinding::OnDisable() {
    if (fired_ || gameObject()->IsDestroying()) return;
    GameManager* gm = GameManager::Instance.get();
    if (!gm || !gm->levelRoot || gm->levelStarted) return;  // no level to start
    fired_ = true;
    gm->StartGame();
}
