#pragma once
// Every sound of the game, synthesised in code when the game starts: nothing to ship
// or download, and a few milliseconds of work.
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/Mixer.h"

namespace SoundBank {
// Names of the clips (the `sound` lines of the event stream carry them).
inline constexpr const char* kPress = "press";
inline constexpr const char* kDraw = "draw";
inline constexpr const char* kRope = "rope";
inline constexpr const char* kTighten = "tighten";
inline constexpr const char* kCapture = "capture";
inline constexpr const char* kPolice = "police";
inline constexpr const char* kExplosion = "explosion";
inline constexpr const char* kCoin = "coin";
inline constexpr const char* kButton = "button";
inline constexpr const char* kBuy = "buy";
inline constexpr const char* kWin = "win";
inline constexpr const char* kLose = "lose";
inline constexpr const char* kMusic = "music";

std::vector<std::string> Names();
// Synthesises one clip at sampleRate; null for an unknown name.
std::shared_ptr<AudioClip> Make(const std::string& name, int sampleRate);
// Registers every clip with Audio once per process; later calls do nothing.
void EnsureRegistered();
}  // namespace SoundBank
