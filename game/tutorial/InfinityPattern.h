#pragma once
#include "engine/core/Component.h"
#include "engine/core/Math.h"

class Transform;

namespace Korvane {

// A pointer circling in its local x-z plane, one turn every 2 pi / _speed seconds.
class InfinityPattern : public Component {
public:
    float _speed = 5;   // radians per second
    float _xScale = 3;  // radius
    Vector3 _startPos{0, 0, 0};
    Transform* _transform = nullptr;

    void Start() override;
    void Update() override;
};

}  // namespace Korvane
