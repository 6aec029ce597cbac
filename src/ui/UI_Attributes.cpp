/*
 * Fills the level's labels: moves left and captures out of a total. Init writes the starting
 * values, and the update methods then rewrite one label each. Labels and holders that are not set
 * are skipped.
 */
#include "ui/UI_Attributes.h"

#include <algorithm>
#include <string>

#include "core/GameObject.h"
#include "ui/TextLabel.h"

void UI_Attributes::Init(Level level, int _levelNum) {
    // Holders are only ever hidden here; both start as authored.
    if (level.bossToCapture == 0 && bossHolder) bossHolder->SetActive(false);
    if (level.prisonerToCapture == 0 && prisonerHolder) prisonerHolder->SetActive(false);
    UpdateMoveUI(0, level.drawMovesLimit);
    // Bosses count in this total too: 3 prisoners and 1 boss start at 0/4.
    UpdatePrisonerCapturedUI(0, level.prisonerToCapture + level.bossToCapture);
    UpdateBossCapturedUI(0, level.bossToCapture);
    if (levelNumber) levelNumber->SetText(_levelNum == 0 ? std::string("Tutorial") : "Level " + std::to_string(_levelNum));
}

void UI_Attributes::UpdateMoveUI(int moves, int maxMoves) {
    if (moves < 0 || !drawTmp) return;
    // Widened before subtracting so that extreme limits cannot overflow an int. Two moves of five
    // show as 3 Left.
    drawTmp->SetText(std::to_string(static_cast<long long>(maxMoves) - moves) + " Left");
}

namespace {
// Captures beyond the total are capped: 6 of 4 shows 4/4.
std::string CapturedOf(int captured, int total) {
    // std::clamp needs lo <= hi; a negative total shows 0 captured.
    int shown = std::max(0, std::min(captured, total));
    return std::to_string(shown) + "/" + std::to_string(total);
}
}  // namespace

void UI_Attributes::UpdatePrisonerCapturedUI(int captured, int totalPrisoner) {
    if (prisonerTmp) prisonerTmp->SetText(CapturedOf(captured, totalPrisoner));
}

void UI_Attributes::UpdateBossCapturedUI(int captured, int totalBoss) {
    if (bossTmp) bossTmp->SetText(CapturedOf(captured, totalBoss));
}
