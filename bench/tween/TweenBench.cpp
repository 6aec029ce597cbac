#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/World.h"
#include "engine/tween/Tween.h"

namespace {
class FloatHolder : public Component {
public:
    std::vector<float> values;
};
}  // namespace

// Per-frame cost of the whole tween stage with 10,000 running tweens: 5,000 float tweens
// through getter/setter closures bound to a component, and 5,000 Vector3 DOMove tweens on
// their own transforms. All loop forever (yoyo), so every frame steps all of them.
static void BM_Tweens10000(benchmark::State& state) {
    World world;
    TweenSystem* tweens = world.AddSystem<TweenSystem>();
    constexpr int kEach = 5000;
    auto* holder = GameObject::Create("holder")->AddComponent<FloatHolder>();
    holder->values.assign(kEach, 0.0f);
    for (int i = 0; i < kEach; ++i) {
        float* v = &holder->values[static_cast<size_t>(i)];
        Tween::To(holder, [v] { return *v; }, [v](float x) { *v = x; }, 1.0f + static_cast<float>(i % 7), 1.5f)
            .SetLoops(-1, LoopType::Yoyo)
            .SetEase(Ease::InOutSine);
        Transform* t = GameObject::Create("t")->transform();
        DOMove(t, Vector3(static_cast<float>(i % 13), 2, 3), 2.0f).SetLoops(-1, LoopType::Yoyo);
    }
    tweens->Step(1.0f / 60.0f, 1.0f / 60.0f);  // start them all (reads start values)
    if (Tween::PlayingCount() != 2 * kEach) state.SkipWithError("tweens are not all running");
    for (auto _ : state) {
        tweens->Step(1.0f / 60.0f, 1.0f / 60.0f);
        benchmark::DoNotOptimize(holder->values.data());
    }
    state.counters["tweens"] = 2 * kEach;
    state.counters["slots"] = static_cast<double>(tweens->slotCount());
}
BENCHMARK(BM_Tweens10000)->Unit(benchmark::kMicrosecond);

// Short tweens made and finished every frame: the pool keeps the record count flat.
static void BM_TweenChurn100PerFrame(benchmark::State& state) {
    World world;
    TweenSystem* tweens = world.AddSystem<TweenSystem>();
    std::vector<Transform*> ts;
    for (int i = 0; i < 100; ++i) ts.push_back(GameObject::Create("t")->transform());
    for (auto _ : state) {
        for (Transform* t : ts) DOScale(t, 1.1f, 0.01f);
        tweens->Step(1.0f / 60.0f, 1.0f / 60.0f);
    }
    state.counters["slots"] = static_cast<double>(tweens->slotCount());
}
BENCHMARK(BM_TweenChurn100PerFrame)->Unit(benchmark::kMicrosecond);
