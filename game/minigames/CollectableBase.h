#pragma once
#include "engine/core/Component.h"

namespace Korvane::Pelmora {

// A runner pick-up: the power it gives (positive) or takes (negative).
class CollectableBase : public Component {
public:
    float powerModifier = 0;
};

}  // namespace Korvane::Pelmora
