#pragma once
// Stars per won level and the replay of a level already won. The stars are one stored
// string, "LevelStars": one digit per level index ('0' not won yet, '1'..'3' stars),
// so a save from before it existed loads unchanged and reads as no stars.
#include <cstdint>
#include <string>

namespace LevelProgress {
inline constexpr const char* KEY_LEVEL_STARS = "LevelStars";
// Levels past this index keep no stars (the string stays small whatever a save says).
inline constexpr int32_t kMaxStarredLevels = 100000;

// 1 to 3 stars for a win with movesLeft of moveLimit draw moves unused: 3 when at least
// half were left, 2 when any was left, 1 for a win with the last move.
int StarsFor(int movesLeft, int moveLimit);
// Stored stars of a level index (0 when none or unreadable).
int Stars(int32_t levelIndex);
// Keeps the best of the stored and the new stars; returns what is stored after.
int RecordStars(int32_t levelIndex, int stars);

// A level already won that the next load of the gameplay scene plays instead of the
// stored one. Kept in memory only: quitting during a replay goes back to the progress.
void RequestReplay(int32_t levelIndex);
void ClearReplay();
int32_t pendingReplay();  // -1 when none
}  // namespace LevelProgress
