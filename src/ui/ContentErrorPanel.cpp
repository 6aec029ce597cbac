/*
 * Shows a content error and lets the player retry. The button is tied to Retry from Awake to
 * OnDestroy; Retry goes through the GameManager when there is one and reloads the active scene
 * otherwise.
 */
#include "ui/ContentErrorPanel.h"

#include "core/GameObject.h"
#include "core/Resources.h"
#include "core/World.h"
#include "game/GameManager.h"
#include "ui/Controls.h"
#include "ui/TextLabel.h"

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
    // Loaded after the cache is emptied, so the scene does not get its failed settings from there
    // again.
    SceneManager::LoadScene(SceneManager::activeSceneIndex());
}
