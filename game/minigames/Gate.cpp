/*
 * Writes the gate's power into its label at start. Positive numbers get a plus sign here;
 * to_string already supplies the minus.
 */
#include "game/minigames/Gate.h"

#include <string>

#include "engine/ui/TextLabel.h"

namespace Korvane::Pelmora {

std::string Gate::PowerText(int power) { return power > 0 ? "+" + std::to_string(power) : std::to_string(power); }

void Gate::Start() {
    if (_gateText) _gateText->SetText(PowerText(gatePower));
}

}  // namespace Korvane::Pelmora
