#pragma once
#include "engine/core/Component.h"

// On the transition panel: when the panel goes away after the level's uncovering, the
// level has started (reported once per level attempt). While the panel is up it also
// takes every press, so nothing can be drawn before this.
class GameStartBinding : public Component {
public:
    void OnDisable() override;

private:
    bool fired_ = false;
};
