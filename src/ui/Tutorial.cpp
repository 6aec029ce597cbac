/*
 * Keeps the flag in Prefs; a key never stored reads as not completed.
 */
#include "ui/Tutorial.h"

#include "services/Prefs.h"

bool Tutorial::IsTutorialCompleted() { return Prefs::GetInt(tutorialPrefKey, 0) == 1; }

void Tutorial::SetTutorialCompleted() {
    Prefs::SetInt(tutorialPrefKey, 1);
    Prefs::Save();
}
