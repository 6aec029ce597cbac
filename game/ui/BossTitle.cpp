/*
 * Runs the banner as a routine that fills both bars, waits, empties them, then hides the holder
 * and calls back. playing_ spans that time and lets Update hide the holder during a pause and show
 * it again afterwards.
 */
#include "game/ui/BossTitle.h"

#include "engine/core/GameObject.h"
#include "game/game/GameManager.h"
#include "game/widgets/GameUiTweens.h"
#include "engine/ui/Graphic.h"

void BossTitle::PlayBossTitle(Callback callback) { StartRoutine(Animate(std::move(callback))); }

void BossTitle::Update() {
    if (!playing_ || !holder) return;
    // Its bars would stand beside the pause panel's card, frozen mid-sweep.
    GameManager* gm = GameManager::Instance.get();
    const bool held = gm && gm->paused;
    if (holder->activeSelf() == held) holder->SetActive(!held);
}

Routine BossTitle::Animate(Callback callback) {
    playing_ = true;
    if (holder) holder->SetActive(true);
    if (top) DOFillAmount(top.get(), 1.0f, animateDuration).SetEase(Ease::OutQuad);
    if (bottom) DOFillAmount(bottom.get(), 1.0f, animateDuration).SetEase(Ease::OutQuad);
    // Counts from the start of the sweep in: with the defaults the bars are full at 0.3 s, begin
    // to empty at 1.5 s and are gone at 1.8 s.
    co_await Wait(animateDelay);
    if (top) DOFillAmount(top.get(), 0.0f, animateDuration).SetEase(Ease::OutQuad);
    // Captures refs instead of this, in case the tween outlives the banner.
    auto finish = [self = Ref<BossTitle>(this), h = holder, callback] {
        if (BossTitle* t = self.get()) t->playing_ = false;
        if (h) h->SetActive(false);
        if (callback) callback();
    };
    if (bottom)
        DOFillAmount(bottom.get(), 0.0f, animateDuration).SetEase(Ease::OutQuad).OnComplete(finish);
    else
        finish();
}
