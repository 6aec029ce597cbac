// The camera rig in the real scene: the switch to the gameplay camera, the framed group
// and the pinch zoom.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/camera/CameraProbe.h"
#include "game/camera/Camera_Manager.h"
#include "game/camera/Npc_InCamView.h"
#include "game/camera/PanAndZoom.h"
#include "tests/game/GameFixture.h"
#include "game/npc/NpcSpawner.h"
#include "game/npc/Npc.h"
#include "game/rope/DrawRope.h"

namespace {
// Writes n JSON placements in a row, 1.5 apart from x = -3: five stand at -3, -1.5, 0, 1.5 and 3.
// The result has no brackets, and zero gives an empty string, so the caller can put it inside an
// array.
std::string Placements(const std::string& kind, int n, float z) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += std::string(i ? ", " : "") + "{\"template\": \"" + kind + "\", \"position\": [" +
               std::to_string(i * 1.5f - 3) + ", 0, " + std::to_string(z) + "]}";
    return out;
}
}  // namespace

class CameraScene : public GameFixture {
protected:
    // Writes level 0 with as many placements as its counts announce, prisoners at z = 2 and
    // barrels at z = -2, then starts it. Without barrels the obstacles key is left out altogether.
    void StartLevel(int prisoners = 1, int barrels = 0) {
        CompleteTutorial();
        std::string extra = barrels ? ", \"obstacles\": [" + Placements("Barrel", barrels, -2) + "]" : "";
        WriteLevel(0, "{\"level\": {\"npcBossCount\": 0, \"npcPrisonerCount\": " + std::to_string(prisoners) +
                          ", \"npcPoliceCount\": 0, \"barrelCount\": " + std::to_string(barrels) +
                          ", \"prisonerToCapture\": 1, \"bossToCapture\": 0, \"drawMovesLimit\": 3, \"ropeLength\": "
                          "20}, \"npcs\": [" +
                          Placements("Prisoner", prisoners, 2) + "]" + extra + "}");
        LoadAndStart();
    }
    // Searches the scene at each call, so no pointer is kept across a load. It is null when there
    // is no such object.
    Npc_InCamView* view() { return FindObjectOfType<Npc_InCamView>(); }
    PanAndZoom* zoom() { return gm()->cameraPinchZoom.get(); }

    // Two fingers on the screen centre `from` pixels apart, then moved to `to` apart.
    void Pinch(float from, float to) {
        // The frame between touch and move matters: the first sets the starting spread, and only
        // the second has a change to measure, such as 110 - 100 = 10 pixels.
        Vector2 c(540, 960);
        Input::QueueTouchDown(0, c - Vector2(from / 2, 0));
        Input::QueueTouchDown(1, c + Vector2(from / 2, 0));
        Frame();
        Input::QueueTouchMove(0, c - Vector2(to / 2, 0));
        Input::QueueTouchMove(1, c + Vector2(to / 2, 0));
        Frame();
    }
    // Finger 0 is the left one and 1 the right. The spread should be that of the last pinch, so
    // that the finger lifts where it was.
    void Lift(int finger, float spread) {
        Vector2 c(540, 960);
        Input::QueueTouchUp(finger, c + Vector2(finger ? spread / 2 : -spread / 2, 0));
        Frame();
    }
};

TEST_F(CameraScene, TheGameplayCameraTakesOverOnceTheNpcsExist) {
    CompleteTutorial();
    WriteLevel(0, LevelJson(1, 1, 3, 0, 0, Prisoners(1)));
    // Load without starting, so that the state before the first frame can be seen.
    Load();
    ASSERT_NE(gm(), nullptr);
    EXPECT_FALSE(camera_probe::GameplayCamLive(gm()->cameraManager.get())) << "authored off";
    Frame();
    EXPECT_TRUE(camera_probe::GameplayCamLive(gm()->cameraManager.get()));
    EXPECT_EQ(log.Count({"disable default cam"}), 1);
    // The shot is checked one frame after the camera goes live, which gives the brain a frame to
    // pick it up.
    Frame();
    EXPECT_EQ(camera_probe::ActiveShot(), "Gameplay Cam");
    EXPECT_FLOAT_EQ(camera_probe::AmplitudeGain(gm()->cameraManager.get()), 0.0f) << "still until something shakes";
}

TEST_F(CameraScene, FiveNpcsAndTwoObstaclesMakeSevenMembersAndACaptureRemovesOne) {
    StartLevel(5, 2);
    ASSERT_NE(view(), nullptr);
    ASSERT_NE(gm()->npcSpawner, nullptr);
    const NpcSpawner& spawner = *gm()->npcSpawner;
    ASSERT_EQ(spawner.npcList.size(), 5u);
    ASSERT_EQ(spawner.ObstacleList.size(), 2u);

    auto members = camera_probe::GroupMembers(view());
    ASSERT_EQ(members.size(), 7u);
    // Pins the order as well as the count: the group follows the spawner's list, with obstacles
    // after the NPCs.
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(members[i].target, spawner.npcList[i]->transform()) << "NPCs first";
    EXPECT_EQ(members[5].target, spawner.ObstacleList[0]->GetTransform());
    EXPECT_EQ(members[6].target, spawner.ObstacleList[1]->GetTransform());
    for (auto& m : members) {
        EXPECT_EQ(m.weight, 1.0f);
        EXPECT_EQ(m.radius, 0.0f);
    }

    Npc* taken = spawner.npcList[2].get();
    // Fetched before the event, which may do away with the NPC. Afterwards the pointer is only
    // compared, never followed.
    Transform* takenTransform = taken->transform();
    // Raised directly, so the group's reaction is tested without a rope or a loop.
    Game_Events::onNpcDeadEvent.Invoke(taken);
    members = camera_probe::GroupMembers(view());
    ASSERT_EQ(members.size(), 6u);
    for (auto& m : members) EXPECT_NE(m.target, takenTransform);
}

// One pinch: the lens limits before it, the finger spread in pixels before and after, and the
// lower limit it should leave.
struct PinchCase {
    const char* name;
    float minimum, maximum;
    float from, to;
    float expected;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of PinchCase. Without
// it a failure would print the struct's raw bytes.
void PrintTo(const PinchCase& c, std::ostream* os) { *os << c.name; }

class PinchZoom : public CameraScene, public ::testing::WithParamInterface<PinchCase> {};

TEST_P(PinchZoom, MovesTheLowerLimitBySpreadTimesSpeedWithinItsBounds) {
    const PinchCase c = GetParam();
    StartLevel();
    ASSERT_NE(zoom(), nullptr);
    // The expected values are worked out for a speed of 0.5, so another setting should fail here
    // and not as six odd numbers.
    ASSERT_FLOAT_EQ(zoom()->perspectiveZoomSpeed, 0.5f);
    camera_probe::SetFieldOfViewLimits(zoom(), c.minimum, c.maximum);
    EXPECT_FALSE(zoom()->isZooming);
    Pinch(c.from, c.to);
    EXPECT_TRUE(zoom()->isZooming);
    EXPECT_NEAR(camera_probe::MinimumFieldOfView(zoom()), c.expected, 1e-3f);
}

// The new limit is the minimum less the change in spread times 0.5. Spreading by 10 takes 40 to
// 35, and 27 to 22, which is raised to 25. Closing by 10 takes 40 to 45, and 58 to 63, which is
// cut to 60. With a maximum of 20 the result is 25 both ways, so the floor wins over the maximum.
INSTANTIATE_TEST_SUITE_P(
    Camera, PinchZoom,
    ::testing::Values(PinchCase{"spread10px", 40, 60, 100, 110, 35}, PinchCase{"floorAt25", 27, 60, 100, 110, 25},
                      PinchCase{"together10px", 40, 60, 110, 100, 45}, PinchCase{"capAtMaximum", 58, 60, 110, 100, 60},
                      PinchCase{"maximumBelow25Spread", 25, 20, 100, 110, 25},
                      PinchCase{"maximumBelow25Together", 25, 20, 100, 90, 25}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CameraScene, APinchLastsUntilBothFingersAreUpAndOneFingerChangesNothing) {
    StartLevel();
    camera_probe::SetFieldOfViewLimits(zoom(), 40, 60);
    Pinch(100, 110);
    ASSERT_TRUE(zoom()->isZooming);
    Lift(0, 110);
    EXPECT_TRUE(zoom()->isZooming) << "one finger still down";
    // A long move by the finger left over: the limit must keep the 35 from the pinch, 40 - 10 x
    // 0.5.
    Input::QueueTouchMove(1, Vector2(900, 960));
    Frame();
    EXPECT_NEAR(camera_probe::MinimumFieldOfView(zoom()), 35, 1e-3f);
    Lift(1, 110);
    EXPECT_TRUE(zoom()->isZooming) << "a lifted touch still counts in the frame it ends";
    Frame();
    EXPECT_FALSE(zoom()->isZooming);
}

TEST_F(CameraScene, NoPinchWhileDrawingNorAfterTheLevelIsDecided) {
    StartLevel();
    camera_probe::SetFieldOfViewLimits(zoom(), 40, 60);
    // Set by hand to stand for a line being drawn, with no rope needed.
    gm()->drawRope->drawingInitiated = true;
    Pinch(100, 200);
    EXPECT_FALSE(zoom()->isZooming);
    EXPECT_FLOAT_EQ(camera_probe::MinimumFieldOfView(zoom()), 40);
    // Both fingers must be up, and one more frame gone by, before the flag is cleared. Touches
    // still counted would otherwise start a pinch at once.
    Lift(0, 200);
    Lift(1, 200);
    Frame();
    gm()->drawRope->drawingInitiated = false;
    ASSERT_FALSE(zoom()->isZooming);

    Game_Events::OnLevelWinEvent.Invoke();
    EXPECT_FALSE(zoom()->allowZooming);
    Pinch(100, 200);
    EXPECT_FALSE(zoom()->isZooming);
    EXPECT_FLOAT_EQ(camera_probe::MinimumFieldOfView(zoom()), 40);
}

// Comparisons with NaN are false, so a range check alone need not stop one, and a NaN in the limit
// would stay through later sums. The limit must remain exactly 40.
TEST_F(CameraScene, AbsurdTouchDataLeavesTheLensAlone) {
    StartLevel();
    camera_probe::SetFieldOfViewLimits(zoom(), 40, 60);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Input::QueueTouchDown(0, Vector2(nan, nan));
    Input::QueueTouchDown(1, Vector2(500, 900));
    Frame();
    Input::QueueTouchMove(0, Vector2(nan, 100));
    Frame();
    EXPECT_FLOAT_EQ(camera_probe::MinimumFieldOfView(zoom()), 40);
}

TEST_F(CameraScene, TheWheelZoomsLikeAPinchOnDesktops) {
    StartLevel();
    camera_probe::SetFieldOfViewLimits(zoom(), 40, 60);
    Input::QueueScroll(1);  // one notch up: fingers 40 px further apart
    Frame();
    EXPECT_NEAR(camera_probe::MinimumFieldOfView(zoom()), 25, 1e-3f) << "40 - 40 x 0.5 = 20, floored at 25";
    // Carries on from the 25 just reached: three notches back add 3 x 40 x 0.5 = 60, and 85 is cut
    // to 60.
    Input::QueueScroll(-3);
    Frame();
    EXPECT_NEAR(camera_probe::MinimumFieldOfView(zoom()), 60, 1e-3f) << "capped at the maximum";
}
