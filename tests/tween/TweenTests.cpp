/*
 * Checks the tween engine by stepping a World through frames of known length and comparing the
 * tweened values with numbers worked out by hand. The easing curves are tested first as plain
 * functions; after that come single tweens, sequences, punch and shake, control calls, lifetime,
 * time scale and rotations. A typical test passes a getter and a setter over a local variable to
 * Tween::To, runs quarter-second frames and reads the variable back. Those lambdas hold references
 * to the locals, so frames have to run while the locals are still in scope. Tweens are reached
 * through a handle, a target or an id, and a handle may still be called after its tween has gone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/tween/Tween.h"

namespace {
constexpr float kStep = 0.25f;  // exact in binary, so times add up exactly

// GoogleTest builds a fresh fixture for each TEST_F, so tweens left running by one test are not
// carried into the next. The member order matters: tweens is initialised from world, so world has
// to be declared first.
struct TweenTest : ::testing::Test {
    World world;
    TweenSystem* tweens = world.AddSystem<TweenSystem>();
    // Four frames of the default step make exactly one second, which is why the counts below read
    // as quarters: Frames(2) is half of a 1 s tween.
    void Frames(int n, float dt = kStep) {
        for (int i = 0; i < n; ++i) world.RunFrame(dt);
    }
    Transform* NewTransform(const Vector3& p = Vector3(0)) {
        GameObject* go = GameObject::Create("t");
        go->transform()->SetPosition(p);
        return go->transform();
    }
};

// Yaw of a rotation from its forward vector, in (-180, 180].
float Yaw(const Quaternion& q) {
    // The forward vector gives the turn about y without Euler angles. A yaw of 90 turns (0, 0, 1)
    // into (1, 0, 0), and atan2(1, 0) is 90 degrees.
    Vector3 f = q * Vector3(0, 0, 1);
    return std::atan2(f.x, f.z) * Mathf::Rad2Deg;
}

// Holds a value and starts a tween on it from its first Update.
class Starter : public Component {
public:
    float value = 0;
    bool fromNow = false;
    TweenHandle handle;
    void Update() override {
        // Update runs again in later frames; while the handle tests true the running tween is kept
        // and no second one is stacked on top of it.
        if (handle) return;
        // The component is passed as the tween's target, so the tween ends when the component is
        // destroyed and the captured this is not used afterwards.
        handle = Tween::To(this, [this] { return value; }, [this](float v) { value = v; }, 4.0f, 1.0f)
                     .SetEase(Ease::Linear);
        if (fromNow) handle.SetFromNow();
    }
};
}  // namespace

// ---------------------------------------------------------------- easing

TEST(TweenEase, EndpointsAreExactAndMidpointsOfInOutAreHalf) {
    // Walks the enum by number, which relies on the enumerators running from 0 without gaps and on
    // Count coming last.
    for (int i = 0; i < static_cast<int>(Ease::Count); ++i) {
        Ease e = static_cast<Ease>(i);
        SCOPED_TRACE(EaseName(e));
        // Compared exactly, not within a tolerance: a finished tween must land on its end value,
        // and a curve returning 0.9999999 at 1 would miss it.
        EXPECT_EQ(EaseValue(e, 0.0f), 0.0f);
        EXPECT_EQ(EaseValue(e, 1.0f), 1.0f);
        // Times outside 0 to 1 are clamped, so overrunning the duration cannot push a value past
        // its end.
        EXPECT_EQ(EaseValue(e, -0.5f), 0.0f);
        EXPECT_EQ(EaseValue(e, 1.5f), 1.0f);
        // With a start position of 0, rfind can match at index 0 alone, which makes this a test
        // for names beginning with InOut.
        if (std::string(EaseName(e)).rfind("InOut", 0) == 0) {
            EXPECT_NEAR(EaseValue(e, 0.5f), 0.5f, 1e-6f);
        }
    }
}

TEST(TweenEase, KnownValues) {
    // Expected values follow from the usual formulas. InOutQuad at 0.25 is 2 * 0.0625 = 0.125, and
    // OutQuint at 0.5 is 1 - 0.03125 = 0.96875. OutBounce is sampled twice to reach two different
    // arcs: 0.2 lies on the first one, 7.5625 * 0.04 = 0.3025, while 0.5 lies on the second.
    struct Case {
        Ease ease;
        float t, expected;
    } cases[] = {
        {Ease::Linear, 0.3f, 0.3f},          {Ease::InQuad, 0.5f, 0.25f},
        {Ease::OutQuad, 0.5f, 0.75f},        {Ease::InOutQuad, 0.25f, 0.125f},
        {Ease::OutCubic, 0.5f, 0.875f},      {Ease::InQuart, 0.5f, 0.0625f},
        {Ease::OutQuint, 0.5f, 0.96875f},    {Ease::OutSine, 0.5f, 0.70710678f},
        {Ease::InExpo, 0.5f, 0.03125f},      {Ease::OutCirc, 0.5f, 0.8660254f},
        {Ease::OutBack, 0.5f, 1.0876975f},   {Ease::InBack, 0.5f, -0.0876975f},
        {Ease::OutBounce, 0.5f, 0.765625f},  {Ease::OutBounce, 0.2f, 0.3025f},
        {Ease::InBounce, 0.5f, 0.234375f},   {Ease::OutElastic, 0.5f, 1.015625f},
        {Ease::InElastic, 0.5f, -0.015625f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(EaseName(c.ease)) + " at " + std::to_string(c.t));
        EXPECT_NEAR(EaseValue(c.ease, c.t), c.expected, 1e-5f);
    }
}

TEST(TweenEase, OutIsTheMirrorOfInForEveryFamily) {
    // From InSine on, the enum has to list each family as In, Out, InOut. The stride of 3
    // therefore lands on the In curves, and i + 1 is the Out curve of the same family.
    for (int i = static_cast<int>(Ease::InSine); i < static_cast<int>(Ease::Count); i += 3) {
        Ease in = static_cast<Ease>(i), out = static_cast<Ease>(i + 1);
        SCOPED_TRACE(EaseName(in));
        // Checks out(t) = 1 - in(1 - t), so the sample at 0.1 is held against the In curve at 0.9.
        for (float t : {0.1f, 0.3f, 0.5f, 0.77f, 0.9f})
            EXPECT_NEAR(EaseValue(out, t), 1.0f - EaseValue(in, 1.0f - t), 2e-5f) << "t=" << t;
    }
}

TEST(TweenEase, OutBackOvershootsByTenPercentAndTheParameterChangesIt) {
    float peak = 0, peakWide = 0;
    // The peak is found by sampling 999 inner points, as the curve rises above 1 before it settles
    // back at the end.
    for (int i = 1; i < 1000; ++i) {
        float t = i / 1000.0f;
        peak = std::max(peak, EaseValue(Ease::OutBack, t));
        // An overshoot of 3 gives 1 + 4u^3 + 3u^2 with u = t - 1, which peaks at u = -0.5 with
        // 1.25, clear of the 1.2 bound below.
        peakWide = std::max(peakWide, EaseValue(Ease::OutBack, t, 3.0f, 0));
    }
    EXPECT_NEAR(peak, 1.1f, 1e-3f);
    EXPECT_GT(peakWide, 1.2f);
    // With no overshoot the extra term vanishes and the Back curve becomes a plain cubic; both
    // sides are 0.875 at 0.5.
    EXPECT_NEAR(EaseValue(Ease::OutBack, 0.5f, 0.0f, 0), EaseValue(Ease::OutCubic, 0.5f), 1e-6f);
}

// ---------------------------------------------------------------- single tweens

TEST_F(TweenTest, StartsFromTheValuePresentWhenItsDelayEnds) {
    float x = 0;
    int starts = 0;
    auto h = Tween::To([&] { return x; }, [&](float v) { x = v; }, 10.0f, 1.0f)
                 .SetEase(Ease::Linear)
                 .SetDelay(0.5f)
                 .OnStart([&] { ++starts; });
    Frames(1);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(starts, 0);
    x = 4;  // changed during the delay: the tween must start from here
    // Elapsed time is now exactly the 0.5 s delay. The tween starts in this frame with no time of
    // its own yet, so OnStart has fired while x still reads 4.
    Frames(1);
    EXPECT_EQ(starts, 1);
    EXPECT_FLOAT_EQ(x, 4.0f);
    Frames(1);
    // One quarter of the way from 4 to 10: 4 + 6 * 0.25 = 5.5. A start value captured at creation
    // would give 2.5 here.
    EXPECT_FLOAT_EQ(x, 5.5f);
    // Three more frames would finish the tween; the fourth shows that it neither overshoots nor
    // starts again.
    Frames(4);
    EXPECT_FLOAT_EQ(x, 10.0f);
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(h.IsActive());
}

TEST_F(TweenTest, DefaultEaseIsOutQuadAndATweenMadeInUpdateAdvancesTheSameFrame) {
    float x = 0;
    Tween::To([&] { return x; }, [&](float v) { x = v; }, 8.0f, 1.0f);
    Frames(2);
    EXPECT_FLOAT_EQ(x, 6.0f);  // OutQuad(0.5) = 0.75

    auto* s = GameObject::Create("s")->AddComponent<Starter>();
    // The tween stage comes after Update within a frame, so the new tween already gets a full
    // step: 4 * 0.25 = 1.
    Frames(1);
    EXPECT_FLOAT_EQ(s->value, 1.0f);  // made in Update, stepped by this frame's tween stage
}

// SetFromNow: made in Update, the first step is 0 s and the tween then keeps to the clock
// it was made at; made between frames (no frame open) it steps as any other.
TEST_F(TweenTest, SetFromNowCountsFromTheMomentTheTweenWasMade) {
    auto* s = GameObject::Create("s")->AddComponent<Starter>();
    s->fromNow = true;
    Frames(1);
    EXPECT_FLOAT_EQ(s->value, 0.0f);
    Frames(2);
    EXPECT_FLOAT_EQ(s->value, 2.0f);  // two frames after it was made: half way
    // Creation was at the end of the first frame's step, so four later frames, not three, complete
    // the 1 s tween.
    Frames(2);
    EXPECT_FLOAT_EQ(s->value, 4.0f);
    EXPECT_FALSE(s->handle.IsActive());

    float x = 0;
    Tween::To([&] { return x; }, [&](float v) { x = v; }, 4.0f, 1.0f).SetEase(Ease::Linear).SetFromNow();
    Frames(1);
    EXPECT_FLOAT_EQ(x, 1.0f);
}

TEST_F(TweenTest, CallbacksRunInOrder) {
    std::vector<std::string> log;
    float x = 0;
    Tween::To([&] { return x; }, [&](float v) { x = v; }, 1.0f, 0.5f)
        .SetLoops(2)
        .OnStart([&] { log.push_back("start"); })
        .OnUpdate([&] { log.push_back("update"); })
        .OnStepComplete([&] { log.push_back("step"); })
        .OnComplete([&] { log.push_back("complete"); })
        .OnKill([&] { log.push_back("kill"); });
    // Each 0.5 s loop takes two frames, so four frames finish both loops and the fifth must add
    // nothing to the log. In a frame that ends a loop, update is logged before step; complete and
    // then kill follow the last step.
    Frames(5);
    EXPECT_EQ(log, (std::vector<std::string>{"start", "update", "update", "step", "update", "update", "step",
                                             "complete", "kill"}));
}

TEST_F(TweenTest, LoopTypes) {
    struct Case {
        LoopType type;
        float at1_5, atEnd;  // value after 1.5 s and after both loops (0 -> 10 over 1 s, Linear)
    } cases[] = {{LoopType::Restart, 5, 10}, {LoopType::Yoyo, 5, 0}, {LoopType::Incremental, 15, 20}};
    // Restart and Yoyo both read 5 at 1.5 s, so the sample at 1.25 s tells them apart: 2.5 going
    // up again, 7.5 coming back. Incremental starts its second loop from 10, which gives 15 at 1.5
    // s and 20 at the end.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        float x = 0;
        float at1_25 = 0;
        auto h = Tween::To([&] { return x; }, [&](float v) { x = v; }, 10.0f, 1.0f)
                     .SetEase(Ease::Linear)
                     .SetLoops(2, c.type);
        Frames(5);
        at1_25 = x;
        Frames(1);
        EXPECT_FLOAT_EQ(x, c.at1_5);
        // Counts finished loops, not the current one: at 1.5 s the second loop is still under way.
        EXPECT_EQ(h.CompletedLoops(), 1);
        Frames(2);
        EXPECT_FLOAT_EQ(x, c.atEnd);
        EXPECT_FALSE(h.IsActive());
        if (c.type == LoopType::Yoyo) {
            EXPECT_FLOAT_EQ(at1_25, 7.5f);  // on its way back
        }
    }
}

TEST_F(TweenTest, InfiniteYoyoKeepsGoingAndCompleteEndsTheCurrentLoop) {
    float x = 0;
    bool completed = false;
    auto h = Tween::To([&] { return x; }, [&](float v) { x = v; }, 1.0f, 1.0f)
                 .SetEase(Ease::Linear)
                 .SetLoops(-1, LoopType::Yoyo)
                 .OnComplete([&] { completed = true; });
    // Loops count from 0 here, so an even number runs forward and an odd one runs back; a quarter
    // of the way into loop 10 is therefore 0.25, not 0.75.
    Frames(41);  // 10.25 s: loop 10 (forward)
    EXPECT_TRUE(h.IsPlaying());
    EXPECT_FLOAT_EQ(x, 0.25f);
    // An endless tween has no total length and reports -1.
    EXPECT_EQ(h.Duration(), -1.0f);
    // There is no last loop to jump to, so Complete goes to the end of the present one. It runs
    // forward, hence 1.
    h.Complete();
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_TRUE(completed);
    EXPECT_FALSE(h.IsActive());
}

TEST_F(TweenTest, ValueTypes) {
    double d = 0;
    int i = 0;
    Vector2 v2(0);
    Color c(0, 0, 0, 0);
    Quaternion q = Quat::Identity();
    Tween::To([&] { return d; }, [&](double v) { d = v; }, 1e10, 1.0f).SetEase(Ease::Linear);
    Tween::To([&] { return i; }, [&](int v) { i = v; }, 9, 1.0f).SetEase(Ease::Linear);
    Tween::To([&] { return v2; }, [&](Vector2 v) { v2 = v; }, Vector2(4, -8), 1.0f).SetEase(Ease::Linear);
    // OutBack overshoots; colours still stay within [0, 1].
    Tween::To([&] { return c; }, [&](Color v) { c = v; }, Color(1, 0.5f, 1, 1), 1.0f).SetEase(Ease::OutBack);
    Tween::To([&] { return q; }, [&](Quaternion v) { q = v; }, Quat::Euler(0, 90, 0), 1.0f).SetEase(Ease::Linear);
    Frames(2);
    EXPECT_DOUBLE_EQ(d, 5e9);
    EXPECT_EQ(i, 5);  // 4.5 rounds away from zero
    EXPECT_FLOAT_EQ(v2.x, 2);
    EXPECT_FLOAT_EQ(v2.y, -4);
    // OutBack at 0.5 is about 1.0877, so red is cut to 1, while green reaches about 0.544 and
    // keeps its overshoot because it is still inside the range.
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_GT(c.g, 0.5f);
    EXPECT_NEAR(Yaw(q), 45.0f, 1e-3f);
}

TEST_F(TweenTest, RelativeEndAndZeroDuration) {
    Transform* t = NewTransform({1, 2, 3});
    // SetRelative turns the 5 into an offset from the start, so y runs from 2 to 7 and is 4.5 half
    // way.
    DOMoveY(t, 5, 1.0f).SetRelative().SetEase(Ease::Linear);
    // A duration of 0 must not divide by zero; the value goes straight to its end on the first
    // step. The y tween keeps running on the same transform and must not put x back to 1.
    DOMoveX(t, 7, 0);
    Frames(2);
    EXPECT_FLOAT_EQ(t->position().x, 7);
    EXPECT_FLOAT_EQ(t->position().y, 4.5f);
    EXPECT_FLOAT_EQ(t->position().z, 3);  // single-axis tweens leave the other axes alone
}

// ---------------------------------------------------------------- sequences

TEST_F(TweenTest, SequenceTimingWithJoinIntervalDelayAndCallbacks) {
    Transform* t = NewTransform();
    std::vector<std::string> log;
    Sequence s = Tween::Sequence();
    s.Append(DOMoveX(t, 10, 1).SetEase(Ease::Linear))                       // 0 - 1
        .Join(DOMoveY(t, 4, 0.5f).SetEase(Ease::Linear))                    // 0 - 0.5
        .AppendInterval(0.5f)                                               // 1 - 1.5
        .Append(DOMoveX(t, 0, 1).SetEase(Ease::Linear).SetDelay(0.5f))      // 2 - 3
        .AppendCallback([&] { log.push_back("end"); })                      // 3
        .InsertCallback(1.25f, [&] { log.push_back("mid"); });
    // The joined 0.5 s tween runs beside the first one and adds no length, while the delay of the
    // last tween does count: 1 + 0.5 + 0.5 + 1 = 3.
    EXPECT_FLOAT_EQ(s.Duration(), 3.0f);
    // Row i holds the state after i + 1 frames. The callback count rises to 1 in the fifth row, at
    // 1.25 s, and to 2 in the last, at 3 s.
    struct Expect {
        float x, y;
        size_t calls;
    } steps[] = {{2.5f, 2, 0}, {5, 4, 0}, {7.5f, 4, 0}, {10, 4, 0}, {10, 4, 1}, {10, 4, 1},
                 {10, 4, 1},   {10, 4, 1}, {7.5f, 4, 1}, {5, 4, 1}, {2.5f, 4, 1}, {0, 4, 2}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        Frames(1);
        SCOPED_TRACE("t=" + std::to_string((i + 1) * kStep));
        EXPECT_NEAR(t->position().x, steps[i].x, 1e-5f);
        EXPECT_NEAR(t->position().y, steps[i].y, 1e-5f);
        EXPECT_EQ(log.size(), steps[i].calls);
    }
    // Callbacks fire by their time in the sequence and not by the order they were added, as "mid"
    // was inserted last.
    EXPECT_EQ(log, (std::vector<std::string>{"mid", "end"}));
    EXPECT_FALSE(s.IsActive());
}

TEST_F(TweenTest, OneHugeStepPassesEverySequenceItemInOrder) {
    Transform* t = NewTransform();
    std::vector<std::string> log;
    Sequence s = Tween::Sequence();
    // The second tween moves the same x as the first, so its start value is right only if the
    // first has been brought to its end before it starts. The start callback logs x to catch that:
    // a wrong order would not print 10.000000.
    s.Append(DOMoveX(t, 10, 1).OnComplete([&] { log.push_back("a"); }))
        .AppendCallback([&] { log.push_back("cb"); })
        .Append(DOMoveX(t, 3, 1).OnStart([&] { log.push_back("b-start@" + std::to_string(t->position().x)); }))
        .Prepend(DOMoveY(t, 1, 0.5f));
    // Steps the system directly, without a frame, by far more than the 2.5 s the sequence lasts,
    // so every item has to be passed within one call.
    tweens->Step(100, 100);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "cb", "b-start@10.000000"}));
    EXPECT_FLOAT_EQ(t->position().x, 3);
    EXPECT_FLOAT_EQ(t->position().y, 1);
    EXPECT_FALSE(s.IsActive());
}

TEST_F(TweenTest, NestedSequenceInALoopingSequence) {
    struct Case {
        LoopType type;
        float at1_5, atEnd;
    } cases[] = {{LoopType::Restart, 0.5f, 1}, {LoopType::Yoyo, 0.5f, 0}};
    // The callback sits at time 0 of the inner sequence. Restart passes it at the start of both
    // loops; Yoyo passes it going out and again at the very end, on the way back to 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        float x = 0;
        int calls = 0;
        Sequence inner = Tween::Sequence();
        inner.AppendCallback([&] { ++calls; })
            .Append(Tween::To([&] { return x; }, [&](float v) { x = v; }, 1.0f, 1.0f).SetEase(Ease::Linear));
        Sequence outer = Tween::Sequence();
        outer.Append(inner).SetLoops(2, c.type);
        Frames(6);
        EXPECT_FLOAT_EQ(x, c.at1_5);
        Frames(2);
        EXPECT_FLOAT_EQ(x, c.atEnd);
        EXPECT_EQ(calls, 2);  // restart: at each loop start; yoyo: going out and coming back
        EXPECT_FALSE(outer.IsActive());
        // The inner sequence belongs to the outer one once appended, so it ends along with it.
        EXPECT_FALSE(inner.IsActive());
    }
}

TEST_F(TweenTest, SequenceRefusesTweensThatAlreadyRun) {
    Transform* t = NewTransform();
    TweenHandle running = DOMoveX(t, 4, 1).SetEase(Ease::Linear);
    Frames(1);
    Sequence s = Tween::Sequence();
    // The running tween is left out and the chain goes on: the sequence holds just the new y
    // tween, which has not been stepped yet, and lasts 1 s.
    s.Append(running).Append(DOMoveY(t, 1, 1));
    EXPECT_FALSE(running.IsNested());
    EXPECT_FLOAT_EQ(s.Duration(), 1.0f);
    Frames(1);
    EXPECT_FLOAT_EQ(t->position().x, 2);  // still running on its own
}

// ---------------------------------------------------------------- punch and shake

TEST_F(TweenTest, PunchSwingsBothWaysWithDecayAndEndsOnTheStart) {
    Transform* t = NewTransform({2, 0, 0});
    t->SetLocalScale({1, 1, 1});
    DOPunchPosition(t, {1, 0, 0}, 1.0f, 10, 1.0f);
    DOPunchScale(t, {0.5f, 0.5f, 0.5f}, 1.0f);
    float hi = 2, lo = 2, lateMax = 0;
    // Stops one frame short of the full second, so the samples cover the swing but not the final
    // landing.
    for (int i = 0; i < 59; ++i) {
        world.RunFrame(1.0f / 60.0f);
        float x = t->localPosition().x;
        hi = std::max(hi, x);
        lo = std::min(lo, x);
        // Looks at the last part alone, from the 42nd frame (0.7 s) on, when the swing must have
        // shrunk.
        if (i > 40) lateMax = std::max(lateMax, std::fabs(x - 2));
    }
    EXPECT_NEAR(hi, 3.0f, 0.05f);  // out to the full punch
    EXPECT_LT(lo, 1.5f);           // elasticity 1: swings back past the start
    EXPECT_LT(lateMax, 0.4f);      // and dies down
    Frames(1);
    // Compared exactly: the final step has to write the stored start value, as adding up offsets
    // would leave a small rounding error.
    EXPECT_EQ(t->localPosition(), Vector3(2, 0, 0));
    EXPECT_EQ(t->localScale(), Vector3(1, 1, 1));
}

TEST_F(TweenTest, PunchRotationAndShakesEndOnTheStart) {
    Transform* a = NewTransform();
    Transform* b = NewTransform({0, 1, 0});
    a->SetLocalRotation(Quat::Euler(10, 20, 30));
    const Quaternion startRot = a->localRotation();
    // A fixed seed makes the shake the same in each run, so the lower bound on maxX cannot fail by
    // chance.
    Random::InitState(7);
    DOPunchRotation(a, {0, 0, 30}, 0.5f);
    // The strength is given per axis and bounds the offset on that axis; a strength of 0 must keep
    // z exactly still.
    DOShakePosition(b, 0.5f, Vector3(0.5f, 0.2f, 0), 20);
    float maxX = 0, maxY = 0, maxZ = 0, maxAngle = 0;
    for (int i = 0; i < 29; ++i) {
        world.RunFrame(1.0f / 60.0f);
        Vector3 off = b->localPosition() - Vector3(0, 1, 0);
        maxX = std::max(maxX, std::fabs(off.x));
        maxY = std::max(maxY, std::fabs(off.y));
        maxZ = std::max(maxZ, std::fabs(off.z));
        maxAngle = std::max(maxAngle, Quat::Angle(startRot, a->localRotation()));
    }
    EXPECT_GT(maxX, 0.05f);
    EXPECT_LE(maxX, 0.5f + 1e-5f);
    EXPECT_LE(maxY, 0.2f + 1e-5f);
    EXPECT_EQ(maxZ, 0.0f);
    EXPECT_NEAR(maxAngle, 30.0f, 2.0f);
    Frames(1);
    EXPECT_EQ(b->localPosition(), Vector3(0, 1, 0));
    // Rotations are compared by the angle between them, with a tolerance, since quaternion
    // products round.
    EXPECT_LT(Quat::Angle(startRot, a->localRotation()), 1e-3f);
}

// ---------------------------------------------------------------- kill and control

TEST_F(TweenTest, KillLeavesTheValueAndKillWithCompleteJumpsToTheEnd) {
    Transform* t = NewTransform();
    int completes = 0, kills = 0;
    auto a = DOMoveX(t, 10, 1).SetEase(Ease::Linear).OnComplete([&] { ++completes; }).OnKill([&] { ++kills; });
    auto b = DOMoveY(t, 10, 1).SetEase(Ease::Linear).OnComplete([&] { ++completes; });
    Frames(2);
    // A plain Kill runs OnKill but not OnComplete. The shared completes counter shows it: it reads
    // 1 after both kills, and that one comes from b.
    a.Kill();
    EXPECT_FLOAT_EQ(t->position().x, 5);
    EXPECT_EQ(kills, 1);
    b.Kill(true);
    EXPECT_FLOAT_EQ(t->position().y, 10);
    EXPECT_EQ(completes, 1);
    // More frames after the kills show that neither tween writes to the transform again.
    Frames(2);
    EXPECT_FLOAT_EQ(t->position().x, 5);
    EXPECT_FALSE(a.IsActive());
    EXPECT_FALSE(b.IsActive());
}

TEST_F(TweenTest, KillByTargetIdAndAll) {
    Transform* t = NewTransform();
    Transform* u = NewTransform();
    DOMoveX(t, 10, 1);
    DOScale(t, 2, 1).SetEase(Ease::Linear);
    DOMoveX(u, 10, 1).SetId("ui");
    DOMoveY(u, 10, 1).SetId(42);
    DOMoveZ(u, 10, 1).SetId(42);
    Frames(2);
    EXPECT_TRUE(Tween::IsTweening(t));
    // The DO helpers use the transform they are given as target, so this finds both the move and
    // the scale. The return value is the number of tweens killed.
    EXPECT_EQ(Tween::Kill(t, true), 2);
    EXPECT_EQ(t->localScale(), Vector3(2, 2, 2));
    EXPECT_FALSE(Tween::IsTweening(t));
    EXPECT_EQ(Tween::Kill("ui"), 1);
    EXPECT_EQ(Tween::Kill("nothing"), 0);
    EXPECT_EQ(Tween::Kill(42), 2);
    // The three kills above took 2 + 1 + 2 tweens, which is all five that were started.
    EXPECT_EQ(Tween::PlayingCount(), 0);
    GameObject* owner = GameObject::Create("owner");
    float v = 0;
    // A tween made from bare lambdas can be given a target afterwards and is then found by it.
    auto retargeted = Tween::To([&] { return v; }, [&](float f) { v = f; }, 1.0f, 1).SetTarget(owner);
    EXPECT_EQ(Tween::Kill(owner), 1);
    EXPECT_FALSE(retargeted.IsActive());
    DOMoveX(u, 1, 1);
    EXPECT_EQ(Tween::KillAll(), 1);
    // The cast selects the overload that takes a target, since Kill also accepts names and
    // numbers. A null target kills nothing and returns 0.
    EXPECT_EQ(Tween::Kill(static_cast<const Object*>(nullptr)), 0);
}

TEST_F(TweenTest, PausePlayRestartAndRewind) {
    float x = 0;
    auto h = Tween::To([&] { return x; }, [&](float v) { x = v; }, 1.0f, 1.0f).SetEase(Ease::Linear);
    Frames(1);
    h.Pause();
    Frames(2);
    EXPECT_FLOAT_EQ(x, 0.25f);
    EXPECT_FALSE(h.IsPlaying());
    h.Play();
    Frames(1);
    EXPECT_FLOAT_EQ(x, 0.5f);
    // Rewind writes the start value at once and leaves the tween paused, so the next frame does
    // not move it; Restart is what sets it going again.
    h.Rewind();
    EXPECT_FLOAT_EQ(x, 0.0f);
    Frames(1);
    EXPECT_FLOAT_EQ(x, 0.0f);
    h.Restart();
    Frames(1);
    EXPECT_FLOAT_EQ(x, 0.25f);
    // Goto writes the value for the given time immediately, without waiting for a frame.
    h.Goto(0.75f, true);
    EXPECT_FLOAT_EQ(x, 0.75f);
}

TEST_F(TweenTest, WithoutAutoKillATweenStaysForARestart) {
    float x = 0;
    int completes = 0;
    auto h = Tween::To([&] { return x; }, [&](float v) { x = v; }, 1.0f, 0.5f)
                 .SetEase(Ease::Linear)
                 .SetAutoKill(false)
                 .OnComplete([&] { ++completes; });
    // The tween is finished after two frames. The third shows that it stays in place, complete and
    // not playing, instead of being removed.
    Frames(3);
    EXPECT_TRUE(h.IsActive());
    EXPECT_TRUE(h.IsComplete());
    EXPECT_FALSE(h.IsPlaying());
    // Restart puts x back to 0 before any frame runs, and OnComplete fires once more at the end of
    // the second run. Such a tween remains until it is killed.
    h.Restart();
    EXPECT_EQ(x, 0.0f);
    Frames(1);
    EXPECT_FLOAT_EQ(x, 0.5f);
    Frames(1);
    EXPECT_EQ(completes, 2);
    h.Kill();
    EXPECT_FALSE(h.IsActive());
}

TEST_F(TweenTest, StaleHandleNeverReachesTheTweenThatReusedItsSlot) {
    float x = 0, y = 0;
    auto old = Tween::To([&] { return x; }, [&](float v) { x = v; }, 1.0f, 1.0f);
    old.Kill();
    Frames(1);  // recycles the record
    // Taken after the frame that frees the killed record, so an unchanged count below proves that
    // the new tween reuses it.
    const size_t slots = tweens->slotCount();
    auto fresh = Tween::To([&] { return y; }, [&](float v) { y = v; }, 1.0f, 1.0f).SetEase(Ease::Linear);
    EXPECT_EQ(tweens->slotCount(), slots);  // pooled: no new record
    // The old handle now refers to a record that holds another tween. Killing, looping or pausing
    // through it must do nothing, or the fresh tween would stop.
    old.Kill();
    old.SetLoops(5).Pause();
    EXPECT_FALSE(old.IsActive());
    EXPECT_TRUE(fresh.IsPlaying());
    Frames(1);
    EXPECT_FLOAT_EQ(y, 0.25f);
}

TEST_F(TweenTest, CallbacksMayStartAndKillTweensDuringTheStage) {
    float x = 0, y = 0, z = 0;
    TweenHandle second;
    Tween::To([&] { return x; }, [&](float v) { x = v; }, 1.0f, 0.25f).OnComplete([&] {
        second = Tween::To([&] { return y; }, [&](float v) { y = v; }, 1.0f, 1.0f).SetEase(Ease::Linear);
    });
    Frames(1);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, 0.0f);  // made by a callback: starts in the next stage
    Frames(1);
    EXPECT_FLOAT_EQ(y, 0.25f);
    auto third = Tween::To([&] { return z; }, [&](float v) { z = v; }, 1.0f, 1.0f)
                     .SetEase(Ease::Linear)
                     .OnUpdate([] { Tween::KillAll(); });
    // In the first of these frames y steps to 0.5, then z steps to 0.25 and its OnUpdate kills
    // both tweens in the middle of the stage. The second frame must change neither value.
    Frames(2);
    EXPECT_FLOAT_EQ(z, 0.25f);
    EXPECT_FLOAT_EQ(y, 0.5f);
    EXPECT_FALSE(third.IsActive());
    EXPECT_FALSE(second.IsActive());
}

// ---------------------------------------------------------------- lifetime

TEST_F(TweenTest, TweensDieWithTheirTarget) {
    GameObject* go = GameObject::Create("doomed");
    Transform* t = go->transform();
    auto* holder = go->AddComponent<Starter>();
    int callbacks = 0;
    auto move = DOMove(t, {5, 5, 5}, 1).OnComplete([&] { ++callbacks; }).OnKill([&] { ++callbacks; });
    // Targets the component, not the transform, so destroying the object has to end tweens bound
    // to any of its parts. Starter's own tween on the same component is covered by the activeCount
    // check at the end.
    auto value = Tween::To(holder, [holder] { return holder->value; }, [holder](float v) { holder->value = v; },
                           3.0f, 1.0f);
    auto call = Tween::DelayedCall(holder, 1.0f, [&] { ++callbacks; });
    auto paused = DOScale(t, 3, 1);
    // A paused tween is not advanced, so it cannot notice a missing target while stepping; the
    // destruction itself has to remove it.
    paused.Pause();
    Frames(1);
    Destroy(go);  // flushed at the end of the next frame
    Frames(1);
    EXPECT_FALSE(paused.IsActive());  // gone with its target, before any further step
    Frames(7);  // any write or callback into the freed object fails under ASan
    EXPECT_FALSE(move.IsActive());
    EXPECT_FALSE(value.IsActive());
    EXPECT_FALSE(call.IsActive());
    // Neither OnComplete nor OnKill runs when a target is destroyed, and the delayed call is
    // dropped too.
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(tweens->activeCount(), 0u);
}

TEST_F(TweenTest, NestedTweenOfADestroyedObjectIsSkippedWhileItsSequenceGoesOn) {
    GameObject* doomed = GameObject::Create("doomed");
    Transform* keep = NewTransform();
    bool done = false;
    Sequence s = Tween::Sequence();
    s.Append(DOMoveX(doomed->transform(), 4, 1)).Join(DOMoveX(keep, 4, 1).SetEase(Ease::Linear));
    s.OnComplete([&] { done = true; });
    Frames(1);
    Destroy(doomed);
    // Five frames in total exceed the 1 s length, so the sequence must have completed although one
    // of its members lost its object part way.
    Frames(4);
    EXPECT_TRUE(done);
    EXPECT_FLOAT_EQ(keep->position().x, 4);
}

TEST(TweenHandles, OutliveTheirWorld) {
    // Declared outside the inner scope on purpose: world and x are destroyed at its closing brace
    // while both handles live on. Kill(true) would normally write the end value, which here would
    // go to a dead variable.
    TweenHandle h;
    Sequence s;
    {
        World world;
        world.AddSystem<TweenSystem>();
        float x = 0;
        h = Tween::To([&] { return x; }, [&](float v) { x = v; }, 1.0f, 1.0f);
        s = Tween::Sequence();
        EXPECT_TRUE(h.IsActive());
    }
    EXPECT_FALSE(h.IsActive());
    h.Kill(true);
    s.AppendInterval(1);
    EXPECT_FALSE(s.IsActive());
}

TEST(TweenNoSystem, CallsAreRefusedSafely) {
    World world;
    float x = 0;
    // Without a TweenSystem in the world the call returns an inactive handle, and the setter is
    // never run.
    auto h = Tween::To([&] { return x; }, [&](float v) { x = v; }, 1.0f, 1.0f);
    EXPECT_FALSE(h.IsActive());
    EXPECT_EQ(Tween::KillAll(), 0);
    world.RunFrame(0.5f);
    EXPECT_EQ(x, 0.0f);
}

// ---------------------------------------------------------------- time

TEST_F(TweenTest, RealTimeTweensAndDelayedCallsIgnoreTimeScale) {
    Time::SetTimeScale(0.3f);
    float scaled = 0, real = 0;
    bool scaledCall = false, realCall = false;
    Tween::To([&] { return scaled; }, [&](float v) { scaled = v; }, 1.0f, 1.0f).SetEase(Ease::Linear);
    // SetUpdate(true) puts the tween on real time, as the last argument of DelayedCall does for
    // calls.
    Tween::To([&] { return real; }, [&](float v) { real = v; }, 1.0f, 1.0f).SetEase(Ease::Linear).SetUpdate(true);
    Tween::DelayedCall(0.5f, [&] { scaledCall = true; });
    Tween::DelayedCall(0.5f, [&] { realCall = true; }, true);
    Frames(2);  // 0.5 s real, 0.15 s scaled
    EXPECT_TRUE(realCall);
    EXPECT_FALSE(scaledCall);
    EXPECT_FLOAT_EQ(real, 0.5f);
    EXPECT_NEAR(scaled, 0.15f, 1e-6f);
    Frames(2);
    EXPECT_FLOAT_EQ(real, 1.0f);
    EXPECT_NEAR(scaled, 0.3f, 1e-6f);
    EXPECT_FALSE(scaledCall);
    // Seven frames are 1.75 s real, or 0.525 s scaled; after six it was 0.45 s, still short of the
    // 0.5 s delay.
    Frames(3);  // 0.525 s scaled
    EXPECT_TRUE(scaledCall);
}

// ---------------------------------------------------------------- rotations

TEST_F(TweenTest, RotateModes) {
    struct Case {
        const char* name;
        RotateMode mode;
        float targetYaw;
        float yawAtQuarter;  // Linear, 1 s, sampled at 0.25 s
        float yawAtEnd;
    } cases[] = {
        {"Fast 270 goes -90", RotateMode::Fast, 270, -22.5f, -90},
        {"Beyond 270 goes +270", RotateMode::FastBeyond360, 270, 67.5f, -90},
        {"Fast 720 stays", RotateMode::Fast, 720, 0, 0},
        {"Beyond 720 spins twice", RotateMode::FastBeyond360, 720, 180, 0},
        {"LocalAxisAdd 450", RotateMode::LocalAxisAdd, 450, 112.5f, 90},
        {"WorldAxisAdd -90", RotateMode::WorldAxisAdd, -90, -22.5f, -90},
    };
    // Each case gets a new transform, so the turn starts from no rotation. The sample at a quarter
    // shows the path taken, which the end alone cannot: 270 either way ends at -90, but passes
    // -22.5 or 67.5.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Transform* t = NewTransform();
        DORotate(t, {0, c.targetYaw, 0}, 1, c.mode).SetEase(Ease::Linear);
        Frames(1);
        float yaw = Yaw(t->rotation());
        // DeltaAngle compares around the circle, because a yaw of 180 may just as well be read as
        // -180.
        EXPECT_NEAR(std::fabs(Mathf::DeltaAngle(yaw, c.yawAtQuarter)), 0.0f, 1e-2f) << yaw;
        Frames(3);
        EXPECT_NEAR(std::fabs(Mathf::DeltaAngle(Yaw(t->rotation()), c.yawAtEnd)), 0.0f, 1e-2f);
    }
}

TEST_F(TweenTest, LocalRotationsAndQuaternionsTakeTheShortWay) {
    Transform* parent = NewTransform();
    // The turned parent separates local from world rotation: half way the child has 45 of its own
    // and 90 + 45 = 135 in the world.
    parent->SetRotation(Quat::Euler(0, 90, 0));
    GameObject* child = GameObject::Create("c", parent);
    DOLocalRotate(child->transform(), {0, 90, 0}, 1).SetEase(Ease::Linear);
    Transform* q = NewTransform();
    q->SetRotation(Quat::Euler(0, 170, 0));
    // From 170 to -170 is 20 degrees through 180 but 340 through 0. Half way the sign is open, so
    // the check below takes the absolute value.
    DORotateQuaternion(q, Quat::Euler(0, -170, 0), 1).SetEase(Ease::Linear);
    Frames(2);
    EXPECT_NEAR(Yaw(child->transform()->localRotation()), 45.0f, 1e-2f);
    EXPECT_NEAR(Yaw(child->transform()->rotation()), 135.0f, 1e-2f);
    EXPECT_NEAR(std::fabs(Yaw(q->rotation())), 180.0f, 1e-2f);  // through 180, not through 0
    Frames(2);
    EXPECT_NEAR(Yaw(q->rotation()), -170.0f, 1e-2f);
}

TEST_F(TweenTest, ColourHelpersFadeOnlyTheAlpha) {
    GameObject* go = GameObject::Create("sprite");
    Color color(1, 0, 0, 1);
    DOFade(go, [&] { return color; }, [&](Color c) { color = c; }, 0.0f, 1).SetEase(Ease::Linear);
    // The setter keeps the current alpha. Writing the whole colour would bring back the end
    // colour's alpha of 1 and undo the fade running beside it.
    DOColor(go, [&] { return color; }, [&](Color c) { color = Color(c.r, c.g, c.b, color.a); },
            Color(0, 0, 1, 1), 1).SetEase(Ease::Linear);
    Frames(2);
    EXPECT_FLOAT_EQ(color.a, 0.5f);
    EXPECT_FLOAT_EQ(color.r, 0.5f);
    EXPECT_FLOAT_EQ(color.b, 0.5f);
}
