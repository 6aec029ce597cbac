/*
 * Rates wins with stars, keeps the best rating per level in one stored string, and holds the index
 * of a pending replay in memory.
 */
#include "game/game/LevelProgress.h"

#include <algorithm>

#include "engine/services/Prefs.h"

namespace {
int32_t gReplay = -1;
}

int LevelProgress::StarsFor(int movesLeft, int moveLimit) {
    if (movesLeft <= 0 || moveLimit <= 0) return 1;
    // Doubling in 64 bits can't overflow and avoids rounding half of an odd limit: of 5 moves, 3
    // left give 3 stars and 2 left give 2.
    return 2 * static_cast<int64_t>(movesLeft) >= moveLimit ? 3 : 2;
}

int LevelProgress::Stars(int32_t levelIndex) {
    if (levelIndex < 0 || levelIndex >= kMaxStarredLevels) return 0;
    const std::string s = Prefs::GetString(KEY_LEVEL_STARS, "");
    if (static_cast<size_t>(levelIndex) >= s.size()) return 0;
    const char c = s[static_cast<size_t>(levelIndex)];
    return c >= '1' && c <= '3' ? c - '0' : 0;
}

int LevelProgress::RecordStars(int32_t levelIndex, int stars) {
    if (levelIndex < 0 || levelIndex >= kMaxStarredLevels) return 0;
    stars = std::clamp(stars, 1, 3);
    std::string s = Prefs::GetString(KEY_LEVEL_STARS, "");
    // A damaged string keeps its good digits; anything else reads as no stars.
    for (char& c : s)
        if (c < '0' || c > '3') c = '0';
    if (s.size() > static_cast<size_t>(kMaxStarredLevels)) s.resize(static_cast<size_t>(kMaxStarredLevels));
    // Levels in between are filled with '0': storing index 4 into "13" first makes "13000".
    if (static_cast<size_t>(levelIndex) >= s.size()) s.resize(static_cast<size_t>(levelIndex) + 1, '0');
    char& c = s[static_cast<size_t>(levelIndex)];
    const int best = std::max(stars, c - '0');
    c = static_cast<char>('0' + best);
    Prefs::SetString(KEY_LEVEL_STARS, s);
    return best;
}

// Any negative index clears the request.
void LevelProgress::RequestReplay(int32_t levelIndex) { gReplay = levelIndex >= 0 ? levelIndex : -1; }
void LevelProgress::ClearReplay() { gReplay = -1; }
int32_t LevelProgress::pendingReplay() { return gReplay; }
