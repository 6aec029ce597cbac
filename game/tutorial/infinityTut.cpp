#include "game/tutorial/infinityTut.h"

#include <cmath>

#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/scene/Renderers.h"

void infinityTut::OnEnable() {
    if (tr) StartRoutine(initLineRenderer());
}

void infinityTut::Start() { startPos = transform()->localPosition(); }

Routine infinityTut::initLineRenderer() {
    // A clear cut short by hiding the pointer leaves the trail at -1: never take that
    // for the authored lifetime, or the trail would stay off for good.
    if (tr->time >= 0) trailTime_ = tr->time;
    tr->time = -1;
    tr->Clear();
    co_await WaitRealtime(0.1f);
    if (tr && trailTime_ >= 0) tr->time = trailTime_;
}

void infinityTut::Update() {
    float t = static_cast<float>(Time::timeSinceLevelLoad());
    transform()->SetLocalPosition(startPos + Vector3(xScale * std::sin(0.5f * speed * t), -yScale * std::sin(speed * t), 0));
}
