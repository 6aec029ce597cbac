#pragma once
#include <functional>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

class Camera;

namespace Korvane {

// Adapts the quality level (Application's indexed levels, 0 lowest) to the frame rate
// the device reaches. It pins the target frame rate to a divisor of the display's
// refresh rate, switches vertical sync off, then samples the rate in real time and,
// every _updateQualityInterval seconds, steps the level down when the average is below
// target - threshold and up when above it, within [_minimumQuality, _maximumQuality].
// The camera's depth texture follows the level; destruction restores the level the
// device started with.
class DynamicGraphicsQuality : public Component {
public:
    bool _initImmediately = true;           // start measuring three frames after the first
    float _frameRateCountDuration = 2.0f;   // seconds per sample
    float _updateQualityInterval = 20.0f;   // seconds between decisions
    int _targetFrameRate = 60;              // before the refresh-rate correction
    int _frameRateThreshold = 10;           // margin below the target
    int _minimumQuality = 1;
    int _maximumQuality = 3;
    Ref<Camera> _cameraDepth;               // its depth texture is switched by quality
    int _cameraDepthMinQuality = 2;         // lowest level that renders the depth texture
    Event<> _qualityChangeCallback;         // after every decision

    float _lastUpdateQualityTime = 0;
    int _frames = 0;
    int _frameRateTotal = 0;
    int _frameRateCounts = 0;
    float _currentTime = 0;
    int _defaultQuality = 0;
    int _actualTargetFrameRate = 0;
    bool IsRunning = false;

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // Clears the counters and starts measuring (done by itself with _initImmediately).
    void StartAdaptive();
    // One step up or down within the limits, then the side effects (also at a limit).
    void UpdateQualityLevel(bool increase);
    // Depth-texture switch, renderer settings and the callback.
    void AfterQualityLevelChanged();

    // The target for a display of refreshRate Hz: the refresh rate when it is below the
    // target, the largest rate that divides it evenly-ish (r / (r / t)) when above, and
    // the target itself for an unknown (<= 0) or equal rate.
    static int CorrectedTargetFrameRate(int refreshRate, int targetFrameRate);

    // Where the display's refresh rate comes from (Hz; 0 or less when unknown). The
    // platform layer sets it; without one the rate is unknown and the target is kept.
    using RefreshRateSource = std::function<int()>;
    static void SetRefreshRateSource(RefreshRateSource source);
    static int DisplayRefreshRate();

private:
    Routine Beginning();
    bool begun_ = false;
    int refreshRateUsed_ = 0;
};

}  // namespace Korvane
