#include <benchmark/benchmark.h>

#include "engine/core/World.h"

namespace {
class Spinner : public Component {
public:
    float angle = 0;
    void Update() override { angle += 1.0f; }
};
}  // namespace

// Per-frame cost of dispatching Update to 1,000 components (the whole frame loop runs).
static void BM_UpdateDispatch1000(benchmark::State& state) {
    World world;
    for (int i = 0; i < 1000; ++i) GameObject::Create("s")->AddComponent<Spinner>();
    world.RunFrame(1.0f / 60.0f);
    for (auto _ : state) world.RunFrame(1.0f / 60.0f);
    state.counters["components"] = 1000;
}
BENCHMARK(BM_UpdateDispatch1000);
