#pragma once
#include "engine/core/Component.h"

// Debug control: slows the whole game down while on.
class SlowmoToggler : public Component {
public:
    void Slowmo(bool slowmo);
};
