#include "game/npc/Area_Bound.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "game/game/GameManager.h"
#include "engine/tween/Tween.h"
#include "game/tutorial/Tutorial.h"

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
    GameManager* gm = GameManager::Instance.get();
    Tutorial* tutorial = gm ? gm->tutorial.get() : nullptr;
    if (tutorial && !tutorial->IsTutorialCompleted()) transform()->SetLocalScale(Vector3(0.18f));
}
