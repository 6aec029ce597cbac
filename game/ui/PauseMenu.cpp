/*
 * Pauses and resumes the game from the HUD buttons or on loss of focus. Freeze and Unfreeze do the
 * holding through two shared states, the manager's paused flag and the saved time scale, and the
 * level map goes through the same pair. Only one holder can exist at a time, since Pause and the
 * map's Open both refuse while paused is set.
 */
#include "game/ui/PauseMenu.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "game/game/GameManager.h"
#include "game/rope/DrawRope.h"
#include "engine/scene/Renderers.h"
#include "engine/services/Application.h"
#include "engine/services/Log.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Controls.h"
#include "game/ui/LevelMap.h"
#include "game/widgets/LevelProgressBar.h"
#include "game/ui/SettingsPanel.h"

namespace {
// The time scale to restore in Unfreeze; meaningful only while the game is paused.
float gHeldTimeScale = 1.0f;

// A drawing cut off by a pause is dropped, as a too-short one is: no move is spent.
bool DropDrawing(GameManager& gm) {
    DrawRope* d = gm.drawRope.get();
    // Once the rope is being generated the drawing is complete, so it is left alone. False means
    // nothing was dropped.
    if (!d || !d->drawingInitiated || d->generating()) return false;
    d->drawingInitiated = false;
    d->drawPoints.clear();
    d->_trailVertexIndex = 0;
    d->ClearTrail();
    if (d->DrawTrail) d->DrawTrail->positions.clear();
    if (gm.ropeLengthProgress) gm.ropeLengthProgress->ResetProgress();
    return true;
}
}  // namespace

// The paused test also protects the saved scale: a second Freeze would store 0 and Unfreeze would
// then leave the game stopped. Whether the level has ended is not tested here, so callers check it
// first.
void PauseMenu::Freeze() {
    GameManager* gm = GameManager::Instance.get();
    if (!gm || gm->paused) return;
    gm->paused = true;
    gHeldTimeScale = Time::timeScale();
    // With its drawing gone, the game resumes at normal speed, not at the scale in force while
    // drawing.
    if (DropDrawing(*gm)) gHeldTimeScale = 1.0f;
    Time::SetTimeScale(0.0f);
    Log::Info("game paused");
}

void PauseMenu::Unfreeze() {
    GameManager* gm = GameManager::Instance.get();
    if (!gm || !gm->paused) return;
    gm->paused = false;
    Time::SetTimeScale(gHeldTimeScale);
    Log::Info("game resumed");
}

void PauseMenu::Awake() {
    if (pauseButton) pauseButton->onClick.Subscribe(this, &PauseMenu::Pause);
    if (resumeButton) resumeButton->onClick.Subscribe(this, &PauseMenu::Resume);
    if (restartButton) restartButton->onClick.Subscribe(this, &PauseMenu::Restart);
    if (settingsButton) settingsButton->onClick.Subscribe(this, &PauseMenu::OpenSettings);
    if (mapButton) mapButton->onClick.Subscribe(this, &PauseMenu::OpenMap);
    // The platform calls this between frames (a browser even with the loop held), so
    // the panel opens in the next frame.
    Ref<PauseMenu> self(this);
    // The hook only sets a flag, which Update turns into a pause. It holds a Ref, not a bare
    // pointer, and OnDestroy removes it by this id.
    lifecycleHook_ = Application::AddLifecycleHook([self](AppLifecycle e) {
        if (PauseMenu* m = self.get(); m && (e == AppLifecycle::FocusLost || e == AppLifecycle::Background))
            m->focusLost_ = true;
    });
}

void PauseMenu::OnDestroy() {
    Application::RemoveLifecycleHook(lifecycleHook_);
    if (pauseButton) pauseButton->onClick.Unsubscribe(this, &PauseMenu::Pause);
    if (resumeButton) resumeButton->onClick.Unsubscribe(this, &PauseMenu::Resume);
    if (restartButton) restartButton->onClick.Unsubscribe(this, &PauseMenu::Restart);
    if (settingsButton) settingsButton->onClick.Unsubscribe(this, &PauseMenu::OpenSettings);
    if (mapButton) mapButton->onClick.Unsubscribe(this, &PauseMenu::OpenMap);
}

void PauseMenu::Update() {
    if (!focusLost_) return;
    // Cleared before the tests, so a focus loss during the map or an end screen is forgotten and
    // does not open the panel later.
    focusLost_ = false;
    GameManager* gm = GameManager::Instance.get();
    // The map holds the game already; an end screen needs no pause.
    if (gm && !gm->paused) Pause();
}

bool PauseMenu::isOpen() const { return panel && panel->activeSelf(); }

void PauseMenu::Pause() {
    GameManager* gm = GameManager::Instance.get();
    if (!gm || gm->levelEnded || gm->paused) return;
    Freeze();
    if (panel) panel->SetActive(true);
    if (Transform* t = card.get()) {
        t->SetLocalScale(Vector3(0.85f));
        // SetUpdate(true) runs the pop on real time; Freeze has just set the time scale to 0.
        DOScale(t, 1.0f, 0.18f).SetEase(Ease::OutBack).SetUpdate(true);
    }
}

// Settings opened from the panel close with it, and time runs again only after both are hidden.
void PauseMenu::Resume() {
    if (settings) settings->gameObject()->SetActive(false);
    if (panel) panel->SetActive(false);
    Unfreeze();
}

void PauseMenu::Restart() {
    GameManager* gm = GameManager::Instance.get();
    if (!gm) return;
    Log::Info("pause: restarting the level");
    gm->RestartLevel();
}

void PauseMenu::OpenSettings() {
    if (settings) settings->Open();
}

void PauseMenu::OpenMap() {
    // Open does its own checks and does nothing when the game is paused or the level has ended.
    if (map) map->Open();
}
