// Whole frames of the real gameplay scene (null renderer) on the heaviest shipped level
// while a loop closes and while it contracts: the rope's generation, its collider, the
// inside tests of every NPC and hazard, and the contraction's solver steps all land in
// these frames. Each iteration draws one loop around a group of prisoners clear of
// police and hazards and reports the median frame of the phase (manual time); a frame
// of the same scene with no rope is the baseline.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <glm/geometric.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Random.h"
#include "engine/core/Resources.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "game/game/GameManager.h"
#include "game/game/GameSetup.h"
#include "game/npc/Npc.h"
#include "game/npc/NpcSpawner.h"
#include "game/npc/NpcTemplates.h"
#include "game/rope/DrawRope.h"
#include "engine/rope/Rope.h"
#include "game/rope/RopeComponents.h"
#include "game/rope/RopeContent.h"
#include "game/rope/Rope_Winding.h"
#include "engine/scene/Camera.h"
#include "engine/services/Prefs.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UiSystem.h"

namespace {
constexpr int kHeaviestLevel = 7;  // most NPCs and hazards of the shipped levels
constexpr float kDt = 1.0f / 60.0f;

enum class Phase { baseline, close, contraction };

class LevelScene {
public:
    std::string error;

    LevelScene() {
        dir_ = std::filesystem::temp_directory_path() / ("roundup-rope-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        Resources::ClearSearchPaths();
        Resources::AddSearchPath(ROUNDUP_SOURCE_DIR "/content");
        prefs_ = PrefStore::OpenFile((dir_ / "prefs.json").string());
        Prefs::SetStore(prefs_.get());
        Prefs::SetInt("TutorialCompleted", 1);
        Screen::Set(1080, 1920);
        Random::InitState(7);
    }
    ~LevelScene() {
        world_.reset();
        Prefs::SetStore(nullptr);
        prefs_.reset();
        Resources::ClearSearchPaths();
        Resources::ClearCache();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // A fresh level; false (with error set) when it cannot be played.
    bool Load() {
        world_.reset();
        Input::Reset();
        Time::SetTimeScale(1);
        world_ = std::make_unique<World>();
        world_->AddSystem<TweenSystem>();
        world_->AddSystem<UiSystem>();
        GameOptions o;
        o.testLevel = kHeaviestLevel;
        RegisterGame(*world_, o);
        RegisterNpcTemplates();
        world_->RegisterScene(kGameplaySceneIndex, {"Gameplay", [o] {
                                  BuildGameplayScene(o);
                                  AddRopeDrawing(FindObjectOfType<DrawRope>());
                              }});
        world_->LoadSceneNow(kGameplaySceneIndex);
        Frames(60);
        GameManager* gm = GameManager::Instance.get();
        if (!gm || !gm->npcSpawner || !gm->drawRope) return Fail("the level did not load");
        return PickLoop(*gm);
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) world_->RunFrame(kDt);
    }
    // One frame, timed.
    double TimedFrame() {
        const auto t0 = std::chrono::steady_clock::now();
        world_->RunFrame(kDt);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }

    // Draws the loop with one finger position per frame and lifts.
    void DrawLoop() {
        const int n = static_cast<int>(std::ceil(2 * 3.14159265f * radius_ / 0.25f));
        for (int i = 0; i <= n + 1; ++i) {
            const float a = 2 * 3.14159265f * static_cast<float>(i) / static_cast<float>(n);
            const Vector3 s = Camera::main()->WorldToScreenPoint(
                {centre_.x + radius_ * std::cos(a), 0.1f, centre_.y + radius_ * std::sin(a)});
            if (i == 0)
                Input::QueueTouchDown(0, {s.x, s.y});
            else
                Input::QueueTouchMove(0, {s.x, s.y});
            world_->RunFrame(kDt);
            last_ = {s.x, s.y};
        }
    }
    void Lift() { Input::QueueTouchUp(0, last_); }

    static RopeComponents* TheRope() {
        auto ropes = FindObjectsOfType<RopeComponents>();
        return ropes.empty() ? nullptr : ropes.front();
    }
    static bool Contracting(RopeComponents* r) {
        return r && r->Rope && (r->Rope->stretchingScale() < 1.0f || Tween::IsTweening(r->Rope.get()));
    }

private:
    bool Fail(const std::string& why) {
        error = why;
        return false;
    }
    // The prisoner farthest from any police officer or hazard, and a loop round it that
    // keeps clear of them (so the loop contracts rather than letting go).
    bool PickLoop(GameManager& gm) {
        float best = -1;
        for (const Ref<Npc>& r : gm.npcSpawner->npcList) {
            if (!r || r->npcType == NpcType::police) continue;
            const Vector3 p = r->transform()->position();
            float clear = 1e9f;
            for (const Ref<Npc>& o : gm.npcSpawner->npcList)
                if (o && o->npcType == NpcType::police) clear = std::min(clear, glm::distance(p, o->transform()->position()));
            for (const ObstacleRef& o : gm.npcSpawner->ObstacleList)
                if (o) clear = std::min(clear, glm::distance(p, o->GetPosition()));
            if (clear > best) {
                best = clear;
                centre_ = {p.x, p.z};
            }
        }
        if (best < 1.6f) return Fail("no prisoner stands clear of police and hazards");
        radius_ = std::min(3.0f, best - 0.9f);
        return true;
    }

    std::filesystem::path dir_;
    std::unique_ptr<PrefStore> prefs_;
    std::unique_ptr<World> world_;
    Vector2 centre_{0, 0}, last_{0, 0};
    float radius_ = 1.5f;
};

// Captures in the scene so far: the loop really caught something.
int Captures() {
    GameManager* gm = GameManager::Instance.get();
    return gm && gm->npcSpawner ? gm->npcSpawner->prisonerCaptured + gm->npcSpawner->bossCaptured : 0;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void RunPhase(benchmark::State& state, Phase phase) {
    LevelScene scene;
    int frames = 0, caught = 0;
    for (auto _ : state) {
        if (!scene.Load()) {
            state.SkipWithError(scene.error.c_str());
            return;
        }
        std::vector<double> times;
        if (phase == Phase::baseline) {
            for (int i = 0; i < 30; ++i) times.push_back(scene.TimedFrame());
        } else {
            scene.DrawLoop();
            scene.Lift();
            // Close: from the lift until the loop starts to contract (generation, the
            // collider, the inside tests); contraction: until the rope is gone.
            bool started = false;
            for (int i = 0; i < 240; ++i) {
                const double t = scene.TimedFrame();
                RopeComponents* r = LevelScene::TheRope();
                const bool contracting = LevelScene::Contracting(r);
                if (!started && contracting) started = true;
                if ((phase == Phase::close && !started) || (phase == Phase::contraction && started && r))
                    times.push_back(t);
                if (started && !r) break;
            }
            if (!started) {
                state.SkipWithError("the loop never contracted");
                return;
            }
            caught += Captures();
        }
        frames += static_cast<int>(times.size());
        state.SetIterationTime(Median(times));
    }
    state.counters["frames/loop"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
    if (phase != Phase::baseline) state.counters["caught/loop"] = benchmark::Counter(caught, benchmark::Counter::kAvgIterations);
}

void BM_HeaviestLevel_FrameWithoutRope(benchmark::State& state) { RunPhase(state, Phase::baseline); }
void BM_HeaviestLevel_LoopCloseFrame(benchmark::State& state) { RunPhase(state, Phase::close); }
void BM_HeaviestLevel_LoopContractionFrame(benchmark::State& state) { RunPhase(state, Phase::contraction); }
BENCHMARK(BM_HeaviestLevel_FrameWithoutRope)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);
BENCHMARK(BM_HeaviestLevel_LoopCloseFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);
BENCHMARK(BM_HeaviestLevel_LoopContractionFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);
}  // namespace
