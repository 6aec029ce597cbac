#pragma once
// The player's switches, kept in the preferences (1 on, 0 off; absent means on, so a
// save from before the switches existed plays as before).
namespace GameSettings {
inline constexpr const char* KEY_SOUND_EFFECTS = "SoundEffects";
inline constexpr const char* KEY_MUSIC = "Music";
inline constexpr const char* KEY_VIBRATION = "Vibration";

bool soundEffects();
bool music();
bool vibration();
void SetSoundEffects(bool on);
void SetMusic(bool on);
void SetVibration(bool on);
// Hands the stored switches to the audio buses and the haptics.
void Apply();
}  // namespace GameSettings
