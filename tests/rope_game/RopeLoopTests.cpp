// The life of a drawn rope end to end: circles drawn by input scripts around real NPCs
// and hazards, the real rope contracting on real sweeps, and every removal.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "tests/rope_game/RopeGameFixture.h"
#include "game/npc/NpcFeedback.h"
#include "game/npc/Npc_Capturable.h"
#include "game/npc/NpcWander.h"
#include "game/npc/Obstacle.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Renderers.h"

namespace {
// Wandering NPCs that walk on the spot: they wander, but stay where the loop is drawn.
constexpr const char* kStill = "\"speed\": 0";
// Passed as the spawner argument of LoadLevel, which pastes it into the level as a raw JSON
// object. Tests that read npcWander use it together with kStill.
constexpr const char* kWalking = "{\"isNpcWalkable\": true}";

// A raised event with the moment it happened. The frame number serves checks such as "within one
// frame", and the unscaled time measures durations that must not depend on the time scale.
struct Timed {
    std::string name;
    uint64_t frame;
    double realTime;
};

// Records a rope's life while a script plays, because the rope is usually gone by the time a test
// can check it. Events and camera shakes arrive through subscriptions made in SetUp, and the
// rope's own state is sampled once per frame by CircleAround or by a test's own callback. The
// checks then compare these records after the script has ended.
class RopeLoopTest : public RopeGameTest {
protected:
    std::vector<Timed> timeline;
    std::vector<std::pair<float, float>> shakes;
    int timelineObs = 0, shakeSub = 0;

    void SetUp() override {
        RopeGameTest::SetUp();
        // The returned ids are kept because TearDown needs them to unsubscribe.
        timelineObs = Game_Events::AddRaiseObserver(
            [this](const GameEventRaise& r) { timeline.push_back({r.name, Time::frameCount(), Time::unscaledTime()}); });
        shakeSub = NpcFeedback::ShakeRequested().Subscribe([this](float s, float d) { shakes.emplace_back(s, d); });
    }
    // Both callbacks capture this fixture, so they must be removed before it is destroyed; a later
    // raise would otherwise write into a dead object.
    void TearDown() override {
        Game_Events::RemoveRaiseObserver(timelineObs);
        NpcFeedback::ShakeRequested().Unsubscribe(shakeSub);
        RopeGameTest::TearDown();
    }
    // Returns null when the event was never raised, so tests assert the raise count before they
    // use the result. The pointer leads into the timeline vector and is valid only until the next
    // event is recorded.
    const Timed* First(const std::string& name) const {
        for (const Timed& t : timeline)
            if (t.name == name) return &t;
        return nullptr;
    }

    // What a rope did over its life, sampled every frame.
    struct RopeWatch {
        bool seen = false;
        // Starts at 1, the unstretched scale, so a rope that never contracts still reads exactly 1
        // at the end.
        float minStretch = 1, minThickness = 1;
        double fadeStart = -1;  // real time the tube first got thinner
        bool everCollider = false;
        float baseThickness = -1;  // the tube's thickness scale as made
    };
    RopeWatch watch;
    // Does nothing while there is no rope or more than one, since TheRope returns null in both
    // cases. The lowest values are kept, so they survive the rope's removal.
    void Sample() {
        RopeComponents* r = TheRope();
        if (!r) return;
        watch.seen = true;
        watch.minStretch = std::min(watch.minStretch, r->Rope->stretchingScale());
        auto* tube = r->Rope->GetComponent<RopeExtrudedRenderer>();
        // The first sample sets the baseline, and it has to come before the comparison below. The
        // fade start is then the first frame on which the tube is thinner than that, and it is
        // written once.
        if (watch.baseThickness < 0) watch.baseThickness = tube->thicknessScale;
        if (tube->thicknessScale < watch.baseThickness && watch.fadeStart < 0) watch.fadeStart = Time::unscaledTime();
        watch.minThickness = std::min(watch.minThickness, tube->thicknessScale);
        // Stays true once a collider was seen, even if a later frame finds none.
        watch.everCollider = watch.everCollider || r->ropeWinding->GetComponent<MeshCollider>() != nullptr;
    }
    // Hides the fixture's version of the same name in order to sample the rope each frame.
    // Sampling comes before the test's callback, so the callback sees a watch that is up to date
    // for that frame.
    void CircleAround(const std::string& names, float radius, float seconds,
                      const std::function<void()>& each = {}) {
        PlayScript("{\"steps\": [{\"at\": 0.05, \"circle\": {\"around\": [" + names + "], \"radius\": " +
                       std::to_string(radius) + "}, \"duration\": 0.8}]}",
                   seconds, [&] {
                       Sample();
                       if (each) each();
                   });
    }
};
}  // namespace

// The parameter is the radius of the drawn circle.
class CaptureLoopTest : public RopeLoopTest, public ::testing::WithParamInterface<float> {};

TEST_P(CaptureLoopTest, ALoopAroundOneStandingPrisonerCapturesIt) {
    // The goal is two prisoners, so this one catch does not win the level, and the last check can
    // expect drawing to be allowed again.
    LoadLevel({Placed("Prisoner", 0, 2), Placed("Prisoner", -3.5f, -4)}, {}, 2);
    Npc* prisoner = NpcNamed("Prisoner 1");
    ASSERT_NE(prisoner, nullptr);
    // Starts as true, the failing value, so the test also fails if the event never comes. A
    // missing rope at that moment counts as a failure too.
    bool contractingAtCatch = true;
    int sub = Game_Events::OnNpcCapturedBeforeShrink.Subscribe([&] {
        RopeComponents* r = TheRope();
        contractingAtCatch = !r || r->Rope->stretchingScale() < 1 || Tween::IsTweening(r->Rope.get());
    });
    // Where the contracted rope lies around the prisoner when it is taken: all round it
    // (it wrapped the body), not bunched up on one side.
    int sectors = 0;
    float nearest = 1e9f, farthest = 0;
    Vector3 centre = prisoner->transform()->position();
    int dead = Game_Events::onNpcDeadEvent.Subscribe([&](Npc*) {
        RopeComponents* r = TheRope();
        // Without a rope the sector count stays 0 and the wrap check fails.
        if (!r) return;
        unsigned mask = 0;
        for (const Vector3& p : r->Rope->particlePositions()) {
            const Vector2 d(p.x - centre.x, p.z - centre.z);
            nearest = std::min(nearest, glm::length(d));
            farthest = std::max(farthest, glm::length(d));
            // The shift turns the atan2 range of -pi to pi into 0 to 2 pi, which is cut into eight
            // sectors of 45 degrees. A particle straight along +x has angle 0, becomes pi and
            // lands in sector 4. An angle of exactly 2 pi would give 8, so the index is capped at
            // 7.
            const float a = std::atan2(d.y, d.x) + 3.14159265f;
            mask |= 1u << std::min(7, static_cast<int>(a / (2 * 3.14159265f) * 8));
        }
        // Counts the sectors holding at least one particle; eight means the rope lies on every
        // side.
        for (int k = 0; k < 8; ++k) sectors += (mask >> k) & 1;
    });
    CircleAround("\"Prisoner 1\"", GetParam(), 4.0f);
    Game_Events::onNpcDeadEvent.Unsubscribe(dead);
    Game_Events::OnNpcCapturedBeforeShrink.Unsubscribe(sub);
    EXPECT_EQ(sectors, 8) << "the rope did not wrap the prisoner";
    EXPECT_GT(nearest, 0.3f) << "the rope passed through the prisoner";
    EXPECT_LT(farthest, 1.5f) << "the rope did not close in";

    EXPECT_EQ(Raised("onRopeDrawnEvent"), 1);
    EXPECT_EQ(Raised("OnNpcCapturedBeforeShrink"), 1);
    EXPECT_FALSE(contractingAtCatch) << "the catch is announced before the rope contracts";
    EXPECT_LT(watch.minStretch, 0.05f) << "the rope did not contract";
    ASSERT_EQ(Raised("onNpcDeadEvent"), 1) << log.All();
    EXPECT_EQ(raises[RaiseIndex("onNpcDeadEvent")].npc, "Prisoner 1");
    EXPECT_TRUE(prisoner->isDead);
    EXPECT_FALSE(NpcNamed("Prisoner 2")->isDead);
    EXPECT_LT(RaiseIndex("OnNpcCapturedBeforeShrink"), RaiseIndex("onNpcDeadEvent"));
    ASSERT_EQ(shakes.size(), 1u);
    EXPECT_EQ(shakes[0], std::make_pair(0.5f, 0.3f));
    // Gone at once: no fade, removed within a frame of the capture.
    ASSERT_EQ(Raised("onRopeDestroyEvent"), 1);
    // The frame numbers are unsigned, so a removal before the capture would wrap to a huge
    // difference and fail as well.
    EXPECT_LE(First("onRopeDestroyEvent")->frame - First("onNpcDeadEvent")->frame, 1u);
    EXPECT_TRUE(Ropes().empty());
    EXPECT_EQ(lm()->drawMoves, 1);
    EXPECT_TRUE(gm()->allowRopeDraw) << "moves remain: drawing is allowed again";
}
// Test names may not contain a dot, so the radius is written in tenths: 1.2 becomes Radius12.
INSTANTIATE_TEST_SUITE_P(LoopRadius, CaptureLoopTest, ::testing::Values(1.2f, 1.6f, 2.2f, 2.8f),
                         [](const auto& info) { return "Radius" + std::to_string(int(info.param * 10)); });

TEST_F(RopeLoopTest, APoliceOfficerInsideCancelsTheCatchAndTheRopeFades) {
    // The third prisoner stands well outside the loop, to check that a cancelled catch leaves
    // outsiders wandering too.
    LoadLevel({Placed("Prisoner", -0.6f, 2, kStill), Placed("Police", 0.6f, 2, kStill), Placed("Prisoner", 4, -5, kStill)},
              {}, 1, 3, kWalking);
    Npc* police = NpcNamed("Police 1");
    ASSERT_NE(police, nullptr);
    float reaction = 0;
    // The largest icon scale over the whole run is kept, as the icon may have shrunk again by the
    // end.
    CircleAround("\"Prisoner 1\", \"Police 1\"", 2.0f, 3.5f, [&] {
        if (police->caughtReactionEmoji)
            reaction = std::max(reaction, police->caughtReactionEmoji->localScale().x);
    });
    EXPECT_EQ(Raised("onRopeDrawnEvent"), 1);
    EXPECT_EQ(Raised("OnNpcCapturedBeforeShrink"), 0);
    EXPECT_EQ(Raised("onNpcDeadEvent"), 0);
    EXPECT_TRUE(shakes.empty());
    EXPECT_FLOAT_EQ(watch.minStretch, 1.0f) << "a loop holding police must not contract";
    if (police->caughtReactionEmoji)
        EXPECT_GT(reaction, 0.5f) << "the officer showed no caught reaction";
    else
        ADD_FAILURE() << "the police template has no reaction icon to show its reaction with";
    for (const char* name : {"Prisoner 1", "Police 1", "Prisoner 2"}) {
        Npc* npc = NpcNamed(name);
        SCOPED_TRACE(name);
        EXPECT_FALSE(npc->isDead);
        ASSERT_TRUE(npc->npcWander);
        // Both are needed for an NPC to count as released: the wander component switched on and
        // its heading no longer stopped.
        EXPECT_TRUE(npc->npcWander->enabled()) << "not wandering again";
        EXPECT_FALSE(npc->npcWander->stopHeading);
    }
    ASSERT_EQ(Raised("onRopeDestroyEvent"), 1);
    ASSERT_GE(watch.fadeStart, 0);
    // The fade start is seen by sampling once per frame, so the measured 0.3 seconds needs a small
    // tolerance.
    EXPECT_NEAR(First("onRopeDestroyEvent")->realTime - watch.fadeStart, 0.3, 0.035);
    EXPECT_TRUE(Ropes().empty());
}

TEST_F(RopeLoopTest, ALoopAroundOnlyABarrelContractsAndSetsItOff) {
    LoadLevel({Placed("Prisoner", 4, -6)}, {Placed("Barrel", -1, 2)});
    GameObject* barrelGo = GameObject::Find("Barrel 1");
    ASSERT_NE(barrelGo, nullptr);
    auto* barrel = barrelGo->GetComponent<Obstacle>();
    ASSERT_NE(barrel, nullptr);
    bool usedSeen = false;
    // The barrel is looked up by name on every frame because going off may remove it, and a kept
    // pointer could then dangle. Its absence counts as having been used.
    CircleAround("\"Barrel 1\"", 1.6f, 3.5f, [&] {
        if (GameObject* b = GameObject::Find("Barrel 1"))
            if (auto* o = b->GetComponent<Obstacle>()) usedSeen = usedSeen || o->obstacleUsed();
        if (!GameObject::Find("Barrel 1")) usedSeen = true;
    });
    EXPECT_EQ(Raised("OnNpcCapturedBeforeShrink"), 0) << "a catch of obstacles only announces nothing";
    EXPECT_LT(watch.minStretch, 0.05f) << "the loop did not contract";
    EXPECT_TRUE(usedSeen) << "the barrel was not set off";
    // The blast shakes the camera itself; the loop adds no shake of its own.
    EXPECT_EQ(std::count(shakes.begin(), shakes.end(), std::make_pair(0.5f, 0.3f)), 0);
    EXPECT_EQ(Raised("onNpcDeadEvent"), 0);
    ASSERT_EQ(Raised("onRopeDestroyEvent"), 1);
    ASSERT_GE(watch.fadeStart, 0);
    // The rope contracted, yet it still fades for 0.3 seconds, unlike after a capture, where it
    // goes at once.
    EXPECT_NEAR(First("onRopeDestroyEvent")->realTime - watch.fadeStart, 0.3, 0.035);
}

// When the NPC gets out: while the loop tightens (the re-test no longer holds it), or
// just after the re-test, before the capture attempt (held, but found outside then).
struct LeaveCase {
    // False moves the prisoner as soon as the stretching scale drops below 0.9; true waits until
    // the re-test has listed it as held.
    bool afterRetest;
};
class LeaveLoopTest : public RopeLoopTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeaveLoopTest, AnNpcThatGetsOutBeforeItsCaptureIsReleased) {
    const bool afterRetest = GetParam().afterRetest;
    LoadLevel({Placed("Prisoner", 0, 2, kStill), Placed("Prisoner", 4, -5, kStill)}, {}, 1, 3, kWalking);
    Npc* prisoner = NpcNamed("Prisoner 1");
    ASSERT_NE(prisoner, nullptr);
    // Makes the move happen once, at the first frame that fits the case.
    bool moved = false;
    MeshCollider* firstShape = nullptr;
    CircleAround("\"Prisoner 1\"", 1.6f, 4.0f, [&] {
        RopeComponents* r = TheRope();
        if (moved || !r) return;
        Rope_Winding* w = r->ropeWinding.get();
        // Remembers the shape of the first inside test. It is used only for its address, so it
        // does not matter whether that collider still exists later.
        if (w->ropeCollider && !firstShape) firstShape = w->ropeCollider.get();
        const bool contracting = r->Rope->stretchingScale() < 0.9f;
        // A different collider means that the loop was tested again, and a non-empty list means
        // that it still held someone. Before the first shape exists both pointers are null, so
        // this stays false.
        const bool retested = w->ropeCollider.get() != firstShape && !w->capturedNpcList.empty();
        if (afterRetest ? retested : contracting) {
            moved = true;
            prisoner->transform()->SetPosition({-4, 0, -5});
            // Hands the new position to the physics at once; otherwise the next inside test could
            // still find the prisoner at its old place.
            Physics::SyncTransforms();
        }
    });
    ASSERT_TRUE(moved) << "the moment never came";
    EXPECT_EQ(Raised("onNpcDeadEvent"), 0);
    EXPECT_FALSE(prisoner->isDead);
    EXPECT_EQ(prisoner->captureCount, 0) << "no capture attempt on an NPC that got out";
    EXPECT_TRUE(prisoner->npcWander->enabled()) << "released NPCs wander again";
    EXPECT_FALSE(prisoner->npcWander->stopHeading);
    ASSERT_EQ(Raised("onRopeDestroyEvent"), 1);
    // The two moments end differently. Leaving before the re-test makes the loop an empty one that
    // fades without a shake, while leaving after it keeps the course of a catch.
    if (afterRetest) {
        // It was still held at the re-test: the loop counts as a catch (shake, no fade).
        EXPECT_EQ(shakes, (std::vector<std::pair<float, float>>{{0.5f, 0.3f}}));
        EXPECT_LT(watch.fadeStart, 0);
    } else {
        EXPECT_TRUE(shakes.empty());
        ASSERT_GE(watch.fadeStart, 0) << "nothing was held: the rope fades";
        EXPECT_NEAR(First("onRopeDestroyEvent")->realTime - watch.fadeStart, 0.3, 0.035);
    }
}
INSTANTIATE_TEST_SUITE_P(Moment, LeaveLoopTest, ::testing::Values(LeaveCase{false}, LeaveCase{true}),
                         [](const auto& info) { return info.param.afterRetest ? "AfterTheRetest" : "WhileTightening"; });

TEST_F(RopeLoopTest, AnOpenRopeIsRemovedWithoutAnInsideTestAndTheRopeItselfChecksTheLevel) {
    // No objectives: the level is won at the first removal. With the level rules' own
    // listener removed, only the rope's own check can decide it.
    LoadLevel({Placed("Prisoner", 4, -5)}, {}, 0);
    // Takes the level manager out of the removal event, so a win can come only from the rope's own
    // check.
    Game_Events::onRopeDestroyEvent.Unsubscribe(lm(), &LevelManager::OnRopeDestroy);
    double generated = -1;
    // A stroke: a press, moves spread over the duration and a release with the last one.
    PlayScript("{\"steps\": [{\"at\": 0.0, \"stroke\": [[-3, 0], [-2, 0.5], [-1, 0], [0, 0.5], [1, 0], [2, 0.5]], "
               "\"duration\": 0.5}]}",
               1.5f, [&] {
                   Sample();
                   // Noted on the first frame after which the event has been raised, so it can lag
                   // the event by up to a frame.
                   if (generated < 0 && Raised("onRopeDrawnEvent") == 1) generated = Time::unscaledTime();
               });
    // Put back before the first assertion that could leave the test early.
    Game_Events::onRopeDestroyEvent.Subscribe(lm(), &LevelManager::OnRopeDestroy);
    ASSERT_GE(generated, 0);
    EXPECT_FALSE(watch.everCollider) << "an open rope makes no inside test";
    ASSERT_GE(watch.fadeStart, 0);
    // An open rope waits about 0.05 seconds after it is made and then starts to fade.
    EXPECT_NEAR(watch.fadeStart - generated, 0.05, 0.035);
    ASSERT_EQ(Raised("onRopeDestroyEvent"), 1);
    EXPECT_NEAR(First("onRopeDestroyEvent")->realTime - watch.fadeStart, 0.3, 0.035);
    EXPECT_EQ(Raised("OnLevelWinEvent"), 1);
    EXPECT_TRUE(Ropes().empty());
}

TEST_F(RopeLoopTest, AnEmptyLoopFadesAndItsRemovalRunsInRealTime) {
    LoadLevel({Placed("Prisoner", 4, -5)});
    double fadeEnd = -1;
    // A closed loop on empty floor; while it fades the game runs slowed (the drawing,
    // which would restore the time scale, is switched off meanwhile).
    PlayScript("{\"steps\": [{\"at\": 0.0, \"circle\": {\"center\": [0, 2], \"radius\": 1.6}, \"duration\": 0.5}]}",
               3.0f, [&] {
                   Sample();
                   // Runs once, since it switches off the drawing that its own condition asks for.
                   // At a quarter of normal speed, a fade of 0.3 scaled seconds would take 1.2
                   // real seconds, far beyond the tolerance checked below.
                   if (watch.fadeStart >= 0 && fadeEnd < 0 && dr()->enabled()) {
                       dr()->SetEnabled(false);
                       Time::SetTimeScale(0.25f);
                   }
                   if (fadeEnd < 0 && Raised("onRopeDestroyEvent") == 1) fadeEnd = Time::unscaledTime();
               });
    // The time scale is global, so it is restored before any assertion can end the test.
    Time::SetTimeScale(1);
    dr()->SetEnabled(true);
    EXPECT_TRUE(watch.everCollider) << "a closed loop tests what it holds";
    EXPECT_FLOAT_EQ(watch.minStretch, 1.0f);
    ASSERT_EQ(Raised("onRopeDestroyEvent"), 1);
    ASSERT_GE(watch.fadeStart, 0);
    EXPECT_NEAR(fadeEnd - watch.fadeStart, 0.3, 0.035) << "the removal must not stretch with the time scale";
    EXPECT_EQ(Raised("onNpcDeadEvent"), 0);
    EXPECT_TRUE(Ropes().empty());
}

// The shipped example of a loop drawn straight across a standing prisoner: the rope is
// made through his body, eases out of it without being thrown, stays on the floor and
// takes only the prisoner it encloses.
TEST_F(RopeLoopTest, TheExampleLoopAcrossAPrisonerTakesWhatItEnclosesAndStaysOnTheFloor) {
    LoadShippedLevel(2);
    const std::string file = ROUNDUP_SOURCE_DIR "/docs/scripts/level2-loop-across-npc.json";
    // Parsed here just to read the drawn points; PlayScript below parses the same file again from
    // its text.
    auto parsed = LoadInputScript(file);
    ASSERT_TRUE(parsed) << parsed.error;
    Npc* crossed = NpcNamed("Prisoner 2");
    ASSERT_NE(crossed, nullptr);
    const Vector3 crossedAt = crossed->transform()->position();
    // The drawn line really does run through the crossed prisoner's body.
    float lineToCrossed = 1e9f;
    // Measures to the listed points and not to the segments between them. The line can only pass
    // closer than its nearest point, so a distance under 0.3 is enough.
    for (const auto& st : parsed.script->steps)
        for (glm::vec2 p : st.points) lineToCrossed = std::min(lineToCrossed, glm::distance(p, {crossedAt.x, crossedAt.z}));
    ASSERT_LT(lineToCrossed, 0.3f);

    float highest = 0, farthest = 0;
    RopeResult result;
    // The result is copied when it is announced, because the rope that owns it is gone before the
    // checks run.
    int sub = Rope_Winding::OnResult.Subscribe([&](const Rope_Winding& w) { result = w.result(); });
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    PlayScript(text.str(), 5.0f, [&] {
        for (RopeComponents* r : Ropes())
            for (const Vector3& p : r->Rope->particlePositions()) {
                highest = std::max(highest, p.y);
                // Distance in the floor plane only; height is tracked separately by the line
                // above.
                farthest = std::max(farthest, glm::distance(Vector2(p.x, p.z), Vector2(-1.45f, 2.65f)));
            }
    });
    Rope_Winding::OnResult.Unsubscribe(sub);
    EXPECT_EQ(Raised("onRopeDrawnEvent"), 1);
    ASSERT_EQ(Raised("onNpcDeadEvent"), 1) << log.All();
    EXPECT_TRUE(NpcNamed("Prisoner 1")->isDead);
    EXPECT_FALSE(crossed->isDead);
    EXPECT_FALSE(NpcNamed("Prisoner 3")->isDead);
    EXPECT_EQ(result.outcome, RopeResult::Outcome::caught);
    // Exactly one name is expected, so holding the crossed prisoner as well would fail even if it
    // was not captured in the end.
    EXPECT_EQ(result.held, std::vector<std::string>{"Prisoner 1"});
    EXPECT_TRUE(result.escaped.empty());
    EXPECT_LT(highest, 0.9f) << "the rope left the floor";
    EXPECT_LT(farthest, 2.9f) << "the rope was thrown outwards";
    EXPECT_LT(glm::distance(crossed->transform()->position(), crossedAt), 0.2f) << "the crossed prisoner was pushed";
}
