/*
 * Turns button presses into changes of the stored settings and draws the three switches from what
 * is stored. Awake connects the buttons to their handlers and OnDestroy disconnects the same ones.
 * Each toggle reads its setting, writes the opposite, logs it and calls Refresh, which repaints
 * all three switches, so the panel keeps no on/off state of its own.
 */
#include "game/ui/SettingsPanel.h"

#include "game/audio/GameSounds.h"
#include "engine/core/GameObject.h"
#include "engine/services/Log.h"
#include "game/settings/GameSettings.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/TextLabel.h"

void SettingsPanel::Awake() {
    if (soundEffects.button) soundEffects.button->onClick.Subscribe(this, &SettingsPanel::ToggleSoundEffects);
    if (music.button) music.button->onClick.Subscribe(this, &SettingsPanel::ToggleMusic);
    if (vibration.button) vibration.button->onClick.Subscribe(this, &SettingsPanel::ToggleVibration);
    if (backButton) backButton->onClick.Subscribe(this, &SettingsPanel::Close);
}

void SettingsPanel::OnDestroy() {
    // Mirrors Awake pair by pair; a button subscribed there needs its line here too.
    if (soundEffects.button) soundEffects.button->onClick.Unsubscribe(this, &SettingsPanel::ToggleSoundEffects);
    if (music.button) music.button->onClick.Unsubscribe(this, &SettingsPanel::ToggleMusic);
    if (vibration.button) vibration.button->onClick.Unsubscribe(this, &SettingsPanel::ToggleVibration);
    if (backButton) backButton->onClick.Unsubscribe(this, &SettingsPanel::Close);
}

void SettingsPanel::Open() {
    // Drawn before the panel is activated, so a setting changed while it was closed shows
    // correctly from the start.
    Refresh();
    if (returnTo) returnTo->SetActive(false);
    gameObject()->SetActive(true);
}

void SettingsPanel::Close() {
    gameObject()->SetActive(false);
    if (returnTo) returnTo->SetActive(true);
}

void SettingsPanel::Refresh() {
    ShowSwitch(soundEffects, GameSettings::soundEffects());
    ShowSwitch(music, GameSettings::music());
    ShowSwitch(vibration, GameSettings::vibration());
}

void SettingsPanel::ShowSwitch(Switch& s, bool on) {
    if (s.label) s.label->SetText(on ? "ON" : "OFF");
    if (s.plate) s.plate->color = on ? onColor : offColor;
}

void SettingsPanel::ToggleSoundEffects() {
    const bool on = !GameSettings::soundEffects();
    GameSettings::SetSoundEffects(on);
    Log::Info(std::string("settings: sound effects ") + (on ? "on" : "off"));
    Refresh();
}

void SettingsPanel::ToggleMusic() {
    const bool on = !GameSettings::music();
    GameSettings::SetMusic(on);
    // Only switching on makes this call, and it comes after SetMusic so that the new value is
    // already set.
    if (on) GameSounds::RefreshMusic();
    Log::Info(std::string("settings: music ") + (on ? "on" : "off"));
    Refresh();
}

void SettingsPanel::ToggleVibration() {
    const bool on = !GameSettings::vibration();
    GameSettings::SetVibration(on);
    Log::Info(std::string("settings: vibration ") + (on ? "on" : "off"));
    Refresh();
}
