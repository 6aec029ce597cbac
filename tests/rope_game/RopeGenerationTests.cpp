// Turning a finished drawing into a rope: control points, anchors, spawn effects, the
// loop-closure rule and the guards around a generation still in progress.
#include <cmath>

#include "tests/rope_game/RopeGameFixture.h"
#include "game/rope/Effect_RopeSpawn.h"
#include "engine/scene/Renderers.h"

namespace {
// Fixture for what happens between the release and the finished rope. Tests reach GenerateRope
// either through real touches, which also exercise the press and release rules, or through
// StartRun, which skips the touch input. Generation spans several frames, so a test must run
// frames before it looks for the rope.
class GenerationTest : public RopeGameTest {
protected:
    void SetUp() override {
        RopeGameTest::SetUp();
        LoadLevel({Placed("Prisoner", 5, 3)});  // frames the floor round the origin, clear of the HUD
    }
    // What the run had made when it announced the rope.
    struct Announced {
        // Each default differs from the value the test expects (0 ropes against 1, 99 points
        // against 0, -1 vertices against 0), so a callback that never runs fails the checks
        // instead of passing them by accident.
        int ropes = 0;
        int effects = 0;
        size_t drawPoints = 99;
        int trailVertices = -1;
        bool drawingInitiated = true;
    };
    // Puts the points straight into the drawing, without the trip through screen coordinates, so
    // they keep their exact float values. The two flags must be set before the routine starts, as
    // they stand for a drawing that was begun and not cut short.
    void StartRun(std::vector<Vector3> points) {
        dr()->drawPoints = std::move(points);
        dr()->drawingInitiated = true;
        dr()->isDrawStopped = false;
        dr()->StartRoutine(dr()->GenerateRope());
    }
};
}  // namespace

TEST_F(GenerationTest, NDrawnPointsGiveNNamedControlPointsAnchorsAtTheEndsAndNEffects) {
    Announced seen;
    // The state is copied inside the event because the order matters: points, trail and flag must
    // already be cleared when listeners hear of the rope. Checks after the frame could not tell a
    // reset before the event from one after it.
    int sub = Game_Events::onRopeDrawnEvent.Subscribe([&] {
        seen.ropes = static_cast<int>(Ropes().size());
        seen.effects = FindObjectOfType<Effect_RopeSpawn>()->transform()->childCount();
        seen.drawPoints = dr()->drawPoints.size();
        seen.trailVertices = dr()->DrawTrail->positionCount();
        seen.drawingInitiated = dr()->drawingInitiated;
    });
    Down(-3, -1);
    // Seven finger positions go in, counting the press, and six points are expected back.
    for (Vector2 p : {Vector2(-2, 0), Vector2(-1, 1), Vector2(0, 1), Vector2(1, 0), Vector2(2, -1), Vector2(3, -1)})
        Move(p.x, p.y);
    // A copy, since the run empties drawPoints before it announces the rope.
    const std::vector<Vector3> drawn = dr()->drawPoints;
    ASSERT_EQ(drawn.size(), 6u);
    EXPECT_EQ(dr()->DrawTrail->positionCount(), 6);
    Up(ScreenOf(3, -1));
    EXPECT_EQ(dr()->DrawTrail->positionCount(), 6) << "the trail stays until the rope is there";
    // Stops on the frame of the announcement, and gives up after four frames so that a run that
    // never finishes fails the next assertion instead of hanging.
    for (int i = 0; i < 4 && Raised("onRopeDrawnEvent") == 0; ++i) Frame();
    Game_Events::onRopeDrawnEvent.Unsubscribe(sub);
    ASSERT_EQ(Raised("onRopeDrawnEvent"), 1);

    EXPECT_EQ(seen.ropes, 1);
    EXPECT_EQ(seen.effects, 6);
    EXPECT_EQ(seen.drawPoints, 0u);
    EXPECT_EQ(seen.trailVertices, 0);
    EXPECT_FALSE(seen.drawingInitiated);

    RopeComponents* rope = TheRope();
    ASSERT_NE(rope, nullptr);
    const auto& cps = rope->Rope->blueprint()->path.controlPoints();
    ASSERT_EQ(cps.size(), drawn.size());
    // Control points keep the drawn x and z, but their height is replaced by 0.5, whatever height
    // the floor mapping gave.
    for (size_t i = 0; i < cps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cps[i].name, "p" + std::to_string(i));
        EXPECT_EQ(cps[i].position, Vector3(drawn[i].x, 0.5f, drawn[i].z));
        EXPECT_EQ(cps[i].thickness, 0.3f);
        EXPECT_EQ(cps[i].mass, 0.1f);
        EXPECT_EQ(cps[i].filter, -65535);
    }
    // DynamicPoint holds the first drawn end and StaticPoint the last one; the position and
    // particle group checks below rely on this pairing.
    Transform* a1 = rope->DynamicPoint->target();
    Transform* a2 = rope->StaticPoint->target();
    ASSERT_TRUE(a1 && a2);
    EXPECT_EQ(a1->gameObject()->name, "Anchor 1");
    EXPECT_EQ(a2->gameObject()->name, "Anchor 2");
    EXPECT_EQ(a1->parent(), rope->transform());
    EXPECT_EQ(a1->position(), Vector3(drawn.front().x, 0.5f, drawn.front().z));
    EXPECT_EQ(a2->position(), Vector3(drawn.back().x, 0.5f, drawn.back().z));
    const auto& groups = rope->Rope->ActiveParticleGroups();
    // One particle group per control point, so the front and back groups are the two ends that the
    // attachments pin.
    ASSERT_EQ(groups.size(), drawn.size());
    EXPECT_EQ(rope->DynamicPoint->particleGroup(), groups.front());
    EXPECT_EQ(rope->StaticPoint->particleGroup(), groups.back());
    EXPECT_FLOAT_EQ(rope->Rope->mass(), 1.0f);
    EXPECT_EQ(rope->ropeWinding->medianHeight, 0.5f);
    EXPECT_TRUE(rope->ropeWinding->isDrawingStopped) << "ends 6 apart: open";
    // Pinned where the anchors are.
    Frame(2);
    EXPECT_LT(glm::distance(rope->Rope->GetParticlePosition(0), a1->position()), 0.02f);
    EXPECT_LT(glm::distance(rope->Rope->GetParticlePosition(rope->Rope->particleCount() - 1), a2->position()), 0.02f);
}

TEST_F(GenerationTest, EndsExactlyOnePointFiveApartCloseTheLoopAndAnyMoreOpenIt) {
    struct Case {
        float endX;
        bool open;
    } cases[] = {{1.5f, false}, {std::nextafter(1.5f, 2.0f), true}};
    // The limit is inclusive. 1.5 itself closes the loop, while nextafter gives the smallest float
    // above 1.5 and must already leave it open. Touch input could not hit such neighbouring values
    // reliably, hence StartRun.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endX);
        StartRun({{0, 0.1f, 0}, {0.75f, 0.1f, 2.0f}, {c.endX, 0.1f, 0}});
        Frame(3);
        ASSERT_NE(TheRope(), nullptr);
        EXPECT_EQ(TheRope()->ropeWinding->isDrawingStopped, c.open);
        EXPECT_EQ(TheRope()->Rope->solver.collisions, !c.open) << "an open rope neither collides...";
        EXPECT_EQ(TheRope()->Rope->solver.gravity.y == 0, c.open) << "...nor falls";
        // TheRope returns null unless exactly one rope exists, so the first case's rope has to be
        // gone, and drawing allowed again, before the second case runs.
        Destroy(TheRope()->gameObject());
        Frame();
        gm()->allowRopeDraw = true;
    }
}

TEST_F(GenerationTest, APressWhileARopeIsStillGeneratingIsRefused) {
    Down(-3, 0);
    for (float x : {-2.0f, -1.0f, 0.0f, 1.0f}) Move(x, 0);
    const std::vector<Vector3> first = dr()->drawPoints;
    Up(ScreenOf(1, 0));
    ASSERT_TRUE(dr()->generating());
    // A new finger during the wait: its moves and release must change nothing.
    ASSERT_FALSE(OverUi(ScreenOf(0, -2)));
    // The place was just checked to be clear of the interface, so a refusal here can only come
    // from the run in progress.
    Down(0, -2);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    Move(1, -2);
    Move(2, -2);
    Move(3, -2);
    Up(ScreenOf(3, -2));
    Frame(3);
    ASSERT_EQ(Ropes().size(), 1u);
    EXPECT_EQ(Raised("onRopeDrawnEvent"), 1);
    const auto& cps = TheRope()->Rope->blueprint()->path.controlPoints();
    ASSERT_EQ(cps.size(), first.size());
    // The x values are compared with the copy taken before the release, so points added or
    // replaced by the second finger would show up here or in the count above.
    for (size_t i = 0; i < cps.size(); ++i) EXPECT_EQ(cps[i].position.x, first[i].x);
    EXPECT_FALSE(dr()->drawingInitiated);
}

TEST_F(GenerationTest, AStopAfterTheReleaseStartsNoSecondRun) {
    // A small closed loop: a second run would also turn it into an open rope.
    Down(1, 0);
    for (Vector2 p : {Vector2(0, 1), Vector2(-1, 0), Vector2(0, -1), Vector2(1, 0)}) Move(p.x, p.y);
    ASSERT_EQ(dr()->drawPoints.size(), 4u);
    Up(ScreenOf(1, 0));
    ASSERT_TRUE(dr()->generating());
    ASSERT_EQ(dr()->drawPoints.size(), 4u) << "the released points are still there during the wait";
    ASSERT_FALSE(dr()->isDrawStopped);
    dr()->StopDraw();  // as the obstacle feeler would
    dr()->StopDraw();
    // A late stop must leave the flag alone, because a stopped drawing gives an open rope even
    // when its ends meet.
    EXPECT_FALSE(dr()->isDrawStopped);
    EXPECT_TRUE(gm()->allowRopeDraw);
    Frame(4);
    ASSERT_EQ(Ropes().size(), 1u);
    EXPECT_FALSE(TheRope()->ropeWinding->isDrawingStopped) << "the loop must stay closed";
    EXPECT_EQ(Raised("onRopeDrawnEvent"), 1);
    // Two ignored stops and one release still cost a single move.
    EXPECT_EQ(lm()->drawMoves, 1);
}

TEST_F(GenerationTest, AMissingRopeTemplateMakesNoRopeAndSpendsNoMove) {
    // The stroke itself stays valid; just the template is taken away, so the failure happens
    // inside the generation.
    dr()->RopePrefrab = nullptr;
    Down(-3, 0);
    for (float x : {-2.0f, -1.0f, 0.0f, 1.0f}) Move(x, 0);
    Up(ScreenOf(1, 0));
    Frame(3);
    EXPECT_TRUE(Ropes().empty());
    EXPECT_EQ(Raised("onRopeDrawnEvent"), 0);
    // The failed run must still end the drawing and leave drawing allowed, or the player could not
    // try again.
    EXPECT_FALSE(dr()->drawingInitiated);
    EXPECT_TRUE(gm()->allowRopeDraw);
    EXPECT_EQ(log.Count({"rope template is missing"}), 1);
}

// Needs no scene, as the parser works on plain strings. A wrong type is reported by its dotted
// path, an unknown key by its name, and broken syntax by file and line.
TEST(RopeTuning, ABrokenTuningFileFallsBackToTheDefaultsWithItsPlace) {
    RopeTuningResult bad = ParseRopeTuning("{\"drawing\": {\"minDistance\": \"far\"}}", "Rope.json");
    EXPECT_NE(bad.error.find("drawing.minDistance"), std::string::npos) << bad.error;
    // The rejected value does not leak through: the field still equals that of a default
    // RopeTuning.
    EXPECT_EQ(bad.value.drawing.minDistance, RopeTuning{}.drawing.minDistance);
    // Only shrinkingDuration is a real key, as the last case shows, so the near miss must be
    // reported rather than silently ignored.
    RopeTuningResult typo = ParseRopeTuning("{\"loop\": {\"shrinkDuration\": 2}}", "Rope.json");
    EXPECT_NE(typo.error.find("shrinkDuration"), std::string::npos) << typo.error;
    RopeTuningResult syntax = ParseRopeTuning("{\"loop\": ", "Rope.json");
    EXPECT_NE(syntax.error.find("Rope.json:1:"), std::string::npos) << syntax.error;
    RopeTuningResult good = ParseRopeTuning("{\"loop\": {\"shrinkingDuration\": 2.5}}", "Rope.json");
    EXPECT_TRUE(good.error.empty()) << good.error;
    EXPECT_EQ(good.value.loop.shrinkingDuration, 2.5f);
}
