#pragma once
// Confetti on the interface: a burst of small spinning paper pieces that fly up from
// the object's rectangle, tumble down under gravity and fade. Drawn in the canvas, so
// it is always in front of the scene whatever the camera does. Starts on OnEnable.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

class RectTransform;

namespace Korvane {

class UiConfetti : public Component {
public:
    int count = 90;
    float speedMin = 700, speedMax = 1700;  // canvas units per second
    float gravity = 900;
    float lifetime = 3.2f;
    std::vector<Color> colors;

    void OnEnable() override;
    void Update() override;
    bool playing() const { return playing_; }

private:
    struct Piece {
        Ref<RectTransform> rt;
        Vector2 pos, vel;
        float spin = 0, angle = 0, age = 0, life = 1;
    };
    std::vector<Piece> pieces_;
    bool playing_ = false;
};

}  // namespace Korvane
