/*
 * Shows a content error with a button to try again. Show activates the panel and sets its line; a
 * click runs Retry, which goes through the GameManager if there is one and otherwise reloads the
 * active scene.
 */
#include "game/ui/ContentErrorPanel.h"

#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "game/game/GameManager.h"
#include "engine/ui/Controls.h"
#include "engine/ui/TextLabel.h"

void ContentErrorPanel::Awake() {
    if (retryButton) retryButton->onClick.Subscribe(this, &ContentErrorPanel::Retry);
}

void ContentErrorPanel::OnDestroy() {
    if (retryButton) retryButton->onClick.Unsubscribe(this, &ContentErrorPanel::Retry);
}

void ContentErrorPanel::Show(const std::string& line) {
    gameObject()->SetActive(true);
    if (messageText) messageText->SetText(line);
}

void ContentErrorPanel::Retry() {
    if (GameManager* gm = GameManager::Instance.get()) {
        gm->RetryContent();
        return;
    }
    // The scene's own settings failed: there is no flow controller to go through.
    Resources::ClearCache();
    // Comes after the cache is cleared, so the reload does not reuse cached content.
    SceneManager::LoadScene(SceneManager::activeSceneIndex());
}
