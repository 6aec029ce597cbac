#pragma once
#include <cstdint>

// Game time. Scaled values follow timeScale; "unscaled" and "realtime" values do not.
// Inside FixedUpdate and the physics step, deltaTime reads fixedDeltaTime.
class Time {
public:
    static float timeScale();
    static void SetTimeScale(float s);  // clamped to >= 0
    static float deltaTime();
    static float unscaledDeltaTime();
    static float fixedDeltaTime();
    static void SetFixedDeltaTime(float dt);
    static float maximumDeltaTime();
    static void SetMaximumDeltaTime(float dt);
    static double time();                  // scaled seconds since start
    static double unscaledTime();          // real seconds since start (frame-stepped)
    static double timeSinceLevelLoad();
    static double realtimeSinceStartup();  // real seconds since start
    static double fixedTime();
    static uint64_t frameCount();
    static uint64_t fixedStepCount();
    static bool inFixedStep();
};

// The engine's writable time state (owned by the frame loop).
struct TimeState {
    float timeScale = 1.0f;
    float deltaTime = 0.0f;
    float unscaledDeltaTime = 0.0f;
    float fixedDeltaTime = 0.02f;
    float maximumDeltaTime = 1.0f / 3.0f;
    double time = 0;
    double unscaledTime = 0;
    double levelLoadTime = 0;
    double fixedTime = 0;
    double accumulator = 0;
    uint64_t frameCount = 0;
    uint64_t fixedStepCount = 0;
    bool inFixedStep = false;
    bool paused = false;  // window minimised or unfocused: no time passes
};
TimeState& GetTimeState();
void ResetTimeState();
