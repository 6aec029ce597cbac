/*
 * Checks the engine core and some of its services through what a caller can observe: callback
 * order, deferred destruction, scene loads, routines, events, maths conventions, pooling,
 * command-line parsing, haptics and error reports. Tests that create objects keep a World in scope
 * and drive it by hand with RunFrame, since much of the behaviour is defined by what happens
 * within one frame and what waits for the next. Recorder components write their callbacks to one
 * shared log, which the tests clear between steps to look at each step alone. Log sinks, the
 * haptic backend and the assert handler live outside the World, so tests that install them also
 * take them out again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

namespace {
// Shared by all recorders. Tests mostly compare the whole list, so an extra callback fails them
// just as a missing or misplaced one does.
std::vector<std::string> gLog;

// Records its callbacks, to check their order.
class Recorder : public Component {
public:
    std::string id;
    explicit Recorder(std::string i = "r") : id(std::move(i)) {}
    void Awake() override { gLog.push_back(id + ".Awake"); }
    void OnEnable() override { gLog.push_back(id + ".OnEnable"); }
    void Start() override { gLog.push_back(id + ".Start"); }
    void Update() override { gLog.push_back(id + ".Update"); }
    void OnDisable() override { gLog.push_back(id + ".OnDisable"); }
    void OnDestroy() override { gLog.push_back(id + ".OnDestroy"); }
};

// Creates one object from inside an Update, in its first frame. The done flag stops a second
// object in the next frame, whose Awake would otherwise show up in the log under test.
class Spawner : public Component {
public:
    bool done = false;
    void Update() override {
        if (done) return;
        done = true;
        GameObject::Create("late")->AddComponent<Recorder>("late");
    }
};

constexpr float kDt = 1.0f / 60.0f;

// The log is cleared before a test and not after it, which also drops what was written while the
// previous test's World was torn down.
struct CoreTest : ::testing::Test {
    World world;
    void SetUp() override { gLog.clear(); }
};
}  // namespace

// The order is depth first: the root's Awake and OnEnable both run before the child's Awake. Start
// then runs for the whole tree before the first Update, so an Update may rely on the other
// components having started.
TEST_F(CoreTest, LifecycleOrderForATemplateTree) {
    Template t;
    t.build = [](Transform* parent) {
        GameObject* root = GameObject::Create("root", parent);
        root->AddComponent<Recorder>("a");
        GameObject* child = GameObject::Create("child", root->transform());
        child->AddComponent<Recorder>("b");
        // Built before any Awake: nothing may run yet.
        EXPECT_TRUE(gLog.empty());
        return root;
    };
    // Awake and OnEnable run inside this call, once the build function has returned the finished
    // tree. Start waits for the next frame.
    Instantiate(t);
    EXPECT_EQ(gLog, (std::vector<std::string>{"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable"}));
    gLog.clear();
    world.RunFrame(kDt);
    EXPECT_EQ(gLog, (std::vector<std::string>{"a.Start", "b.Start", "a.Update", "b.Update"}));
    gLog.clear();
    world.RunFrame(kDt);
    EXPECT_EQ(gLog, (std::vector<std::string>{"a.Update", "b.Update"}));
}

// An active object gets Awake and OnEnable at once, even in the middle of a frame. Start and the
// first Update both wait for the next frame, so it never updates without having started.
TEST_F(CoreTest, ObjectMadeMidFrameStartsBeforeItsFirstUpdateNextFrame) {
    GameObject::Create("s")->AddComponent<Spawner>();
    world.RunFrame(kDt);
    EXPECT_EQ(gLog, (std::vector<std::string>{"late.Awake", "late.OnEnable"}));
    gLog.clear();
    world.RunFrame(kDt);
    EXPECT_EQ(gLog, (std::vector<std::string>{"late.Start", "late.Update"}));
}

TEST_F(CoreTest, DestroyIsDeferredAndRefTurnsNull) {
    GameObject* go = GameObject::Create("x");
    auto* r = go->AddComponent<Recorder>("x");
    Ref<Recorder> ref(r);
    Ref<GameObject> goRef(go);
    world.RunFrame(kDt);
    // Drops the Awake, OnEnable, Start and Update of the first frame, leaving just what
    // destruction causes.
    gLog.clear();
    Destroy(go);
    EXPECT_TRUE(ref);  // still alive until the end of the frame
    EXPECT_TRUE(gLog.empty());
    world.RunFrame(kDt);
    // Marked objects are skipped by Update; their callbacks run at the frame's end.
    EXPECT_EQ(gLog, (std::vector<std::string>{"x.OnDisable", "x.OnDestroy"}));
    // A Ref notices that its target is gone and tests false. The raw pointers go and r dangle from
    // here on and must not be used.
    EXPECT_FALSE(ref);
    EXPECT_FALSE(goRef);
    EXPECT_EQ(FindObjectOfType<Recorder>(), nullptr);
}

// An inactive parent switches off its whole subtree, so the new component's Awake is held back
// until the parent is active again. Awake runs once; switching off later gives OnDisable alone.
TEST_F(CoreTest, DeactivationRunsOnDisableAndActivationAwakesLateComponents) {
    GameObject* parent = GameObject::Create("p");
    GameObject* child = GameObject::Create("c", parent->transform());
    parent->SetActive(false);
    child->AddComponent<Recorder>("c");
    EXPECT_TRUE(gLog.empty());  // inactive: no Awake yet
    parent->SetActive(true);
    EXPECT_EQ(gLog, (std::vector<std::string>{"c.Awake", "c.OnEnable"}));
    gLog.clear();
    parent->SetActive(false);
    EXPECT_EQ(gLog, (std::vector<std::string>{"c.OnDisable"}));
    // The child's own flag was not touched, so activeSelf stays true while the state worked out
    // through the parents is false.
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_TRUE(child->activeSelf());
}

TEST_F(CoreTest, SceneReloadDestroysSceneObjectsButKeepsPersistentOnes) {
    // Numbers the builds, so that the log tells the first scene's recorder (s1) from the one built
    // by the reload (s2).
    int builds = 0;
    world.RegisterScene(0, {"gameplay", [&] {
                                ++builds;
                                GameObject::Create("scene")->AddComponent<Recorder>("s" + std::to_string(builds));
                            }});
    world.LoadSceneNow(0);
    GameObject* keeper = GameObject::Create("keeper");
    keeper->AddComponent<Recorder>("k");
    // Marks the object to outlive a scene load. Its missing OnDestroy is checked below along with
    // the Ref.
    DontDestroyOnLoad(keeper);
    Ref<GameObject> keep(keeper);
    gLog.clear();
    // Unlike LoadSceneNow above, this request is given a frame to take effect before the results
    // are read.
    world.LoadScene(0);
    world.RunFrame(kDt);
    EXPECT_TRUE(keep);
    // Looks for single entries and not for a whole list, so the order between tearing down the old
    // scene and building the new one is left open.
    EXPECT_NE(std::find(gLog.begin(), gLog.end(), "s1.OnDestroy"), gLog.end());
    EXPECT_EQ(std::find(gLog.begin(), gLog.end(), "k.OnDestroy"), gLog.end());
    EXPECT_NE(std::find(gLog.begin(), gLog.end(), "s2.Awake"), gLog.end());
    EXPECT_EQ(builds, 2);
}

TEST_F(CoreTest, AsyncSceneLoadWaitsAtNinetyPercentUntilActivationIsAllowed) {
    world.RegisterScene(1, {"other", [] { GameObject::Create("other"); }});
    auto op = world.LoadSceneAsync(1);
    // Set before the first frame, so the load can't activate before the test has looked at it.
    op->allowSceneActivation = false;
    for (int i = 0; i < 10; ++i) world.RunFrame(kDt);
    // Progress stops at 0.9 while activation is held back. Code that waits for 1.0 or isDone
    // before allowing activation would wait forever.
    EXPECT_FLOAT_EQ(op->progress, 0.9f);
    EXPECT_FALSE(op->isDone);
    EXPECT_EQ(GameObject::Find("other"), nullptr);
    op->allowSceneActivation = true;
    world.RunFrame(kDt);
    EXPECT_TRUE(op->isDone);
    EXPECT_NE(GameObject::Find("other"), nullptr);
}

namespace {
// Both timed routines note the unscaled clock when they resume, so their results can be compared
// directly. A value of -1 means the routine never got past its wait.
class Waiter : public Component {
public:
    double scaledAt = -1, realAt = -1;
    int frames = 0;
    Routine Scaled() {
        co_await Wait(1.0f);
        scaledAt = Time::unscaledTime();
    }
    Routine Real() {
        co_await WaitRealtime(1.0f);
        realAt = Time::unscaledTime();
    }
    // Awaiting Inner holds Chain until Inner has finished. Each adds one, so frames reaches 2
    // shows that both ran to their end.
    Routine Chain() {
        co_await Inner();
        ++frames;
    }
    Routine Inner() {
        co_await NextFrame();
        ++frames;
    }
};
}  // namespace

// With time at 0.3 of its speed, one scaled second takes 1 / 0.3 = 3.33 s of real time while the
// realtime wait still takes 1 s. The 300 frames cover 5 s, enough for both, and two frames of
// slack allow for resuming on frame boundaries.
TEST_F(CoreTest, RoutinesUnderTimeScaleScaledVersusRealtimeWaits) {
    auto* w = GameObject::Create("w")->AddComponent<Waiter>();
    Time::SetTimeScale(0.3f);
    w->StartRoutine(w->Scaled());
    w->StartRoutine(w->Real());
    for (int i = 0; i < 60 * 5; ++i) world.RunFrame(kDt);
    EXPECT_NEAR(w->realAt, 1.0, 2 * kDt);
    EXPECT_NEAR(w->scaledAt, 1.0 / 0.3, 2 * kDt);
}

TEST_F(CoreTest, RoutineStopsWithItsObjectAndNestedRoutinesRunToCompletion) {
    GameObject* go = GameObject::Create("w");
    auto* w = go->AddComponent<Waiter>();
    w->StartRoutine(w->Chain());
    world.RunFrame(kDt);
    world.RunFrame(kDt);
    EXPECT_EQ(w->frames, 2);

    w->StartRoutine(w->Scaled());
    // The waiting routine is dropped, not paused: switching the object on again doesn't bring it
    // back, so scaledAt keeps its -1.
    go->SetActive(false);  // deactivation stops routines
    go->SetActive(true);
    for (int i = 0; i < 120; ++i) world.RunFrame(kDt);
    EXPECT_LT(w->scaledAt, 0);

    // Leaves a routine waiting while its owner is destroyed. The scheduler has to let go of it,
    // which the final count of 0 shows.
    w->StartRoutine(w->Scaled());
    Destroy(go);
    for (int i = 0; i < 120; ++i) world.RunFrame(kDt);  // must not touch freed memory
    EXPECT_EQ(world.routines().count(), 0u);
}

namespace {
// Other adds 100 times the value, so a call that should not happen stands out in the total: 101
// instead of 1.
struct Listener {
    int hits = 0;
    Event<int>* ev = nullptr;
    void OnHit(int v) { hits += v; }
    void Other(int v) { hits += 100 * v; }
    // Changes the subscriber list while the event is going through it. The hit is counted after
    // unsubscribing, so the call under way still completes.
    void UnsubscribeSelf(int) {
        ev->Unsubscribe(this, &Listener::UnsubscribeSelf);
        ++hits;
    }
};
}  // namespace

// A subscription is identified by object and method together: removing Other from a must leave a's
// OnHit and b's OnHit in place.
TEST(Events, MatchByObjectAndMethodAndAllowUnsubscribingDuringARaise) {
    Event<int> ev;
    Listener a, b;
    a.ev = b.ev = &ev;
    ev.Subscribe(&a, &Listener::OnHit);
    ev.Subscribe(&a, &Listener::Other);
    ev.Subscribe(&b, &Listener::OnHit);
    ev.Unsubscribe(&a, &Listener::Other);  // removes only that pair
    ev.Invoke(1);
    EXPECT_EQ(a.hits, 1);
    EXPECT_EQ(b.hits, 1);

    Event<int> ev2;
    Listener c, d;
    c.ev = d.ev = &ev2;
    // This one has to come before d. Removing it during the raise could shift d into its place and
    // make the loop skip d.
    ev2.Subscribe(&c, &Listener::UnsubscribeSelf);
    ev2.Subscribe(&d, &Listener::OnHit);
    ev2.Invoke(1);
    ev2.Invoke(1);
    EXPECT_EQ(c.hits, 1);  // gone after its first call
    EXPECT_EQ(d.hits, 2);  // later subscribers still reached
}

// Fixes the handedness: a yaw of 90 degrees turns forward, +z, to +x. Angles read back lie from 0
// up to but not including 360, so -90 comes back as 270 and 370 as 10.
TEST(MathConventions, YawTurnsForwardTowardsPlusXAndEulerReadsBackInRange) {
    Vector3 f = Quat::Euler(0, 90, 0) * Vector3(0, 0, 1);
    EXPECT_NEAR(f.x, 1, 1e-5);
    EXPECT_NEAR(f.z, 0, 1e-5);
    struct Case {
        Vector3 in, out;
    };
    for (const Case& c : {Case{{10, 20, 30}, {10, 20, 30}}, Case{{0, -90, 0}, {0, 270, 0}},
                          Case{{-10, 370, 0}, {350, 10, 0}}, Case{{0, 0, -45}, {0, 0, 315}}}) {
        Vector3 e = Quat::ToEuler(Quat::Euler(c.in));
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(e[i], 0.0f);
            EXPECT_LT(e[i], 360.0f);
            // Compares around the circle, so 359.9999 still counts as 0.
            EXPECT_NEAR(Mathf::DeltaAngle(e[i], c.out[i]), 0, 1e-3) << i;
        }
    }
    // Roll first, then pitch, then yaw: (90, 90, 0) maps +y to the pitched-then-yawed axis.
    Vector3 upAfter = Quat::Euler(90, 90, 0) * Vector3(0, 1, 0);
    // The pitch of 90 takes +y to +z, and the yaw of 90 then takes +z to +x. With the yaw first,
    // +y would stay where it is and end on +z.
    EXPECT_NEAR(upAfter.x, 1, 1e-5);
}

// Direction and length are blended separately. Half-way between lengths 1 and 3 is 2, and the
// direction lies 45 degrees from both ends; a plain lerp would give (0.5, 0, 1.5), which is
// neither.
TEST(MathConventions, SlerpTurnsDirectionAndLerpsLength) {
    Vector3 v = Vec3::Slerp({1, 0, 0}, {0, 0, 3}, 0.5f);
    EXPECT_NEAR(glm::length(v), 2.0f, 1e-5);
    EXPECT_NEAR(Vec3::Angle(v, {1, 0, 0}), 45.0f, 1e-3);
    EXPECT_NEAR(Vec3::Angle(v, {0, 0, 1}), 45.0f, 1e-3);
    // Opposite vectors have no single plane to turn in. The result must still have length 1 and
    // stand at a right angle to the input, but which right angle is left open.
    Vector3 opp = Vec3::Slerp({1, 0, 0}, {-1, 0, 0}, 0.5f);
    EXPECT_NEAR(glm::length(opp), 1.0f, 1e-5);
    EXPECT_NEAR(glm::dot(opp, Vector3(1, 0, 0)), 0.0f, 1e-5);
}

TEST(RandomRanges, IntegersExcludeTheUpperEndFloatsIncludeBoth) {
    // A fixed seed makes the 10000 draws the same on each run, so a failure can be repeated.
    Random::InitState(42);
    bool sawLow = false;
    for (int i = 0; i < 10000; ++i) {
        int v = Random::Range(3, 6);
        ASSERT_GE(v, 3);
        ASSERT_LT(v, 6);
        sawLow |= v == 3;
        float f = Random::Range(-1.0f, 1.0f);
        ASSERT_GE(f, -1.0f);
        ASSERT_LE(f, 1.0f);
    }
    EXPECT_TRUE(sawLow);
    // The range is empty, as the upper end is excluded, and the call then returns the lower end.
    EXPECT_EQ(Random::Range(5, 5), 5);
    Random::InitState(7);
    int a = Random::Range(0, 1000);
    // Seeding again with the same value restarts the sequence, so the first draw has to repeat.
    Random::InitState(7);
    EXPECT_EQ(Random::Range(0, 1000), a);
}

// The second argument of SetParent decides what survives. With true the world position stays at
// (0, 0, 5) and the local one is worked out anew; with false the local numbers stay and the object
// moves with its parent.
TEST(TransformHierarchy, SetParentKeepsOrResetsTheWorldPosition) {
    World world;
    GameObject* p = GameObject::Create("p");
    p->transform()->SetPosition({1, 0, 0});
    p->transform()->SetEulerAngles({0, 90, 0});
    GameObject* c = GameObject::Create("c");
    c->transform()->SetPosition({0, 0, 5});
    c->transform()->SetParent(p->transform(), true);
    EXPECT_NEAR(glm::length(c->transform()->position() - Vector3(0, 0, 5)), 0, 1e-5);
    GameObject* d = GameObject::Create("d");
    d->transform()->SetLocalPosition({0, 0, 1});
    // The parent's yaw turns (0, 0, 1) into (1, 0, 0), and its position (1, 0, 0) is added: (2, 0,
    // 0).
    d->transform()->SetParent(p->transform(), false);
    // Local (0,0,1) under a yaw of 90 lies along +x from the parent.
    EXPECT_NEAR(glm::length(d->transform()->position() - Vector3(2, 0, 0)), 0, 1e-5);
}

#include "engine/core/Pool.h"

TEST(ObjectPool, ReusesDespawnedInstancesAndForgetsDestroyedOnes) {
    World world;
    // The pool is reached through static calls, so instances left by an earlier test are dropped
    // before the builds are counted.
    Pool::Clear();
    int built = 0;
    Template t;
    // The path is the name under which the pool files idle instances; idleCount below asks for the
    // same one.
    t.path = "Coin";
    t.build = [&](Transform* parent) {
        ++built;
        return GameObject::Create("coin", parent);
    };
    GameObject* a = Pool::Spawn(t, {1, 2, 3}, Quat::Identity());
    Pool::Despawn(a);
    EXPECT_FALSE(a->activeSelf());
    GameObject* b = Pool::Spawn(t, {4, 5, 6}, Quat::Identity());
    // The same object comes back, switched on and moved to the new position, without another call
    // to build.
    EXPECT_EQ(a, b);
    EXPECT_TRUE(b->activeSelf());
    EXPECT_EQ(b->transform()->position(), Vector3(4, 5, 6));
    EXPECT_EQ(built, 1);
    Pool::Despawn(b);
    Destroy(b);  // e.g. a scene reload
    world.RunFrame(1.0f / 60);
    // An idle instance that was destroyed must leave the pool, or the next Spawn would hand out a
    // dead pointer. That Spawn builds a second one instead.
    EXPECT_EQ(Pool::idleCount("Coin"), 0u);
    Pool::Spawn(t, {}, Quat::Identity());
    EXPECT_EQ(built, 2);
}

#include "engine/app/CommandLine.h"

TEST(CommandLine, ParsesTheContractAndRejectsBadValues) {
    // Gives one option of most kinds at once. A repeated --screenshot adds to the list and doesn't
    // replace the earlier one.
    auto ok = ParseCommandLine({"--headless", "--level", "3", "--seed", "9", "--events", "-", "--until", "2.5",
                                "--screenshot", "0.5:a.png", "--screenshot", "1:b.png", "--content", "x"});
    ASSERT_TRUE(ok.ok()) << ok.error;
    EXPECT_TRUE(ok.options.headless);
    EXPECT_EQ(*ok.options.level, 3);
    EXPECT_EQ(*ok.options.seed, 9u);
    EXPECT_EQ(ok.options.eventsFile, "-");
    EXPECT_DOUBLE_EQ(*ok.options.until, 2.5);
    ASSERT_EQ(ok.options.screenshots.size(), 2u);
    EXPECT_EQ(ok.options.screenshots[1].file, "b.png");
    // Optional values keep "not given" apart from a given zero, which a plain number could not do.
    EXPECT_FALSE(ok.options.safeArea) << "absent: what the platform reports";
    auto notch = ParseCommandLine({"--size", "844x390", "--safe-area", "141,0,141,63.5"});
    ASSERT_TRUE(notch.ok()) << notch.error;
    ASSERT_TRUE(notch.options.safeArea);
    EXPECT_EQ(*notch.options.safeArea, (std::array<float, 4>{141, 0, 141, 63.5f}));
    // The whole 64-bit range of seeds.
    EXPECT_EQ(*ParseCommandLine({"--seed", "18446744073709551615"}).options.seed, 18446744073709551615u);
    // This is 2 to the power of 63, one more than a signed 64-bit number holds, so seeds have to
    // be read as unsigned.
    EXPECT_EQ(*ParseCommandLine({"--seed", "9223372036854775808"}).options.seed, 9223372036854775808u);
    // The number of frames is limited as well as each value: 10 s at 0.0001 is 100000 frames and
    // passes, while 86400 s at the same step is refused in the table below although each value is
    // in range.
    EXPECT_DOUBLE_EQ(ParseCommandLine({"--frame-dt", "0.0001", "--until", "10"}).options.frameDt, 0.0001);
    EXPECT_TRUE(ParseCommandLine({"--until", "86400"}).ok());

    struct Bad {
        std::vector<std::string> args;
        std::string message;  // how the one line begins
    };
    const Bad bad[] = {
        {{"--level", "-1"}, "--level needs a whole number"},
        {{"--level"}, "--level needs"},
        {{"--scene", "space"}, "--scene must be"},
        {{"--until", "nan"}, "--until needs seconds from 0 to 86400"},
        // Once accepted, and then the run never ended.
        {{"--until", "1e308"}, "--until needs seconds from 0 to 86400, got '1e308'"},
        {{"--frame-dt", "1e-300"}, "--frame-dt needs seconds from 0.0001 to 1, got '1e-300'"},
        {{"--frame-dt", "1e-7"}, "--frame-dt needs seconds from 0.0001 to 1"},
        {{"--frame-dt", "0"}, "--frame-dt needs"},
        {{"--frame-dt", "0.0001", "--until", "86400"}, "a run of 86400 s at --frame-dt 0.0001 is 864000000 frames"},
        {{"--seed", "18446744073709551616"}, "--seed needs a whole number from 0 to 18446744073709551615"},
        {{"--seed", "-1"}, "--seed needs"},
        {{"--seed", " 5"}, "--seed needs"},
        {{"--screenshot", "x.png"}, "--screenshot needs T:FILE"},
        {{"--safe-area", "1,2,3"}, "--safe-area"},
        {{"--safe-area", "1,2,3,4,5"}, "--safe-area"},
        {{"--safe-area", "0,-5,0,0"}, "--safe-area"},
        {{"--safe-area", "a,b,c,d"}, "--safe-area"},
        {{"--safe-area"}, "--safe-area"},
        {{"--bogus"}, "unknown option '--bogus'"},
        // An argument is shown escaped: the message stays one line without terminal codes.
        {{"--scene", "a\nb\x1b[2J"}, "--scene must be gameplay, sorting or runner, got 'a\\nb\\u001b[2J'"},
        {{"--safe-area", ",hC\x1bh"}, "--safe-area needs L,T,R,B pixels, got ',hC\\u001bh'"},
    };
    for (const Bad& b : bad) {
        ParseResult r = ParseCommandLine(b.args);
        // rfind with position 0 tests whether the error begins with the message. An argument list
        // that is wrongly accepted has an empty error and fails here too.
        EXPECT_EQ(r.error.rfind(b.message, 0), 0u) << b.args[0] << ": " << r.error;
    }
}

// CheckOptionPaths returns an empty string when the paths fit, and otherwise a message saying what
// is wrong with one of them.
TEST(CommandLine, NamedFilesAndFoldersMustBeWhatTheyClaim) {
    const std::string here = ROUNDUP_SOURCE_DIR;
    AppOptions o;
    o.contentDirs = {here + "/content"};
    o.scriptFile = here + "/docs/scripts/tutorial-win.json";
    EXPECT_EQ(CheckOptionPaths(o), "");
    o.contentDirs = {here + "/no-such-folder"};
    EXPECT_EQ(CheckOptionPaths(o).rfind("--content folder '" + here + "/no-such-folder' does not exist", 0), 0u);
    o.contentDirs = {here + "/README.md"};
    EXPECT_NE(CheckOptionPaths(o).find("is not a folder"), std::string::npos);
    // Empties the folder list again, so the script path is the one thing left to complain about.
    o.contentDirs = {};
    o.scriptFile = here + "/docs";
    EXPECT_NE(CheckOptionPaths(o).find("is a directory"), std::string::npos);
}

#include "engine/platform_sdl/ControllerHaptics.h"
#include "engine/services/Log.h"

TEST(ControllerHaptics, FallsBackToTheLogWithoutAControllerAndStillReachesSinks) {
    ControllerHapticBackend rumble;
    // The fallback can be seen only on a machine with no controller connected, so the test stops
    // here if there is one.
    ASSERT_FALSE(rumble.hasController());
    std::vector<std::string> lines;
    int logId = Log::AddSink([&](LogLevel, const std::string& t) { lines.push_back(t); });
    std::vector<HapticKind> pulses;
    int sinkId = Haptics::AddSink([&](HapticKind k) { pulses.push_back(k); });
    Haptics::SetBackend(&rumble);
    Haptics::Failure();
    // The backend is a local object, so it is taken out before it goes out of scope. The sinks are
    // removed for the same reason, as they write to local lists.
    Haptics::SetBackend(nullptr);
    Haptics::RemoveSink(sinkId);
    Log::RemoveSink(logId);
    // A sink hears of one failure, not of the three pulses that the controller pattern is made of.
    EXPECT_EQ(pulses, std::vector<HapticKind>{HapticKind::Failure});
    EXPECT_NE(std::find(lines.begin(), lines.end(), "haptic: failure"), lines.end());
    // Patterns: success is two pulses, failure three, impacts one; strengths in range.
    EXPECT_EQ(ControllerHapticBackend::PatternFor(HapticKind::Success).size(), 2u);
    EXPECT_EQ(ControllerHapticBackend::PatternFor(HapticKind::Failure).size(), 3u);
    for (auto k : {HapticKind::Light, HapticKind::Medium, HapticKind::Heavy})
        EXPECT_EQ(ControllerHapticBackend::PatternFor(k).size(), 1u);
}

#include <stdexcept>

#include "engine/core/Diagnostics.h"

namespace {
// Destroys itself and leaves an heir that does the same: a chain that never settles.
class Relay : public Component {
public:
    // The heir is made and marked for destruction while destructions are being worked through, so
    // each pass leaves work for another one.
    void OnDestroy() override {
        if (!gameObject()->IsDestroying()) return;
        Destroy(GameObject::Create("Heir")->AddComponent<Relay>()->gameObject());
    }
};
}  // namespace

// The chain of heirs has no end of its own, so the frame has to give up after a fixed number of
// passes, report it once and return.
TEST(Contracts, ANullRefIsCaughtWithAHintAndARunawayDestroyChainIsReported) {
    // Static, so the handler can write to it without capturing anything.
    static std::string seen;
    AssertHandler old = SetAssertHandler([](const char* expr, const char* hint, const char*, int) {
        seen = std::string(expr) + " | " + hint;
        // Throwing leaves the dereference before the null pointer is used and gives the test
        // something to catch.
        throw std::logic_error("assert");
    });
    Ref<Transform> gone;
    EXPECT_THROW(static_cast<void>(*gone), std::logic_error);
    EXPECT_NE(seen.find("test it"), std::string::npos) << seen;
    // Puts the earlier handler back, so failed checks in later tests don't throw from here.
    SetAssertHandler(old);

    std::vector<std::string> errors;
    int id = Log::AddSink([&](LogLevel level, const std::string& text) {
        if (level == LogLevel::Error) errors.push_back(text);
    });
    {
        World world;
        Destroy(GameObject::Create("First")->AddComponent<Relay>()->gameObject());
        world.RunFrame(1.0f / 60.0f);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("destroys did not settle after 16 passes"), std::string::npos) << errors[0];
        // The report names an object still waiting when the passes ran out, which is an heir and
        // not the object that began the chain.
        EXPECT_NE(errors[0].find("'Heir'"), std::string::npos) << errors[0];
        errors.clear();
    }
    Log::RemoveSink(id);
}
