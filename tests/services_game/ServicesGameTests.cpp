/*
 * Runs the quality controller, the remapping helper, the hand IK and the callback lists in
 * simulated time: each RunFrame call advances a World by a chosen step, so twenty-second intervals
 * need no waiting. The two fixtures build their objects in code, and the tests read back
 * components, the log and counters. The quality level and the refresh rate source are static
 * state, which the quality fixture resets before and after each test. The closing test puts
 * several unrelated observer lists through one add, remove and fire sequence.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Input.h"
#include "engine/core/GameObject.h"
#include "game/economy/CurrencyManager.h"
#include "game/game/GameReport.h"
#include "game/core/Game_Events.h"
#include "engine/services/Analytics.h"
#include "engine/services/Haptics.h"
#include "engine/services/Log.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/scene/Camera.h"
#include "engine/services/Application.h"
#include "game/services/CharacterIK.h"
#include "game/services/DynamicGraphicsQuality.h"
#include "tests/services/ServiceTestSupport.h"
#include "game/services/Utils.h"

using namespace Korvane;

namespace {

// ---------------------------------------------------------------- DynamicGraphicsQuality

struct QualityTest : ::testing::Test {
    World world;
    LogCapture log;
    Camera* camera = nullptr;
    int callbacks = 0;

    // A 60 Hz source is the default here, so tests that don't install another get a target of 60
    // whatever display the machine has.
    void SetUp() override {
        Application::Reset();
        DynamicGraphicsQuality::SetRefreshRateSource([] { return 60; });
        GameObject* camGo = GameObject::Create("Main Camera");
        camGo->tag = "MainCamera";
        camera = camGo->AddComponent<Camera>();
    }
    void TearDown() override {
        DynamicGraphicsQuality::SetRefreshRateSource(nullptr);
        Application::Reset();
    }
    // The start level is set first because the controller takes the level it finds as its default
    // and returns to it when destroyed. The camera and the counter are attached inside the build
    // bracket, before any frame runs, so the notification at the beginning is counted too.
    DynamicGraphicsQuality* Make(int startQuality, bool withCamera = true) {
        Application::SetQualityLevel(startQuality);
        world.BeginBuild();
        auto* q = GameObject::Create("Graphics Quality")->AddComponent<DynamicGraphicsQuality>();
        if (withCamera) q->_cameraDepth = camera;
        q->_qualityChangeCallback.Subscribe([this] { ++callbacks; });
        world.EndBuild();
        return q;
    }
    // Rounds up to whole frames: 20.05 s at 1/60 s makes 1203 of them. The 1e-9 keeps rounding in
    // the running sum from adding one frame too many.
    void Run(double seconds, float dt) {
        for (double t = 0; t < seconds - 1e-9; t += dt) world.RunFrame(dt);
    }
};

TEST(DynamicGraphicsQualityTarget, FollowsTheDisplayRefreshRate) {
    // The expected rates are the refresh rate divided by the number of whole targets that fit in
    // it, at least one: 144 / 60 gives 2, hence 72, and 75 / 30 gives 2, hence 37 after
    // truncation. Below the target the display's own rate is kept (30 stays 30), and zero or
    // negative rates fall back to the target.
    struct Case {
        int refresh, target, expected;
    } cases[] = {{120, 60, 60}, {90, 60, 90}, {144, 60, 72}, {30, 60, 30}, {60, 60, 60},
                 {0, 60, 60},   {-1, 60, 60}, {1, 60, 1},    {75, 30, 37}, {240, 60, 60}};
    for (const Case& c : cases)
        EXPECT_EQ(DynamicGraphicsQuality::CorrectedTargetFrameRate(c.refresh, c.target), c.expected)
            << c.refresh << " Hz, target " << c.target;
}

// Without a source of its own the controller takes the rate the platform read from the
// display; a rate learnt after the start (the web measures a second of frames) re-targets.
TEST_F(QualityTest, TheDisplaysRateReadByThePlatformSetsTheTargetEvenWhenItComesLate) {
    DynamicGraphicsQuality::SetRefreshRateSource(nullptr);
    Screen::SetRefreshRate(0);
    Make(1);
    world.RunFrame(1.0f / 60);
    EXPECT_EQ(Application::targetFrameRate(), 60) << "unknown: the authored target";
    Screen::SetRefreshRate(144);
    world.RunFrame(1.0f / 60);
    EXPECT_EQ(Application::targetFrameRate(), 72);
    Screen::SetRefreshRate(90);
    world.RunFrame(1.0f / 60);
    EXPECT_EQ(Application::targetFrameRate(), 90);
    Screen::SetRefreshRate(0);
}

TEST_F(QualityTest, BeginningPinsThePacingThenClimbsOneLevelPerIntervalToTheMaximum) {
    Application::SetVSyncCount(1);
    DynamicGraphicsQuality::SetRefreshRateSource([] { return 120; });
    auto* q = Make(1);
    world.RunFrame(1.0f / 60);
    EXPECT_EQ(Application::targetFrameRate(), 60);
    EXPECT_EQ(Application::vSyncCount(), 0);
    EXPECT_EQ(q->_defaultQuality, 1);
    EXPECT_FALSE(q->IsRunning);
    EXPECT_EQ(callbacks, 1) << "the beginning applies the side effects once";
    EXPECT_FALSE(camera->depthTextureMode);
    // Measuring begins only a few frames after the start: IsRunning is still false after the first
    // frame and true by the fourth.
    world.RunFrame(1.0f / 60);
    world.RunFrame(1.0f / 60);
    world.RunFrame(1.0f / 60);
    EXPECT_TRUE(q->IsRunning);

    // The extra 0.05 s puts the run just past the first decision, and each further 20 s then takes
    // in one more. Notifications go 1, 2, 3, 4: one for the beginning and one per decision.
    Run(20.05, 1.0f / 60);
    EXPECT_EQ(Application::qualityLevel(), 2);
    EXPECT_TRUE(camera->depthTextureMode) << "level 2 renders the depth texture";
    EXPECT_TRUE(camera->enabled());
    Run(20, 1.0f / 60);
    EXPECT_EQ(Application::qualityLevel(), 3);
    EXPECT_EQ(log.Count({"Increase quality level"}), 2);
    EXPECT_EQ(callbacks, 3);
    // At the maximum a decision logs nothing, yet still applies and notifies.
    Run(20, 1.0f / 60);
    EXPECT_EQ(Application::qualityLevel(), 3);
    EXPECT_EQ(log.Count({"Increase quality level"}), 2);
    EXPECT_EQ(callbacks, 4);
}

TEST_F(QualityTest, DecisionsFollowTheAverageAgainstTheLine) {
    // The line lies 10 below the target: 50 frames a second at 60 Hz, 20 at 30 Hz. The callback
    // counts include the one from the beginning, so at the minimum the 2 means that a decision
    // notified though the level stayed, while an average exactly on the line adds none.
    struct Case {
        const char* what;
        int refresh;
        float dt;
        int start, expected;
        int increases, decreases, callbacks;
    } cases[] = {
        {"exactly on the line changes nothing", 60, 1.0f / 50, 2, 2, 0, 0, 1},
        {"below the line steps down", 60, 1.0f / 30, 3, 2, 0, 1, 2},
        {"at the minimum nothing is lowered", 60, 1.0f / 30, 1, 1, 0, 0, 2},
        {"a 30 Hz display has a line of 20", 30, 1.0f / 25, 1, 2, 1, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        callbacks = 0;
        log.lines.clear();
        // The rate is captured by value because the last source stays installed until TearDown,
        // when the case table is already gone.
        DynamicGraphicsQuality::SetRefreshRateSource([r = c.refresh] { return r; });
        auto* q = Make(c.start);
        // Six frames beyond the interval cover the start-up frames before measuring begins, yet
        // stop well short of a second decision.
        Run(20.0 + 6 * c.dt, c.dt);
        EXPECT_EQ(Application::qualityLevel(), c.expected);
        EXPECT_EQ(log.Count({"Increase quality level"}), c.increases);
        EXPECT_EQ(log.Count({"Decrease quality level"}), c.decreases);
        EXPECT_EQ(callbacks, c.callbacks);
        Destroy(q->gameObject());
        world.RunFrame(c.dt);
        EXPECT_EQ(Application::qualityLevel(), c.start) << "destruction restores the start level";
    }
}

TEST_F(QualityTest, DecisionWithoutSamplesOnlyResetsAndTheSampleGoesOn) {
    auto* q = Make(1);
    q->_frameRateCountDuration = 30;  // longer than the 20 s interval
    Run(20.5, 1.0f / 60);
    EXPECT_EQ(Application::qualityLevel(), 1);
    EXPECT_EQ(callbacks, 1) << "no decision, no notification";
    // At 60 frames a second some 1200 frames have passed; had the decision at 20 s cleared the
    // sample, only about half a second's worth would be left.
    EXPECT_GT(q->_frames, 1000) << "the running sample is kept";
    // The 30 s sample lands before the next decision at 40 s, which then steps up.
    Run(20, 1.0f / 60);
    EXPECT_EQ(Application::qualityLevel(), 2);
    EXPECT_EQ(callbacks, 2);
}

TEST_F(QualityTest, DepthTextureFollowsTheLevelFromTheBeginning) {
    auto* q = Make(3);
    world.RunFrame(1.0f / 60);
    EXPECT_TRUE(camera->depthTextureMode);
    // A camera switched off is not switched on by the re-enable.
    camera->SetEnabled(false);
    q->UpdateQualityLevel(false);
    EXPECT_EQ(Application::qualityLevel(), 2);
    EXPECT_TRUE(camera->depthTextureMode);
    EXPECT_FALSE(camera->enabled());
    q->UpdateQualityLevel(false);
    EXPECT_EQ(Application::qualityLevel(), 1);
    EXPECT_FALSE(camera->depthTextureMode);
}

TEST_F(QualityTest, WithoutInitImmediatelyItNeverDecidesButStillRestores) {
    Application::SetQualityLevel(2);
    world.BeginBuild();
    auto* q = GameObject::Create("Graphics Quality")->AddComponent<DynamicGraphicsQuality>();
    q->_initImmediately = false;
    world.EndBuild();
    // Longer than one interval: at 60 frames a second a running controller would have raised level
    // 2 to 3 by now.
    Run(25, 1.0f / 60);
    EXPECT_FALSE(q->IsRunning);
    EXPECT_EQ(Application::qualityLevel(), 2);
    Application::SetQualityLevel(0);  // changed by someone else meanwhile
    Destroy(q->gameObject());
    world.RunFrame(1.0f / 60);
    EXPECT_EQ(Application::qualityLevel(), 2);

    // One destroyed before its first frame never read a level, so it restores none.
    Application::SetQualityLevel(3);
    auto* early = GameObject::Create("Early")->AddComponent<DynamicGraphicsQuality>();
    Destroy(early->gameObject());
    world.RunFrame(1.0f / 60);
    EXPECT_EQ(Application::qualityLevel(), 3);
}

// ---------------------------------------------------------------- Utils

TEST(UtilsReMap, MapsLinearlyWithoutClamping) {
    // The value's share of the input range is applied to the output range: 4.5 lies 3.5 / 7 = 0.5
    // of the way from 1 to 8, giving 0.4 + 0.5 * 0.6 = 0.7. Outside the range the line simply
    // continues, so 15 gives 0.4 + 2 * 0.6 = 1.6. Either range may run backwards.
    struct Case {
        float value, inFrom, inTo, outFrom, outTo, expected;
    } cases[] = {
        {4.5f, 1, 8, 0.4f, 1, 0.7f}, {1, 1, 8, 0.4f, 1, 0.4f},        {8, 1, 8, 0.4f, 1, 1.0f},
        {0, 1, 8, 0.4f, 1, 0.3142857f}, {15, 1, 8, 0.4f, 1, 1.6f},    {5, 10, 0, 0, 1, 0.5f},
        {2, 0, 4, 10, -10, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Utils::ReMap(c.value, c.inFrom, c.inTo, c.outFrom, c.outTo), c.expected, 1e-6f)
            << c.value << " from " << c.inFrom << ".." << c.inTo;
    // An input range of zero width gives no finite result, so callers need inFrom and inTo to
    // differ.
    EXPECT_FALSE(std::isfinite(Utils::ReMap(2, 3, 3, 0, 1)));
}

// ---------------------------------------------------------------- CharacterIK

struct IkTest : ::testing::Test {
    World world;
    Animator* animator = nullptr;
    CharacterIK* ik = nullptr;
    Transform* leftTarget = nullptr;
    Transform* rightTarget = nullptr;

    void SetUp() override {
        auto controller = std::make_shared<AnimatorController>();
        AnimatorLayerDesc layer;
        layer.states.push_back({"Idle", 1.0f, true, 1.0f, {}});
        controller->layers.push_back(layer);
        controller->parameters.push_back({CharacterIK::KEY_IK_WEIGHT_HANDS});
        GameObject* body = GameObject::Create("Character");
        // Two arms of 0.3 m bones, hanging out sideways from the shoulders.
        HumanRig rig;
        // Each bone's position is relative to its parent, so with side -1 or 1 a hand rests 0.2 +
        // 0.3 + 0.3 = 0.8 m out at a height of 1.4 m. Either arm reaches 0.6 m from its shoulder.
        auto arm = [&](float side, Ref<Transform>& upper, Ref<Transform>& lower, Ref<Transform>& hand) {
            GameObject* u = GameObject::Create("Upper Arm", body->transform());
            u->transform()->SetLocalPosition({0.2f * side, 1.4f, 0});
            GameObject* l = GameObject::Create("Lower Arm", u->transform());
            l->transform()->SetLocalPosition({0.3f * side, 0, 0});
            GameObject* h = GameObject::Create("Hand", l->transform());
            h->transform()->SetLocalPosition({0.3f * side, 0, 0});
            upper = u->transform();
            lower = l->transform();
            hand = h->transform();
        };
        arm(-1, rig.leftUpperArm, rig.leftLowerArm, rig.leftHand);
        arm(1, rig.rightUpperArm, rig.rightLowerArm, rig.rightHand);
        animator = body->AddComponent<Animator>();
        animator->SetRig(rig);
        animator->SetController(controller);
        ik = body->AddComponent<CharacterIK>();
        ik->_animator = animator;
        GameObject* l = GameObject::Create("Left Target");
        // Both targets are within reach, about 0.46 m and 0.49 m from their shoulders, so the
        // hands can really arrive.
        l->transform()->SetPosition({-0.45f, 1.25f, 0.35f});
        l->transform()->SetEulerAngles({0, 30, 0});
        leftTarget = l->transform();
        rightTarget = GameObject::Create("Right Target")->transform();
        rightTarget->SetPosition({0.4f, 1.2f, 0.4f});
    }
    float Weight() const { return animator->GetFloat(CharacterIK::KEY_IK_WEIGHT_HANDS); }
    float LeftHandGap() const {
        return Vec3::Distance(animator->GetBoneTransform(HumanBodyBones::LeftHand)->position(), leftTarget->position());
    }
    // Frames until the weight passes `line` (upwards or downwards), recording every value.
    int FramesUntil(float line, bool rising, std::vector<float>& trace) {
        // The cap of 2000 frames, about 33 s, turns a weight that never arrives into -1, which the
        // callers assert against, instead of an endless loop.
        for (int i = 1; i <= 2000; ++i) {
            world.RunFrame(1.0f / 60);
            trace.push_back(Weight());
            if (rising ? Weight() >= line : Weight() <= line) return i;
        }
        return -1;
    }
};

TEST_F(IkTest, HandsReachOutSmoothlyAndLetGoFaster) {
    ik->leftHandTarget = leftTarget;
    ik->rightHandTarget = rightTarget;
    // One frame before ikActive is set gives the resting gap, about 0.52 m, against which the
    // later distances are judged.
    world.RunFrame(1.0f / 60);
    const float startGap = LeftHandGap();
    EXPECT_GT(startGap, 0.3f);
    ik->ikActive = true;
    std::vector<float> up;
    int rise = FramesUntil(0.9f, true, up);
    ASSERT_GT(rise, 0);
    EXPECT_GT(rise, 20) << "a blend, not a jump";
    EXPECT_LT(up.front(), 0.1f);
    for (size_t i = 1; i < up.size(); ++i) EXPECT_GE(up[i], up[i - 1]);
    EXPECT_LE(up.back(), 1.0f);

    EXPECT_NEAR(animator->GetIKPositionWeight(AvatarIKGoal::LeftHand), Weight(), 1e-6f);
    EXPECT_NEAR(animator->GetIKRotationWeight(AvatarIKGoal::RightHand), Weight(), 1e-6f);
    EXPECT_NEAR(glm::length(animator->GetIKPosition(AvatarIKGoal::LeftHand) - leftTarget->position()), 0, 1e-5f);
    EXPECT_NEAR(glm::length(animator->GetIKPosition(AvatarIKGoal::RightHand) - rightTarget->position()), 0, 1e-5f);
    EXPECT_NEAR(Quat::Angle(animator->GetIKRotation(AvatarIKGoal::LeftHand), leftTarget->rotation()), 0, 1e-3f);
    // The hands themselves have nearly reached their targets.
    Transform* rightHand = animator->GetBoneTransform(HumanBodyBones::RightHand);
    // At a weight of about 0.9 roughly a tenth of the gap remains, which the bound of 0.15 allows
    // for.
    EXPECT_LT(LeftHandGap(), 0.15f * startGap);
    EXPECT_LT(Vec3::Distance(rightHand->position(), rightTarget->position()), 0.15f * startGap);

    ik->ikActive = false;
    std::vector<float> down;
    int fall = FramesUntil(0.1f, false, down);
    ASSERT_GT(fall, 0);
    EXPECT_LT(fall, rise) << "letting go is quicker than reaching out";
    EXPECT_GT(fall, 5);
    for (size_t i = 1; i < down.size(); ++i) EXPECT_LE(down[i], down[i - 1]);
    EXPECT_GT(LeftHandGap(), 0.8f * startGap) << "back with the animation";
}

TEST_F(IkTest, WithoutTargetsTheWeightStillMovesButNoGoalIsSet) {
    ik->ikActive = true;
    for (int i = 0; i < 60; ++i) world.RunFrame(1.0f / 60);
    EXPECT_GT(Weight(), 0.05f);
    EXPECT_EQ(animator->GetIKPositionWeight(AvatarIKGoal::LeftHand), 0.0f);
    EXPECT_EQ(animator->GetIKPositionWeight(AvatarIKGoal::RightHand), 0.0f);

    // Without an animator it does nothing at all.
    float before = Weight();
    // ikActive stays on, so only the lost animator can hold the weight still. The parameter should
    // not be written any more, hence the exact comparison.
    ik->_animator = nullptr;
    for (int i = 0; i < 30; ++i) world.RunFrame(1.0f / 60);
    EXPECT_EQ(Weight(), before);
}

}  // namespace

// Every callback list of the services and the game: an observer removed by another
// during a call is not called in that call (it may be freed already), and a later
// call reaches only those still there.
TEST(CallbackLists, NeverCallAnObserverRemovedDuringACall) {
    // Wraps lists whose observers take different arguments behind one shape: add hooks up a plain
    // function and returns its id, remove takes that id, and fire makes the list notify.
    struct List {
        const char* name;
        std::function<int(std::function<void()>)> add;
        std::function<void(int)> remove;
        std::function<void()> fire;
    };
    const List lists[] = {
        {"log", [](auto f) { return Log::AddSink([f](LogLevel, const std::string&) { f(); }); },
         [](int id) { Log::RemoveSink(id); }, [] { Log::Info("callback list test"); }},
        {"analytics", [](auto f) { return Analytics::AddSink([f](const std::string&, int) { f(); }); },
         [](int id) { Analytics::RemoveSink(id); }, [] { Analytics::LevelStarted(1); }},
        {"haptics", [](auto f) { return Haptics::AddSink([f](HapticKind) { f(); }); },
         [](int id) { Haptics::RemoveSink(id); }, [] { Haptics::Light(); }},
        {"game events", [](auto f) { return Game_Events::AddRaiseObserver([f](const GameEventRaise&) { f(); }); },
         [](int id) { Game_Events::RemoveRaiseObserver(id); }, [] { Game_Events::onRopeDrawnEvent.Invoke(); }},
        {"end screens", [](auto f) { return GameReport::AddScreenObserver([f](const EndScreenShown&) { f(); }); },
         [](int id) { GameReport::RemoveScreenObserver(id); },
         [] { GameReport::NotifyScreenShown({"win", 1, 0}); }},
        {"coin balance",
         [](auto f) { return CurrencyManager::AddBalanceObserver([f](int64_t, int64_t, int64_t) { f(); }); },
         [](int id) { CurrencyManager::RemoveBalanceObserver(id); }, [] {
             GameObject* go = GameObject::Create("Coins");
             go->AddComponent<CurrencyManager>()->UpdateCurrency(5, false, false);
         }},
    };
    LogCapture quiet;
    for (const List& l : lists) {
        SCOPED_TRACE(l.name);
        World world;
        auto victim = std::make_unique<int>(0);  // what the removed observer would touch
        // The observers capture these locals by reference, so the first one sees the id that is
        // assigned only after it was registered.
        int victimId = 0, firstCalls = 0;
        int first = l.add([&] {
            ++firstCalls;
            if (victim) {
                l.remove(victimId);
                victim.reset();
            }
        });
        // Registered second, so its turn would come after the removal; being called then would
        // dereference a null pointer.
        victimId = l.add([&] { ++*victim; });
        l.fire();
        EXPECT_GE(firstCalls, 1);
        EXPECT_EQ(victim, nullptr);
        l.fire();  // only the first is left
        // The lists outlive this pass while the captured locals don't, so the remaining observer
        // must go before they do.
        l.remove(first);
    }
}
