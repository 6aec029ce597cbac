/*
 * Holds the one registered GameContext beside a Ref to its owner. Current() tests the owner, so a
 * context whose owner was destroyed is not handed out, even without Unregister.
 */
#include "game/core/GameContext.h"

#include "engine/core/Component.h"

namespace {
Ref<Component> gOwner;
GameContext* gContext = nullptr;
}  // namespace

GameContext* GameContext::Current() { return gOwner ? gContext : nullptr; }

void GameContext::Register(Component* owner, GameContext* context) {
    gOwner = owner;
    gContext = owner ? context : nullptr;
}

void GameContext::Unregister(const GameContext* context) {
    if (gContext != context) return;
    gOwner.reset();
    gContext = nullptr;
}
