/*
 * Keeps three on/off switches in the preferences and passes them on to the audio buses and the
 * haptics. Each setter stores and saves the value first and then switches the live system, while
 * Apply pushes the stored values out without writing.
 */
#include "game/settings/GameSettings.h"

#include <string>

#include "engine/audio/Audio.h"
#include "engine/services/Haptics.h"
#include "engine/services/Prefs.h"

namespace {
// Any stored number except 0 counts as on, though Write stores just 1 or 0.
bool Read(const char* key) { return Prefs::GetInt(key, 1) != 0; }
void Write(const char* key, bool on) {
    Prefs::SetInt(key, on ? 1 : 0);
    Prefs::Save();
}
}  // namespace

bool GameSettings::soundEffects() { return Read(KEY_SOUND_EFFECTS); }
bool GameSettings::music() { return Read(KEY_MUSIC); }
bool GameSettings::vibration() { return Read(KEY_VIBRATION); }

void GameSettings::SetSoundEffects(bool on) {
    Write(KEY_SOUND_EFFECTS, on);
    Audio::SetBusEnabled(AudioBus::Effects, on);
}
void GameSettings::SetMusic(bool on) {
    Write(KEY_MUSIC, on);
    Audio::SetBusEnabled(AudioBus::Music, on);
}
void GameSettings::SetVibration(bool on) {
    Write(KEY_VIBRATION, on);
    Haptics::SetEnabled(on);
}

void GameSettings::Apply() {
    Audio::SetBusEnabled(AudioBus::Effects, soundEffects());
    Audio::SetBusEnabled(AudioBus::Music, music());
    Haptics::SetEnabled(vibration());
}
