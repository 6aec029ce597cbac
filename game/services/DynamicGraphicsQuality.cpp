#include "game/services/DynamicGraphicsQuality.h"

#include <cmath>

#include "engine/core/Input.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Renderers.h"
#include "engine/services/Application.h"
#include "engine/services/Log.h"

namespace Korvane {

namespace {
DynamicGraphicsQuality::RefreshRateSource& Source() {
    static DynamicGraphicsQuality::RefreshRateSource source;
    return source;
}

// The renderer takes the level's settings (multisampling, outlines, shadows, particles).
void ApplyRenderSettings() {
    World* w = World::CurrentOrNull();
    RenderSystem* rs = w ? w->GetSystem<RenderSystem>() : nullptr;
    if (rs && rs->device()) rs->device()->SetQuality(QualityForLevel(Application::qualityLevel()));
}
}  // namespace

void DynamicGraphicsQuality::SetRefreshRateSource(RefreshRateSource source) { Source() = std::move(source); }

// Without a source of its own, the rate the platform layer read from the display (on
// the web, the measured rate of the browser's animation frames).
int DynamicGraphicsQuality::DisplayRefreshRate() { return Source() ? Source()() : Screen::refreshRate(); }

int DynamicGraphicsQuality::CorrectedTargetFrameRate(int r, int t) {
    if (r >= 1 && r < t) return r;
    if (r > t && t > 0) return r / (r / t);
    return t;
}

void DynamicGraphicsQuality::Start() { StartRoutine(Beginning()); }

Routine DynamicGraphicsQuality::Beginning() {
    _defaultQuality = Application::qualityLevel();
    begun_ = true;
    refreshRateUsed_ = DisplayRefreshRate();
    _actualTargetFrameRate = CorrectedTargetFrameRate(refreshRateUsed_, _targetFrameRate);
    if (refreshRateUsed_ > 0)
        Log::Info("display refresh rate " + std::to_string(refreshRateUsed_) + " Hz: target " +
                  std::to_string(_actualTargetFrameRate) + " fps");
    Application::SetTargetFrameRate(_actualTargetFrameRate);
    Application::SetVSyncCount(0);
    AfterQualityLevelChanged();
    IsRunning = false;
    // The first frames after a load are slow for reasons that say nothing about the device.
    co_await NextFrame();
    co_await NextFrame();
    co_await NextFrame();
    if (_initImmediately) StartAdaptive();
}

void DynamicGraphicsQuality::StartAdaptive() {
    _lastUpdateQualityTime = 0;
    _frames = 0;
    _frameRateTotal = 0;
    _frameRateCounts = 0;
    _currentTime = 0;
    IsRunning = true;
}

void DynamicGraphicsQuality::Update() {
    // A rate measured after the start (the web's takes a second of frames) still counts.
    if (begun_) {
        const int r = DisplayRefreshRate();
        if (r != refreshRateUsed_ && r > 0) {
            refreshRateUsed_ = r;
            _actualTargetFrameRate = CorrectedTargetFrameRate(r, _targetFrameRate);
            Application::SetTargetFrameRate(_actualTargetFrameRate);
            Log::Info("display refresh rate " + std::to_string(r) + " Hz: target " +
                      std::to_string(_actualTargetFrameRate) + " fps");
        }
    }
    if (!IsRunning) return;
    float dt = Time::unscaledDeltaTime();
    _frames += 1;
    _currentTime += dt;
    if (_currentTime >= _frameRateCountDuration) {
        _currentTime = 0;
        // nearbyint rounds halves to even under the default rounding mode.
        float rate = std::nearbyint(static_cast<float>(_frames) / _frameRateCountDuration);
        _frames = 0;
        _frameRateTotal += static_cast<int>(rate);
        _frameRateCounts += 1;
    }
    _lastUpdateQualityTime += dt;
    if (_lastUpdateQualityTime >= _updateQualityInterval) {
        if (_frameRateCounts > 0) {
            int average = _frameRateTotal / _frameRateCounts;
            int line = _actualTargetFrameRate - _frameRateThreshold;
            if (average < line)
                UpdateQualityLevel(false);
            else if (average > line)
                UpdateQualityLevel(true);
        }
        _lastUpdateQualityTime = 0;
        _frameRateTotal = 0;
        _frameRateCounts = 0;
    }
}

void DynamicGraphicsQuality::UpdateQualityLevel(bool increase) {
    int q = Application::qualityLevel();
    if (increase) {
        if (q < _maximumQuality) {
            Application::SetQualityLevel(q + 1);
            Log::Info("Increase quality level");
        }
    } else if (q > _minimumQuality) {
        Application::SetQualityLevel(q - 1);
        Log::Info("Decrease quality level");
    }
    AfterQualityLevelChanged();
}

void DynamicGraphicsQuality::AfterQualityLevelChanged() {
    // Kept across scene loads, so the camera of the scene at hand is used when none is set.
    if (!_cameraDepth) _cameraDepth = Camera::main();
    if (_cameraDepth) {
        _cameraDepth->depthTextureMode = Application::qualityLevel() >= _cameraDepthMinQuality;
        // The camera picks the switch up when it is enabled; a camera switched off
        // stays off.
        if (_cameraDepth->enabled()) {
            _cameraDepth->SetEnabled(false);
            _cameraDepth->SetEnabled(true);
        }
    }
    ApplyRenderSettings();
    _qualityChangeCallback.Invoke();
}

void DynamicGraphicsQuality::OnDestroy() {
    // Only a level this component read can be given back.
    if (!begun_) return;
    Application::SetQualityLevel(_defaultQuality);
    ApplyRenderSettings();
}

}  // namespace Korvane
