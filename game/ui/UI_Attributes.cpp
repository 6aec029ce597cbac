#include "game/ui/UI_Attributes.h"

#include <algorithm>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/tween/Tween.h"
#include "engine/ui/TextLabel.h"

void UI_Attributes::Init(Level level, int _levelNum) {
    // Holders are only ever hidden here; both start as authored.
    if (level.bossToCapture == 0 && bossHolder) bossHolder->SetActive(false);
    if (level.prisonerToCapture == 0 && prisonerHolder) prisonerHolder->SetActive(false);
    UpdateMoveUI(0, level.drawMovesLimit);
    UpdatePrisonerCapturedUI(0, level.prisonerToCapture + level.bossToCapture);
    UpdateBossCapturedUI(0, level.bossToCapture);
    if (levelNumber) levelNumber->SetText(_levelNum == 0 ? std::string("Tutorial") : "Level " + std::to_string(_levelNum));
}

void UI_Attributes::UpdateMoveUI(int moves, int maxMoves) {
    if (moves < 0 || !drawTmp) return;
    drawTmp->SetText(std::to_string(static_cast<long long>(maxMoves) - moves) + " Left");
}

namespace {
std::string CapturedOf(int captured, int total) {
    // std::clamp needs lo <= hi; a negative total shows 0 captured.
    int shown = std::max(0, std::min(captured, total));
    return std::to_string(shown) + "/" + std::to_string(total);
}
}  // namespace

// A counter that goes up pops, so a capture is felt on the HUD too.
void PopWhenChanged(TextLabel* label, const std::string& text) {
    if (!label) return;
    const bool changed = label->text() != text && !label->text().empty();
    label->SetText(text);
    if (!changed) return;
    Transform* t = label->transform();
    Tween::Complete(t);  // a pop still running ends at rest first
    DOPunchScale(t, Vector3(0.35f, 0.35f, 0), 0.35f, 6, 0.5f);
}

void UI_Attributes::UpdatePrisonerCapturedUI(int captured, int totalPrisoner) {
    PopWhenChanged(prisonerTmp.get(), CapturedOf(captured, totalPrisoner));
}

void UI_Attributes::UpdateBossCapturedUI(int captured, int totalBoss) {
    PopWhenChanged(bossTmp.get(), CapturedOf(captured, totalBoss));
}
