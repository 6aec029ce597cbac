#include "game/npc/Area_Bound.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "game/core/GameContext.h"
#include "engine/tween/Tween.h"

float Area_Bound::AreaScale(float currentNpcCount, float totalNpc) const {
    float range = totalNpc - 1.0f;
    // A single NPC in total leaves no range to map from.
    if (range == 0.0f) return minAreaSize;
    float s = (currentNpcCount - 1.0f) / range * (maxAreaSize - minAreaSize) + minAreaSize;
    if (!std::isfinite(s)) return minAreaSize;
    if (s < minAreaSize)
        s = minAreaSize;
    else if (s > maxAreaSize)
        s = maxAreaSize;
    return s;
}

void Area_Bound::ShrinkArea(float currentNpcCount, float totalNpc) {
    // The walls are what walkers turn at: they close in on fixed steps.
    DOScale(transform(), AreaScale(currentNpcCount, totalNpc), shrinkDuration).SetUpdateFixed();
}

void Area_Bound::SetInitialArea(float currentNpcCount, float totalNpc) {
    transform()->SetLocalScale(Vector3(AreaScale(currentNpcCount, totalNpc)));
    GameContext* game = GameContext::Current();
    if (game && game->IsTutorialRunning()) transform()->SetLocalScale(Vector3(0.18f));
}
