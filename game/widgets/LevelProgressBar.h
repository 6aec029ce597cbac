#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

class Slider;
class TextLabel;

namespace Korvane {

// A slider with a label; the game uses one as the rope gauge.
class LevelProgressBar : public Component {
public:
    Ref<Slider> _progressSlider;
    Ref<TextLabel> _currentLevelNumber;  // the label SetProgressText writes
    bool _canUpdateProgressBar = false;

    void SetProgressBarValues(float minValue, float maxValue);
    void SetProgressText(std::string val);  // shows val + "m Rope"
    void ResetProgress();                   // full bar at once
    // Moves the bar to value over 0.1 s; -1 fills it and blocks updates until the next
    // SetProgressBarValues.
    void UpdateProgressBar(float value);
};

}  // namespace Korvane
