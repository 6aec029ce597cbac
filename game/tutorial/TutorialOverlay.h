#pragma once
// The tutorial's overlay in the gameplay scene: the hint panel on the interface and the
// figure-eight pointer with its trail over the arena, from content/Tutorial.json. Both
// are built hidden; the Tutorial shows them while the tutorial is not completed.
#include <string>

#include "engine/core/Math.h"

class Transform;
class Tutorial;

struct TutorialConfig {
    struct HintValues {
        std::string text = "Draw a loop around the prisoner";
        float fontSize = 60;
        float positionY = -440;  // from the top edge, canvas units
        Color textColor{1, 1, 1, 1};
        Color panelColor{0, 0, 0, 0.45f};
    } hint;
    struct PointerValues {
        Vector3 position{0, 0.3f, 1};
        Vector3 rotation{90, 0, 0};  // lays the figure's x-y plane on the floor
        float speed = 5, xScale = 3, yScale = 1;
        float size = 0.35f;
        Color color{1, 1, 1, 1};
        float trailTime = 0.6f, trailStartWidth = 0.25f, trailEndWidth = 0.02f;
        Color trailStartColor{1, 1, 1, 0.8f}, trailEndColor{1, 1, 1, 0};
    } pointer;
};

struct TutorialConfigResult {
    TutorialConfig value;
    std::string error;
};

constexpr const char* kTutorialConfigFile = "Tutorial.json";

TutorialConfigResult ParseTutorialConfig(const std::string& text, const std::string& file);
TutorialConfigResult LoadTutorialConfig();

// Builds the hint panel under the canvas and the pointer in the world, hidden, and hands
// them to the tutorial. Call it after the HUD, before the banners and end screens.
void BuildTutorialOverlay(Tutorial* tutorial, Transform* canvas);
