/*
 * Swaps the positions of two gates on a random roll at start, or leaves them alone when either is
 * null.
 */
#include "game/minigames/GateManager.h"

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "game/minigames/Gate.h"

namespace Korvane::Pelmora {

void GateManager::Start() {
    // The range is 100 wide and a swap needs 1 to 50, a stretch of 49.
    float roll = Random::Range(1.0f, 101.0f);
    if (roll > 50.0f || !_correctGate || !_incorrectGate) return;
    Transform* a = _correctGate->transform();
    Transform* b = _incorrectGate->transform();
    Vector3 pa = a->position();
    a->SetPosition(b->position());
    b->SetPosition(pa);
}

}  // namespace Korvane::Pelmora
