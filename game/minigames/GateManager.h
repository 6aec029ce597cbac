#pragma once
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace Korvane::Pelmora {

class Gate;

// A pair of gates; about half the time (49 in 100) they trade places, so the right
// one is not always on the same side.
class GateManager : public Component {
public:
    Ref<Gate> _correctGate;
    Ref<Gate> _incorrectGate;

    void Start() override;
};

}  // namespace Korvane::Pelmora
