#pragma once
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "game/core/Level.h"

class TextLabel;
class GameObject;

// The in-level counters: level label, moves left, capture counter, boss counter.
class UI_Attributes : public Component {
public:
    Ref<TextLabel> drawTmp;       // moves left
    Ref<TextLabel> prisonerTmp;   // captured of required, prisoners and bosses together
    Ref<TextLabel> bossTmp;       // bosses captured of required
    Ref<TextLabel> levelNumber;   // the level label
    Ref<GameObject> bossHolder;
    Ref<GameObject> prisonerHolder;

    void Init(Level level, int _levelNum);
    void UpdateMoveUI(int moves, int maxMoves);
    void UpdatePrisonerCapturedUI(int captured, int totalPrisoner);
    void UpdateBossCapturedUI(int captured, int totalBoss);
};
