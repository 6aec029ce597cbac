/*
 * Shows the hint overlay on load unless the stored flag says the tutorial is done. Awake
 * subscribes and shows it; the first capture or a failed level runs DisableTutorial, which hides
 * it and unsubscribes. SetTutorialCompleted only writes the flag and leaves the overlay as it is.
 */
#include "game/tutorial/Tutorial.h"

#include "engine/core/GameObject.h"
#include "game/core/Game_Events.h"
#include "engine/services/Prefs.h"

void Tutorial::Awake() {
    if (IsTutorialCompleted()) return;  // the overlay keeps its authored (hidden) state
    Game_Events::OnNpcCapturedBeforeShrink.Subscribe(this, &Tutorial::DisableTutorial);
    Game_Events::OnLevelFailEvent.Subscribe(this, &Tutorial::DisableTutorial);
    EnableTutorial();
}

// Needed when the object goes while the hint is still up: the events would otherwise keep a
// handler on a destroyed component.
void Tutorial::OnDestroy() {
    Game_Events::OnNpcCapturedBeforeShrink.Unsubscribe(this, &Tutorial::DisableTutorial);
    Game_Events::OnLevelFailEvent.Unsubscribe(this, &Tutorial::DisableTutorial);
}

bool Tutorial::IsTutorialCompleted() { return Prefs::GetInt(tutorialPrefKey, 0) == 1; }

void Tutorial::SetTutorialCompleted() {
    Prefs::SetInt(tutorialPrefKey, 1);
    Prefs::SaveInBackground();  // the win's frame: the disk is not waited for
}

void Tutorial::EnableTutorial() {
    if (holder) holder->SetActive(true);
    if (tutorialUi) tutorialUi->SetActive(true);
}

void Tutorial::DisableTutorial() {
    if (holder) holder->SetActive(false);
    if (tutorialUi) tutorialUi->SetActive(false);
    Game_Events::OnNpcCapturedBeforeShrink.Unsubscribe(this, &Tutorial::DisableTutorial);
    Game_Events::OnLevelFailEvent.Unsubscribe(this, &Tutorial::DisableTutorial);
}
