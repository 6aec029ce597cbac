// The whole game in-process, as a headless run has it: every engine system, the null
// renderer drawing, the shipped content and a scratch prefs file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/AppHost.h"
#include "engine/audio/Audio.h"
#include "engine/app/EngineSetup.h"
#include "engine/core/Input.h"
#include "engine/core/Random.h"
#include "engine/core/Resources.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "game/economy/CurrencyManager.h"
#include "game/game/GameManager.h"
#include "engine/render/NullRenderDevice.h"
#include "engine/services/Log.h"
#include "engine/services/Prefs.h"
#include "game/shell/GameApp.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;

double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

struct GameRun {
    std::filesystem::path dir;
    std::unique_ptr<PrefStore> prefs;
    std::unique_ptr<RoundupGame> hooks;
    std::unique_ptr<World> world;

    explicit GameRun(int level, bool backgroundWrites = false) {
        Log::SetStderrEnabled(false);
        std::string pattern = (std::filesystem::temp_directory_path() / "roundup-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        dir = pattern;
        Screen::Set(540, 960);
        Random::InitState(7);
        prefs = PrefStore::OpenFile((dir / "prefs.json").string());
        prefs->SetBackgroundWrites(backgroundWrites);
        Prefs::SetStore(prefs.get());
        Prefs::SetInt("TutorialCompleted", 1);
        hooks = CreateGameHooks(ROUNDUP_BENCH_CONTENT_DIR);
        world = std::make_unique<World>();
        InstallEngineSystems(*world, std::make_unique<NullRenderDevice>());
        AppOptions o;
        o.headless = true;
        o.level = level;
        hooks->Register(*world, o);
        world->LoadSceneNow(hooks->SceneIndex("gameplay"));
    }
    ~GameRun() {
        world.reset();
        hooks.reset();
        Prefs::SetStore(nullptr);
        prefs.reset();
        Resources::ClearSearchPaths();
        Resources::ClearCache();
        Time::SetTimeScale(1);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world->RunFrame(kDt);
    }
};

// One frame of Level 9 once its NPCs have settled into wandering.
void BM_Level9Frame(benchmark::State& state) {
    GameRun run(9);
    run.Frames(120);
    for (auto _ : state) run.world->RunFrame(kDt);
}
BENCHMARK(BM_Level9Frame)->Unit(benchmark::kMicrosecond);

// A win and its coin count-up: the end screen's button sends the coins flying to the
// counter and the scene reloads 1.2 s later. The figures are the slowest and the median
// frame from the press up to the reload (whose frame builds the next level), with the
// null renderer, so they are the game's own work and its prefs writes. Arg 0: prefs
// saved in the frame; 1: through the background writer, as the app runs it.
void BM_WinCountUpSlowestFrame(benchmark::State& state) {
    const bool background = state.range(0) != 0;
    double worst = 0, worstCpu = 0;
    std::vector<double> all, allCpu;
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto run = std::make_unique<GameRun>(1, background);
        run->Frames(60);
        GameManager* gm = GameManager::Instance.get();
        if (!gm) {
            state.SkipWithError("no game manager");
            break;
        }
        if (gm->coinManager) gm->coinManager->currencyEarnedThisLevel = 30;
        gm->LevelComplete();
        run->Frames(240);  // the win delay and the end screen's entrance
        gm->NextButtonClicked();
        state.ResumeTiming();
        bool reloaded = false;
        run->world->sceneLoaded.Subscribe([&reloaded](int) { reloaded = true; });
        double slowest = 0, slowestCpu = 0;
        for (int i = 0; i < 600; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            const double c0 = ThreadCpuMs();
            run->world->RunFrame(kDt);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            const double cpu = ThreadCpuMs() - c0;
            if (reloaded) break;  // the reload's frame builds the next level
            slowest = std::max(slowest, ms);
            slowestCpu = std::max(slowestCpu, cpu);
            all.push_back(ms);
            allCpu.push_back(cpu);
            frames = i + 1;
        }
        state.PauseTiming();
        worst = std::max(worst, slowest);
        worstCpu = std::max(worstCpu, slowestCpu);
        run.reset();
        state.ResumeTiming();
    }
    auto median = [](std::vector<double> v) {
        if (v.empty()) return 0.0;
        std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    state.counters["slowest_frame_ms"] = worst;
    state.counters["slowest_frame_cpu_ms"] = worstCpu;  // without the waits of durable writes
    state.counters["median_frame_ms"] = median(all);
    state.counters["median_frame_cpu_ms"] = median(allCpu);
    state.counters["frames"] = frames;
}
BENCHMARK(BM_WinCountUpSlowestFrame)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);

// From nothing to the first frame of Level 1: systems, content, scene build, first frame.
void BM_StartToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        GameRun run(1);
        run.Frames(1);
        state.PauseTiming();
        // the teardown is not part of a start
        { auto gone = std::move(run.world); }
        // Each start is a process's first: the sound bank is registered afresh.
        Audio::ClearClips();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace
