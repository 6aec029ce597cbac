#pragma once
#include "core/Component.h"

// While enabled, keeps its object turned the way the main camera looks.
class FaceTowardsCamera : public Component {
public:
    void LateUpdate() override;
};
