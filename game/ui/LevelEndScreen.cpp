/*
 * Fills in and plays the win and lose screens. ShowEndScreen activates the object and reports the
 * showing, then AnimateBanner writes the texts and builds one sequence: fade in, banner slide,
 * scale pop with its haptic, settle, and last the button. Win and lose share the opening and the
 * button and differ in the middle. The parts are optional references, each tested before use.
 */
#include "game/ui/LevelEndScreen.h"

#include <charconv>

#include "engine/core/GameObject.h"
#include "game/game/GameReport.h"
#include "engine/services/Haptics.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Canvas.h"
#include "game/widgets/GameUiTweens.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"
#include "game/widgets/ScrollingUVs.h"
#include "engine/ui/TextLabel.h"

namespace Korvane {

std::string CoinsText(double coins) {
    // The shortest form of a double takes at most 24 characters, so the buffer cannot overflow and
    // the error code needs no check. to_chars writes no terminator, so the length comes from
    // res.ptr. A fraction is kept: 12.5 gives "12.5".
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, coins);  // shortest form: 12 -> "12"
    return std::string(buf, res.ptr);
}

void LevelEndScreenBase::ShowEndScreen(int levelNumber, double coinsEarned) {
    gameObject()->SetActive(true);
    GameReport::NotifyScreenShown({isWinScreen ? "win" : "lose", levelNumber, coinsEarned});
}

void LevelEndScreenBase::ShowConfetti() {
    if (_confetti) _confetti->SetActive(true);
}

void LevelEndScreenBase::PlayHaptics(bool isSuccess) {
    if (isSuccess)
        Haptics::Success();
    else
        Haptics::Failure();
}

// The base call comes first, so the object is active before its tweens are made.
void GenericEndScreen::ShowEndScreen(int levelNumber, double coinsEarned) {
    LevelEndScreenBase::ShowEndScreen(levelNumber, coinsEarned);
    AnimateBanner(levelNumber, coinsEarned);
}

void GenericEndScreen::AnimateBanner(int levelNumber, double coinsEarned) {
    if (moneyEarnedText) moneyEarnedText->SetText("+" + CoinsText(coinsEarned) + " <sprite=0>");
    // The new text can change the line's width, so the layout is rebuilt now and not left for
    // later.
    if (moneyEarnedTransform) LayoutRebuilder::ForceRebuildLayoutImmediate(moneyEarnedTransform.get());

    std::string outcome = isWinScreen ? "COMPLETED" : "FAILED";
    if (headerText)
        headerText->SetText(levelNumber == 0 ? "TUTORIAL \n" + outcome
                                             : "LEVEL " + std::to_string(levelNumber) + "\n" + outcome);

    // The sequence is not kept: nothing stops or rewinds it. It dies with this screen.
    // Shown from a routine or an Update, it counts from the frame it was shown in, so the
    // haptic comes on its beat (0.8 s, 0.65 s) with the pop it marks, not a frame before.
    Sequence s = Tween::Sequence();
    s.SetTarget(this).SetFromNow();
    if (_rootCanvasGroup) {
        _rootCanvasGroup->SetAlpha(0);
        s.Append(DOFadeGroup(_rootCanvasGroup.get(), 1, 0.3f).SetEase(Ease::Linear));
    } else {
        // An interval stands in for a missing part so that later beats keep their time: on a win
        // the pop still ends at 0.3 + 0.3 + 0.2 = 0.8 s.
        s.AppendInterval(0.3f);
    }
    Ref<GenericEndScreen> self(this);
    if (isWinScreen) {
        if (_banner)
            s.Append(DOAnchorPosX(_banner.get(), 0, 0.3f));
        else
            s.AppendInterval(0.3f);
        auto popped = [self] {
            if (!self) return;
            self->PlayHaptics(true);
            // The glow is switched on at the pop, just before the step that fades it out.
            if (self->_glow) self->_glow->gameObject()->SetActive(true);
            self->ShowConfetti();
        };
        if (_scaleContainer) {
            s.Append(DOScale(_scaleContainer.get(), 1.15f, 0.2f).SetEase(Ease::Linear).OnComplete(popped));
        } else {
            s.AppendInterval(0.2f);
            s.AppendCallback(popped);
        }
        if (_glow)
            s.Append(DOFadeGraphic(_glow.get(), 0, 0.35f).SetEase(Ease::Linear));
        else
            s.AppendInterval(0.35f);
        // The shine and the coin line start when this settle ends, at 0.8 + 0.35 = 1.15 s. The
        // coin fade is started from the callback, outside the sequence, so the button's timing
        // does not depend on it.
        if (_scaleContainer)
            s.Join(DOScale(_scaleContainer.get(), 1.0f, 0.35f).SetEase(Ease::Linear).OnComplete([self] {
                if (!self) return;
                if (self->_scrollingShine) self->_scrollingShine->SetEnabled(true);
                if (self->_moneyEarnedCanvasGroup)
                    DOFadeGroup(self->_moneyEarnedCanvasGroup.get(), 1, 0.25f).SetEase(Ease::OutQuad);
            }));
        if (_bannerCanvasGroup) s.Join(DOFadeGroup(_bannerCanvasGroup.get(), 1, 0.35f).SetEase(Ease::Linear));
    } else {
        if (_banner)
            s.Append(DOAnchorPosX(_banner.get(), 0, 0.35f).SetEase(Ease::OutQuad));
        else
            s.AppendInterval(0.35f);
        if (_moneyEarnedCanvasGroup)
            s.Join(DOFadeGroup(_moneyEarnedCanvasGroup.get(), 1, 0.25f).SetEase(Ease::OutQuad));
        auto snapped = [self] {
            if (self) self->PlayHaptics(false);
        };
        // Zero length: the scale jumps to 1.15 at 0.3 + 0.35 = 0.65 s and its completion plays the
        // failure haptic.
        if (_scaleContainer)
            s.Append(DOScale(_scaleContainer.get(), 1.15f, 0.0f).SetEase(Ease::Linear).OnComplete(snapped));
        else
            s.AppendCallback(snapped);
        if (_scaleContainer)
            s.Append(DOScale(_scaleContainer.get(), 1.0f, 0.35f).SetEase(Ease::Linear));
        else
            s.AppendInterval(0.35f);
        if (_bannerCanvasGroup) s.Join(DOFadeGroup(_bannerCanvasGroup.get(), 1, 0.35f).SetEase(Ease::Linear));
    }
    // The button comes last, after the result has been seen: it grows from 1.65 s on a win (1.15 +
    // 0.5) and from 1.5 s on a loss (1.0 + 0.5).
    s.AppendInterval(0.5f);
    if (interactionButton) s.Append(DOScale(interactionButton.get(), 1.0f, 0.3f).SetEase(Ease::OutBack));
}

}  // namespace Korvane
