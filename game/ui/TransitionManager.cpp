/*
 * Runs a cover or uncover tween on one image and calls back when it ends. StartTransition leaves
 * the panel active and StopTransition hides it, so the two work as a pair. Without an image both
 * skip the tween and call back at once, so a waiting caller still moves on.
 */
#include "game/ui/TransitionManager.h"

#include "engine/core/GameObject.h"
#include "engine/tween/Tween.h"
#include "game/widgets/GameUiTweens.h"
#include "engine/ui/Graphic.h"

namespace Korvane {

void TransitionManager::StartTransition(float duration, Callback callback) {
    if (_transitionPanel) _transitionPanel->SetActive(true);
    if (!_transitionImage) {
        if (callback) callback();
        return;
    }
    auto done = [callback] {
        if (callback) callback();
    };
    if (_type == TransitionType::Fade) {
        DOFadeGraphic(_transitionImage.get(), 1.0f, duration).SetEase(Ease::Linear).OnComplete(done);
    } else {
        Transform* t = _transitionImage->transform();
        // Zoom sets its own starting scale, while the fade above sets no starting alpha.
        t->SetLocalScale(Vector3(0));
        DOScale(t, 1.0f, duration).SetEase(Ease::Linear).OnComplete(done);
    }
}

void TransitionManager::StopTransition(float duration, Callback callback) {
    if (_transitionPanel) _transitionPanel->SetActive(true);
    // Holds the panel itself, not this, and hides it before the callback runs.
    auto done = [panel = _transitionPanel, callback] {
        if (panel) panel->SetActive(false);
        if (callback) callback();
    };
    if (!_transitionImage) {
        done();
        return;
    }
    if (_type == TransitionType::Fade) {
        DOFadeGraphic(_transitionImage.get(), 0.0f, duration).SetEase(Ease::Linear).OnComplete(done);
    } else {
        Transform* t = _transitionImage->transform();
        t->SetLocalScale(Vector3(1));
        DOScale(t, 0.0f, duration).SetEase(Ease::Linear).OnComplete(done);
    }
}

}  // namespace Korvane
