/*
 * Starts two one-shot effects and one looping music voice, whose id is kept so that repeated
 * refreshes do not stack copies.
 */
#include "game/audio/GameSounds.h"

#include "engine/audio/Audio.h"
#include "game/audio/SoundBank.h"

namespace {
int gMusicVoice = 0;
constexpr float kMusicGain = 0.55f;
}  // namespace

namespace GameSounds {
void PoliceCancel() { Audio::PlayEffect(SoundBank::kPolice, 0.9f); }

void HazardExplosion() { Audio::PlayEffect(SoundBank::kExplosion, 1.0f); }

void RefreshMusic() {
    if (!Audio::busEnabled(AudioBus::Music)) return;
    // Zero means nothing was started yet; a voice that has stopped is replaced below.
    if (gMusicVoice && Audio::mixer().IsPlaying(gMusicVoice)) return;
    gMusicVoice = Audio::Play(SoundBank::kMusic, VoiceParams{AudioBus::Music, kMusicGain, 1.0f, 0.0f, true});
}
}  // namespace GameSounds
