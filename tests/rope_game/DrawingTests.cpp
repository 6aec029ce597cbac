// The drawing input on the real scene: steps, presses that must not draw, the pinch,
// the rope length, the trail colour and the obstacle feeler.
#include <cmath>

#include "tests/rope_game/RopeGameFixture.h"
#include "game/camera/PanAndZoom.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Renderers.h"
#include "engine/ui/Controls.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace {
class DrawingTest : public RopeGameTest {
protected:
    void SetUp() override {
        RopeGameTest::SetUp();
        LoadLevel({Placed("Prisoner", 5, 3)});  // frames the floor round the origin, clear of the HUD
    }
};
}  // namespace

// The camera may still be settling: every expected floor point is mapped in the frame
// the drawing maps it, just before the input is fed.
TEST_F(DrawingTest, AStepOfExactlyMinDistanceIsNotRecordedAndOneJustLongerIs) {
    const Vector2 s0 = ScreenOf(0, 0), s1 = ScreenOf(0.5f, 0);
    Down(s0);
    EXPECT_TRUE(dr()->drawingInitiated);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.3f);
    const Vector3 pressed = dr()->startPoint;
    const float step = glm::distance(pressed, FloorOf(s1));
    dr()->minDistance = step;
    Move(s1);
    EXPECT_TRUE(dr()->drawPoints.empty()) << "a step of exactly minDistance was recorded";

    dr()->minDistance = std::nextafter(glm::distance(pressed, FloorOf(s1)), 0.0f);
    Move(s1);  // same place, now just over the limit
    ASSERT_EQ(dr()->drawPoints.size(), 1u);
    EXPECT_EQ(dr()->drawPoints[0], pressed) << "the press position is the first point";
    EXPECT_EQ(dr()->DrawTrail->positionCount(), 1);
    Up(s1);
    EXPECT_FALSE(dr()->drawingInitiated);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
}

TEST_F(DrawingTest, ThreeAcceptedStepsGiveARopeAndTwoGiveNothing) {
    // Two steps: released with two points, no rope, no move spent.
    Stroke(Line(-2, 0, 0, 0, 3));
    EXPECT_FALSE(dr()->drawingInitiated);
    EXPECT_EQ(dr()->_trailVertexIndex, 0);
    EXPECT_EQ(dr()->DrawTrail->positionCount(), 0) << "a released short drawing leaves no trail";
    Frame(5);
    EXPECT_TRUE(Ropes().empty());
    EXPECT_EQ(Raised("onRopeDrawnEvent"), 0);
    EXPECT_EQ(lm()->drawMoves, 0);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);

    // Three steps: the newest position is never recorded, so four positions give three points.
    std::vector<Vector3> recorded;
    Down(-2, 0);
    for (float x : {-1.0f, 0.0f, 1.0f}) Move(x, 0);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.3f);
    recorded = dr()->drawPoints;
    ASSERT_EQ(recorded.size(), 3u);
    Up(ScreenOf(1, 0));
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    EXPECT_TRUE(dr()->drawingInitiated) << "generation still running";
    Frame(3);
    ASSERT_NE(TheRope(), nullptr);
    EXPECT_EQ(Raised("onRopeDrawnEvent"), 1);
    EXPECT_EQ(lm()->drawMoves, 1);
    EXPECT_FALSE(gm()->allowRopeDraw);
    EXPECT_FALSE(dr()->drawingInitiated);
    EXPECT_EQ(TheRope()->Rope->blueprint()->path.ControlPointCount(), 3);
}

TEST_F(DrawingTest, APressOnTheInterfaceNeverDraws) {
    // A real button on the scene's canvas, hit through the real hit test.
    GameObject* canvas = GameObject::Find("Canvas");
    ASSERT_NE(canvas, nullptr);
    RectTransform* rt = CreateUiObject("TestButton", canvas->transform());
    rt->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    rt->SetSizeDelta({400, 400});
    rt->SetAnchoredPosition({0, 0});
    rt->gameObject()->AddComponent<UiImage>();
    rt->gameObject()->AddComponent<Button>();
    Frame();
    auto centre = EventSystem::ScreenCenterOf(rt->gameObject());
    ASSERT_TRUE(centre);

    Down(*centre);
    EXPECT_FALSE(dr()->drawingInitiated);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    for (int i = 1; i <= 6; ++i) Move(*centre + Vector2(0, 60.0f * i));  // drags off the button onto the floor
    EXPECT_TRUE(dr()->drawPoints.empty());
    Up(*centre + Vector2(0, 360));
    Frame(3);
    EXPECT_FALSE(dr()->drawingInitiated);
    EXPECT_TRUE(Ropes().empty());
    EXPECT_EQ(Raised("onRopeDrawnEvent"), 0);

    // A second finger at the press refuses the gesture too.
    Input::QueueTouchDown(1, ScreenOf(3, 3));
    Frame();
    Down(0, 0);
    EXPECT_FALSE(dr()->drawingInitiated);
}

TEST_F(DrawingTest, APinchCollectsNothingButItsReleaseIsHandled) {
    Down(-2, 0);
    Move(-1, 0);
    ASSERT_EQ(dr()->drawPoints.size(), 1u);
    gm()->cameraPinchZoom->isZooming = true;
    for (float x : {0.0f, 1.0f, 2.0f, 3.0f}) Move(x, 0);
    EXPECT_EQ(dr()->drawPoints.size(), 1u) << "points recorded during a pinch";
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.3f);
    Up(ScreenOf(3, 0));
    EXPECT_FALSE(dr()->drawingInitiated) << "the release of a pinched drawing was not handled";
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    gm()->cameraPinchZoom->isZooming = false;

    // Points already drawn before the pinch still make a rope.
    Down(-3, 0);
    for (float x : {-2.0f, -1.0f, 0.0f}) Move(x, 0);
    gm()->cameraPinchZoom->isZooming = true;
    Move(1, 0);
    Up(ScreenOf(1, 0));
    gm()->cameraPinchZoom->isZooming = false;
    Frame(3);
    ASSERT_NE(TheRope(), nullptr);
    EXPECT_EQ(TheRope()->Rope->blueprint()->path.ControlPointCount(), 3);
}

namespace {
// Feeds steps of 1 along x from the press; before step `stopAt` the rope length is set
// to the drawn length that step will reach (plus `extra` ulps).
struct LengthRun {
    int recorded = 0;
    bool stopped = false;
    bool generating = false;
    bool allowAfter = true;
};
}  // namespace

class RopeLengthTest : public DrawingTest {
protected:
    LengthRun Draw(int stopAt, int ulps) {
        LengthRun run;
        upgrades()->ropeLength = 1000;
        Down(-3, 0);
        for (int i = 1; i <= 6; ++i) {
            const Vector2 s = ScreenOf(-3.0f + float(i), 0);
            if (i == stopAt) {
                float reach = dr()->drawnDistance + glm::distance(dr()->prevPoint, FloorOf(s));
                for (int u = 0; u < ulps; ++u) reach = std::nextafter(reach, 1e9f);
                upgrades()->ropeLength = reach;
            }
            Move(s);
            if (i == stopAt) {
                run.recorded = static_cast<int>(dr()->drawPoints.size());
                run.stopped = dr()->isDrawStopped;
                run.generating = dr()->generating() || Ropes().size() == 1;
                run.allowAfter = gm()->allowRopeDraw;
            }
        }
        return run;
    }
};

TEST_F(RopeLengthTest, ReachingTheLengthExactlyStopsTheDrawingIntoAnOpenRope) {
    LengthRun run = Draw(4, 0);
    EXPECT_EQ(run.recorded, 3) << "the step that reached the length must not be recorded";
    EXPECT_TRUE(run.stopped);
    EXPECT_TRUE(run.generating) << "generation starts at once";
    EXPECT_FALSE(run.allowAfter);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f) << "the finger is still down but drawing is no longer permitted";
    Up(ScreenOf(3, 0));
    Frame(2);
    ASSERT_NE(TheRope(), nullptr);
    EXPECT_TRUE(TheRope()->ropeWinding->isDrawingStopped) << "a stopped drawing is an open rope";
    EXPECT_EQ(TheRope()->Rope->blueprint()->path.ControlPointCount(), 3);
    EXPECT_EQ(Raised("onRopeDrawnEvent"), 1);
}

TEST_F(RopeLengthTest, OneUlpShortOfTheLengthKeepsDrawing) {
    LengthRun run = Draw(4, 1);
    EXPECT_EQ(run.recorded, 4);
    EXPECT_FALSE(run.stopped);
    EXPECT_TRUE(run.allowAfter);
}

TEST_F(RopeLengthTest, ReachedWithFewerThanThreePointsRecordsNothingMore) {
    LengthRun run = Draw(3, 0);  // two points so far
    EXPECT_EQ(run.recorded, 2);
    EXPECT_FALSE(run.stopped);
    EXPECT_EQ(dr()->drawPoints.size(), 2u) << "points recorded after the length was reached";
    EXPECT_TRUE(dr()->drawingInitiated);
    Up(ScreenOf(3, 0));
    Frame(3);
    EXPECT_FALSE(dr()->drawingInitiated);
    EXPECT_TRUE(Ropes().empty());
    EXPECT_EQ(Raised("onRopeDrawnEvent"), 0);
}

TEST_F(DrawingTest, TheTrailColourIsTheEvenMixAtHalfTheRopeLength) {
    dr()->drawStartColor = Color(1, 1, 1, 1);
    dr()->drawLimitColor = Color(0.2f, 0.4f, 0, 0.5f);
    const std::vector<Vector2> screen = {ScreenOf(-2, 1), ScreenOf(-1, 1.5f), ScreenOf(0.5f, 1), ScreenOf(1, 0)};
    Down(screen[0]);
    for (size_t i = 1; i < screen.size(); ++i) {
        if (i + 1 == screen.size()) {
            // The last step brings the drawn length to exactly half the rope length.
            const float drawn = dr()->drawnDistance + glm::distance(dr()->prevPoint, FloorOf(screen[i]));
            upgrades()->ropeLength = 2 * drawn;
        }
        Move(screen[i]);
    }
    ASSERT_EQ(dr()->drawPoints.size(), 3u);
    ASSERT_EQ(dr()->drawnDistance * 2, upgrades()->ropeLength);
    const Color& c = dr()->DrawTrail->startColor;
    EXPECT_FLOAT_EQ(c.r, 0.6f);
    EXPECT_FLOAT_EQ(c.g, 0.7f);
    EXPECT_FLOAT_EQ(c.b, 0.5f);
    EXPECT_FLOAT_EQ(c.a, 0.75f);
    EXPECT_EQ(dr()->DrawTrail->endColor, c);
}

TEST_F(DrawingTest, TheFeelerStopsADrawingAtAnObstacleAndOnlyLogsOtherThings) {
    auto box = [](const char* name, const char* tag, Vector3 at) {
        GameObject* go = GameObject::Create(name);
        go->tag = tag;
        go->transform()->SetPosition(at);
        go->AddComponent<BoxCollider>()->SetSize({0.6f, 1.2f, 0.6f});
        return go;
    };
    box("Crate", "Untagged", {-1.5f, 0.6f, 0});
    box("Hazard", "Obstacle", {2.0f, 0.6f, 0});
    Frame();
    Down(-3, 0);
    for (float x = -2.7f; x <= 3.01f; x += 0.3f) {
        Move(x, 0);
        if (dr()->isDrawStopped) break;
    }
    EXPECT_GE(log.Count({"Crate"}), 1) << log.All();
    EXPECT_TRUE(dr()->isDrawStopped) << "crossing the hazard did not stop the drawing";
    EXPECT_GE(log.Count({"Hazard"}), 1);
    Up(ScreenOf(3, 0));
    Frame(3);
    ASSERT_NE(TheRope(), nullptr);
    EXPECT_TRUE(TheRope()->ropeWinding->isDrawingStopped);
    // The rope ends where the feeler met the hazard, not at the release.
    const auto& cps = TheRope()->Rope->blueprint()->path.controlPoints();
    EXPECT_LT(cps.back().position.x, 2.0f - 0.3f);
    EXPECT_EQ(Raised("onRopeDrawnEvent"), 1);
}
