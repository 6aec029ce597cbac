/*
 * Keeps one process-wide TimeState and answers the Time getters from it, while the frame loop
 * writes the same record through GetTimeState. While inFixedStep is set, deltaTime and time read
 * the fixed clock, so the same code works in Update and FixedUpdate.
 */
#include "engine/core/Time.h"

#include <algorithm>

namespace {
TimeState gTime;
}

TimeState& GetTimeState() { return gTime; }
void ResetTimeState() { gTime = TimeState{}; }

float Time::timeScale() { return gTime.timeScale; }
void Time::SetTimeScale(float s) { gTime.timeScale = std::max(0.0f, s); }
float Time::deltaTime() { return gTime.inFixedStep ? gTime.fixedDeltaTime : gTime.deltaTime; }
float Time::unscaledDeltaTime() { return gTime.unscaledDeltaTime; }
float Time::fixedDeltaTime() { return gTime.fixedDeltaTime; }
// The floor keeps the step above zero: the frame loop subtracts it repeatedly until the
// accumulator runs out.
void Time::SetFixedDeltaTime(float dt) { gTime.fixedDeltaTime = std::max(0.0001f, dt); }
float Time::maximumDeltaTime() { return gTime.maximumDeltaTime; }
// With a fixed step of 0.02, asking for 0.01 stores 0.02.
void Time::SetMaximumDeltaTime(float dt) { gTime.maximumDeltaTime = std::max(gTime.fixedDeltaTime, dt); }
double Time::time() { return gTime.inFixedStep ? gTime.fixedTime : gTime.time; }
double Time::unscaledTime() { return gTime.unscaledTime; }
double Time::timeSinceLevelLoad() { return gTime.time - gTime.levelLoadTime; }
double Time::realtimeSinceStartup() { return gTime.unscaledTime; }
double Time::fixedTime() { return gTime.fixedTime; }
uint64_t Time::frameCount() { return gTime.frameCount; }
uint64_t Time::fixedStepCount() { return gTime.fixedStepCount; }
bool Time::inFixedStep() { return gTime.inFixedStep; }
