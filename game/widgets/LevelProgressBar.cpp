/*
 * Drives the slider through a gate: UpdateProgressBar does nothing until SetProgressBarValues has
 * opened it, and a value of -1 closes it again.
 */
#include "game/widgets/LevelProgressBar.h"

#include "engine/ui/Controls.h"
#include "game/widgets/GameUiTweens.h"
#include "engine/ui/TextLabel.h"

namespace Korvane {

void LevelProgressBar::SetProgressBarValues(float minValue, float maxValue) {
    if (_progressSlider) {
        _progressSlider->SetMinValue(minValue);
        _progressSlider->SetMaxValue(maxValue);
    }
    _canUpdateProgressBar = true;
}

void LevelProgressBar::SetProgressText(std::string val) {
    if (_currentLevelNumber) _currentLevelNumber->SetText(val + "m Rope");
}

void LevelProgressBar::ResetProgress() {
    // Set directly, without a tween and whether or not updates are allowed.
    if (_progressSlider) _progressSlider->SetValue(_progressSlider->maxValue());
}

void LevelProgressBar::UpdateProgressBar(float value) {
    if (!_canUpdateProgressBar) return;
    if (value == -1.0f) {
        _canUpdateProgressBar = false;
        // The marker itself must not reach the slider: with a maximum of 30, -1 becomes a tween to
        // 30.
        if (_progressSlider) value = _progressSlider->maxValue();
    }
    // Earlier tweens keep running: each call starts its own.
    if (_progressSlider) DOSliderValue(_progressSlider.get(), value, 0.1f).SetEase(Ease::Linear);
}

}  // namespace Korvane
