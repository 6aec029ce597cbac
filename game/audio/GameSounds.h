#pragma once
// Sounds started by moments no game event announces (a police cancel, a hazard going
// off) and the music loop. The folders that cause them call these directly; the
// GameAudio component hooks everything that is announced.
namespace GameSounds {
void PoliceCancel();
void HazardExplosion();
// Starts the music loop when the music switch is on and it is not playing yet.
void RefreshMusic();
}  // namespace GameSounds
