/*
 * Tests the sorting and runner minigames in two ways. The SceneTest cases load a scene into the
 * fixture's world, step it frame by frame and inspect live objects. The MinigamesHeadless cases
 * run the whole application loop through RunApp with MinigameHooks, then judge the run only by its
 * event file, which ReadEvents splits by kind. What MinigameHooks::State returns is therefore what
 * the later checks on state lines can see.
 */
#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/app/AppHost.h"
#include "engine/core/GameObject.h"
#include "game/minigames/Collectable.h"
#include "game/minigames/EnemyController.h"
#include "game/minigames/FingerPusher.h"
#include "game/minigames/GameController.h"
#include "game/minigames/Gate.h"
#include "tests/minigames/MinigameFixture.h"
#include "game/minigames/MinigameScenes.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Renderers.h"
#include "engine/ui/Ui.h"

using namespace Korvane::Pelmora;

namespace {

class SceneTest : public MinigameFixture {
protected:
    // The base SetUp has to run first, because it creates the world used here and sets a larger
    // screen that the 540 by 960 size then replaces.
    void SetUp() override {
        MinigameFixture::SetUp();
        Screen::Set(540, 960);
        world->AddSystem<UiSystem>();
        RegisterMinigameScenes(*world);
    }
    // Skips objects already marked for destruction, which can still be in the world's list and
    // would spoil the counts.
    std::vector<GameObject*> Named(const std::string& name) {
        std::vector<GameObject*> out;
        for (auto& go : world->objects())
            if (go->name == name && !go->IsDestroying()) out.push_back(go.get());
        return out;
    }
    static EventSystem* events() { return EventSystem::current(); }
    // Takes a point on the floor, not on the screen: the main camera projects it, so a scene with
    // a camera must be loaded. Press and release are queued in separate frames, so the game sees
    // the finger held for one frame.
    void Tap(float x, float z) {
        Vector3 s = Camera::main()->WorldToScreenPoint({x, 0.1f, z});
        Input::QueueTouchDown(0, {s.x, s.y});
        Frames(1);
        Input::QueueTouchUp(0, {s.x, s.y});
        Frames(1);
    }
};

TEST_F(SceneTest, SortingSceneSetsUpItsBoardAndTheHintGoesOnTheFirstPress) {
    world->LoadSceneNow(kSortingSceneIndex);
    EXPECT_EQ(world->activeSceneName(), "Sorting");
    // The 100 frames below are two seconds of game time at kDt, and the counter must still be zero
    // after them: no cube may be sorted without input.
    Frames(100);
    EXPECT_EQ(ErrorLines(), 0) << log.All();
    GameController* gc = GameController::Instance.get();
    ASSERT_NE(gc, nullptr);
    EXPECT_EQ(gc->ColorToSortCount, 2);
    EXPECT_EQ(gc->Triggers.size(), 2u);
    EXPECT_EQ(gc->_totalTargets, 10);
    EXPECT_EQ(Named("Red Target").size() + Named("Blue Target").size(), 10u);
    EXPECT_EQ(gc->_targetDetected, 0);
    EXPECT_EQ(gc->LevelCompleted->alpha(), 0.0f);
    EXPECT_FALSE(events()->ClickObject("NextLevelButton").clicked) << "the hidden panel takes no clicks";
    EXPECT_EQ(gc->TutorialGroup->alpha(), 1.0f);
    EXPECT_TRUE(gc->TutorialTrailObject->activeSelf());

    Tap(0, -4.5f);
    EXPECT_EQ(gc->TutorialGroup->alpha(), 0.0f);
    EXPECT_FALSE(gc->TutorialTrailObject->activeSelf());
    EXPECT_EQ(Prefs::GetInt("tut"), 1);
}

TEST_F(SceneTest, CompletionPanelButtonsReplayOrAdvanceTheLevel) {
    world->LoadSceneNow(kSortingSceneIndex);
    Frames(60);
    // Finishes the level by reporting targets straight to the controller, without moving a cube.
    // The loop relies on TargetDetected raising _targetDetected; with ten targets and none sorted
    // it makes ten calls.
    auto complete = [&] {
        GameController* gc = GameController::Instance.get();
        while (gc->_targetDetected < gc->_totalTargets) gc->TargetDetected();
        EXPECT_TRUE(gc->Confetti->isPlaying());
        EXPECT_EQ(gc->ProgressBarMask->fillAmount(), 1.0f);
        return gc;
    };
    GameController* first = complete();
    // No frame runs between the last target and this click, so the panel must accept clicks as
    // soon as the level is complete.
    ASSERT_TRUE(events()->ClickObject("ReplayButton").clicked);
    Frames(10);
    ASSERT_NE(GameController::Instance.get(), nullptr);
    // The old pointer serves only as an address to compare; its controller belonged to the
    // previous scene and must not be dereferenced.
    EXPECT_NE(GameController::Instance.get(), first) << "a fresh scene";
    EXPECT_EQ(GameController::Instance->_currentLevel, 0);
    // Checks for the key itself, since reading a missing integer could look the same as a stored
    // level 0.
    EXPECT_FALSE(Prefs::HasKey("level"));

    Frames(50);
    complete();
    ASSERT_TRUE(events()->ClickObject("NextLevelButton").clicked);
    Frames(10);
    EXPECT_EQ(GameController::Instance->_currentLevel, 1);
    EXPECT_EQ(Prefs::GetInt("level"), 1);
    EXPECT_EQ(GameController::Instance->_targetDetected, 0);
    EXPECT_EQ(ErrorLines(), 0) << log.All();
}

TEST_F(SceneTest, RunnerSceneSetsItselfUp) {
    world->LoadSceneNow(kRunnerSceneIndex);
    EXPECT_EQ(world->activeSceneName(), "Runner");
    Frames(30);
    EXPECT_EQ(ErrorLines(), 0) << log.All();

    auto gates = FindObjectsOfType<Gate>();
    ASSERT_EQ(gates.size(), 2u);
    std::vector<std::string> texts;
    for (Gate* g : gates) texts.push_back(g->_gateText->text());
    // The order in which gates are found is not fixed, so the texts are sorted; '+' comes before
    // '-' in ASCII, which puts "+5" first.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"+5", "-3"}));
    float a = gates[0]->transform()->position().x, b = gates[1]->transform()->position().x;
    EXPECT_FLOAT_EQ(std::fabs(a - b), 3.0f) << "side by side, in either order";

    int positive = 0, negative = 0;
    for (Collectable* c : FindObjectsOfType<Collectable>()) {
        EXPECT_FLOAT_EQ(c->powerModifier, c->isPositive ? 5.0f : -2.0f);
        (c->isPositive ? positive : negative) += 1;
        EXPECT_EQ(c->_fxObject.particleEffects.at(0)->desc.startColor,
                  c->isPositive ? c->_positiveFXColor : c->_negativeFXColor);
    }
    EXPECT_EQ(positive, 2);
    EXPECT_EQ(negative, 2);

    auto* enemy = FindObjectOfType<EnemyController>();
    ASSERT_NE(enemy, nullptr);
    EXPECT_TRUE(enemy->_animator->enabled());
    EXPECT_EQ(enemy->_rbs.size(), 6u);
    // While the animator drives the enemy, its six bodies must stay kinematic and without
    // collisions, or physics would compete with the animation.
    for (auto& rb : enemy->_rbs) {
        EXPECT_TRUE(rb->isKinematic());
        EXPECT_FALSE(rb->detectCollisions());
    }

    // The pointer is fetched before the touch and reused after it, so the barrier must be switched
    // off by the press, not destroyed.
    std::vector<GameObject*> barriers = Named("Barrier 1");
    ASSERT_EQ(barriers.size(), 1u);
    EXPECT_TRUE(barriers[0]->activeSelf());
    // The middle of the 540 by 960 screen.
    Input::QueueTouchDown(0, {270, 480});
    Frames(1);
    Input::QueueTouchUp(0, {270, 480});
    Frames(1);
    EXPECT_FALSE(barriers[0]->activeSelf());
}

// The sorting scene as the game binary runs it: the headless loop, an input script of
// finger strokes on the floor, the event stream.
class MinigameHooks : public GameHooks {
public:
    void Register(World& world, const AppOptions&) override { RegisterMinigameScenes(world); }
    // Gives -1 for a name that is neither scene.
    int SceneIndex(const std::string& name) override {
        return name == "sorting" ? kSortingSceneIndex : name == "runner" ? kRunnerSceneIndex : -1;
    }
    // The controller's fields appear only while an instance exists, so the runner test reads just
    // the scene name. "completed" needs the panel at full alpha: during a fade it is still false.
    nlohmann::json State() override {
        nlohmann::json s;
        s["scene"] = SceneManager::activeSceneName();
        if (GameController* gc = GameController::Instance.get()) {
            s["sorted"] = gc->_targetDetected;
            s["targets"] = gc->_totalTargets;
            s["level"] = gc->_currentLevel;
            s["completed"] = gc->LevelCompleted && gc->LevelCompleted->alpha() == 1.0f;
        }
        s["prefs"] = Prefs::AllValues();
        return s;
    }
    std::vector<std::string> ValidateContent() override { return {}; }
};

// The lines of a run's event stream, by kind.
struct RunEvents {
    std::vector<nlohmann::json> states, scenes, problems;  // problems: warning and error log lines
    int heavy = 0;
};

// Expects one JSON object per line; a blank or cut-off line makes parse throw and fails the test.
// A log line without a level counts as info and is not a problem.
RunEvents ReadEvents(const std::string& path) {
    RunEvents ev;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        nlohmann::json j = nlohmann::json::parse(line);
        if (j["type"] == "state") ev.states.push_back(j);
        if (j["type"] == "scene") ev.scenes.push_back(j);
        if (j["type"] == "haptic" && j["kind"] == "heavy") ++ev.heavy;
        if (j["type"] == "log" && j.value("level", "info") != "info") ev.problems.push_back(j);
    }
    return ev;
}

TEST(MinigamesHeadless, RunnerSceneRunsWithoutProblems) {
    TempDir dir;
    LogCapture log;
    AppOptions o;
    o.headless = true;
    o.scene = "runner";
    o.seed = 3;
    // Ends the run by time, as this test gives no input script.
    o.until = 2.0;
    o.prefsFile = dir.File("prefs.json");
    o.eventsFile = dir.File("events.jsonl");
    MinigameHooks hooks;
    ASSERT_EQ(RunApp(o, hooks), 0);
    // These tests have no fixture to clean up after them, so the application's process-wide state
    // is reset here.
    Application::Reset();
    RunEvents ev = ReadEvents(o.eventsFile);
    EXPECT_TRUE(ev.problems.empty()) << (ev.problems.empty() ? "" : ev.problems[0].dump());
    ASSERT_EQ(ev.scenes.size(), 1u);
    EXPECT_EQ(ev.scenes[0]["name"], "Runner");
    EXPECT_EQ(ev.scenes[0]["buildIndex"], kRunnerSceneIndex);
    ASSERT_EQ(ev.states.size(), 1u);
    EXPECT_EQ(ev.states[0]["scene"], "Runner");
}

TEST(MinigamesHeadless, ScriptSortsEveryCubeAndMovesOnToTheNextLevel) {
    TempDir dir;
    LogCapture log;
    AppOptions o;
    o.headless = true;
    o.scene = "sorting";
    o.seed = 11;
    o.prefsFile = dir.File("prefs.json");
    o.eventsFile = dir.File("events.jsonl");
    o.scriptFile = ROUNDUP_SOURCE_DIR "/tests/minigames/sorting_level.json";
    MinigameHooks hooks;
    ASSERT_EQ(RunApp(o, hooks), 0);
    Application::Reset();

    RunEvents ev = ReadEvents(o.eventsFile);
    // The names bind by position and must follow the order of RunEvents' members.
    auto& [states, scenes, problems, heavy] = ev;
    EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems[0].dump());
    // Guards the two indexed reads below: the first state is taken with the level finished, the
    // second after moving on.
    ASSERT_GE(states.size(), 2u);
    const nlohmann::json& sorted = states[0];
    EXPECT_EQ(sorted["scene"], "Sorting");
    EXPECT_EQ(sorted["targets"], 10);
    EXPECT_EQ(sorted["sorted"], 10);
    EXPECT_EQ(sorted["completed"], true);
    EXPECT_EQ(sorted["prefs"]["tut"], 1);
    EXPECT_EQ(heavy, 10) << "one heavy pulse per cube sorted";

    // Levels count from zero, so 1 is the second level; its sorted count starts again while the
    // stored progress carries over.
    const nlohmann::json& next = states[1];
    EXPECT_EQ(next["level"], 1);
    EXPECT_EQ(next["prefs"]["level"], 1);
    EXPECT_EQ(next["sorted"], 0);
    EXPECT_EQ(next["completed"], false);
    ASSERT_EQ(scenes.size(), 2u) << "loaded, then loaded again for the next level";
    EXPECT_EQ(scenes[1]["name"], "Sorting");
    EXPECT_EQ(scenes[1]["buildIndex"], kSortingSceneIndex);
}

}  // namespace
