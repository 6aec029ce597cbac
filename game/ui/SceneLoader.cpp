/*
 * Loads a scene behind a loading display, either a bar with a percentage or a turning circle, as
 * _showProgress chooses. LoadScene sets up the display and starts LoadingSequence, which polls the
 * load once a frame, lets the scene activate when it is ready and hides the display when it is
 * done.
 */
#include "game/ui/SceneLoader.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/TextLabel.h"

namespace Korvane {

std::string LoadingText(float progress) {
    // The cast truncates, so 0.999 shows as 99%.
    return "Loading " + std::to_string(static_cast<int>(progress * 100.0f)) + "%";
}

void SceneLoader::Awake() {
    // The first loader stays and a later duplicate destroys itself. The survivor must outlive the
    // scene change, as its routine is still running then.
    if (Instance && Instance.get() != this) {
        Destroy(gameObject());
        return;
    }
    Instance = this;
    DontDestroyOnLoad(gameObject());
}

void SceneLoader::LoadScene(int sceneIndex) {
    if (_loadingGroup) _loadingGroup->SetActive(true);
    if (_showProgress) {
        if (_loadingBar) _loadingBar->SetActive(true);
        if (_progressBar) _progressBar->SetFillAmount(0);
        if (_progressText) _progressText->SetText("Loading 0%");
    } else {
        if (_loadingCircle) _loadingCircle->SetActive(true);
        // FastBeyond360 makes it turn the long way; the shortest way to -359.5 degrees would be
        // half a degree.
        if (_progressCircle)
            DOLocalRotate(_progressCircle.get(), Vector3(0, 0, -359.5f), 3.0f, RotateMode::FastBeyond360)
                .SetEase(Ease::Linear);
    }
    StartRoutine(LoadingSequence(sceneIndex));
}

Routine SceneLoader::LoadingSequence(int sceneIndex) {
    backgroundLoadingPriorityLow = true;
    co_await Wait(0.5f);
    operation_ = SceneManager::LoadSceneAsync(sceneIndex);
    std::shared_ptr<AsyncOperation> op = operation_;
    // Activation is held back until the loop below sees 0.9, where a load waits while this is
    // false. Without the release there, isDone would not come.
    op->allowSceneActivation = false;
    op->backgroundPriority = backgroundLoadingPriorityLow;
    while (true) {
        if (op->isDone) {
            if (_loadingBar) _loadingBar->SetActive(false);
            if (_loadingCircle) _loadingCircle->SetActive(false);
            if (_loadingGroup) _loadingGroup->SetActive(false);
            if (_loadingCircle) Tween::Kill(_loadingCircle->transform(), false);
            backgroundLoadingPriorityLow = false;
            operation_.reset();
            co_return;
        }
        if (_showProgress) {
            if (_progressBar) _progressBar->SetFillAmount(op->progress);
            if (_progressText) _progressText->SetText(LoadingText(op->progress));
        }
        // This overwrites the 90% written just above in the same pass, so the display reads 100%
        // while the scene activates; a later pass finds isDone and cleans up.
        if (op->progress >= 0.9f) {
            op->allowSceneActivation = true;
            if (_progressBar) _progressBar->SetFillAmount(1);
            if (_progressText) _progressText->SetText("Loading 100%");
        }
        co_await NextFrame();
    }
}

}  // namespace Korvane
