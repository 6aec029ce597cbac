/*
 * Sets up the surroundings a minigame test runs in. SetUp fixes the screen size, random seed and
 * time scale so that runs start alike, and installs the preference store before it creates the
 * world. Tests then advance the game through Frames and read what happened from the log and the
 * recorded haptics. TearDown undoes the process-wide parts.
 */
#pragma once
// A world with physics and tweens, a scratch preference file and a haptics recorder.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/Input.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"
#include "engine/services/Application.h"
#include "engine/services/Haptics.h"
#include "engine/services/Prefs.h"
#include "tests/services/ServiceTestSupport.h"
#include "engine/tween/Tween.h"

class MinigameFixture : public ::testing::Test {
protected:
    static constexpr float kDt = 0.02f;  // one frame, one physics step
    TempDir dir;
    LogCapture log;
    std::unique_ptr<PrefStore> prefs;
    std::unique_ptr<World> world;
    std::vector<HapticKind> haptics;
    int hapticSink = 0;

    void SetUp() override {
        Screen::Set(1080, 1920);
        Random::InitState(11);
        Time::SetTimeScale(1);
        prefs = PrefStore::OpenFile(dir.File("prefs.json"));
        Prefs::SetStore(prefs.get());
        hapticSink = Haptics::AddSink([this](HapticKind k) { haptics.push_back(k); });
        world = std::make_unique<World>();
        world->AddSystem<PhysicsWorld>();
        world->AddSystem<TweenSystem>();
    }
    void TearDown() override {
        // The world goes first, while the sink and the store are still there for anything its
        // destruction touches.
        world.reset();
        // The sink's lambda captures this fixture, so it must not outlive the test.
        Haptics::RemoveSink(hapticSink);
        Prefs::SetStore(nullptr);
        prefs.reset();
        Application::Reset();
        Screen::Set(1080, 1920);
    }
    void Frames(int n, float dt = kDt) {
        for (int i = 0; i < n; ++i) world->RunFrame(dt);
    }
    // Counts captured lines of any level but Info, so a warning also breaks a check for zero.
    int ErrorLines() const {
        int n = 0;
        for (auto& l : log.lines) n += l.level != LogLevel::Info;
        return n;
    }
};
