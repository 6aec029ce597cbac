#include "game/ui/BossTitle.h"

#include "engine/core/GameObject.h"
#include "game/widgets/GameUiTweens.h"
#include "engine/ui/Graphic.h"

void BossTitle::PlayBossTitle(Callback callback) { StartRoutine(Animate(std::move(callback))); }

Routine BossTitle::Animate(Callback callback) {
    if (holder) holder->SetActive(true);
    if (top) DOFillAmount(top.get(), 1.0f, animateDuration).SetEase(Ease::OutQuad);
    if (bottom) DOFillAmount(bottom.get(), 1.0f, animateDuration).SetEase(Ease::OutQuad);
    co_await Wait(animateDelay);
    if (top) DOFillAmount(top.get(), 0.0f, animateDuration).SetEase(Ease::OutQuad);
    auto finish = [h = holder, callback] {
        if (h) h->SetActive(false);
        if (callback) callback();
    };
    if (bottom)
        DOFillAmount(bottom.get(), 0.0f, animateDuration).SetEase(Ease::OutQuad).OnComplete(finish);
    else
        finish();
}
