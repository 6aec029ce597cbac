// Camera components on their own: shakes, the rotation constraint, following and facing
// helpers, and the rig's content file.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "game/camera/CameraContent.h"
#include "game/camera/CameraFollow.h"
#include "game/camera/Camera_Manager.h"
#include "game/widgets/FaceTowardsCamera.h"
#include "game/camera/VirtualCam_RotationConstraint.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/scene/Camera.h"
#include "engine/tween/Tween.h"

namespace {
// One frame at 60 Hz. Run turns seconds into a number of these steps.
constexpr float kDt = 1.0f / 60.0f;

// gtest builds a new fixture for each test, so each one gets its own World. The time scale is set
// through static calls and not through the World, so TearDown puts it back to 1 for the next test.
struct CameraParts : ::testing::Test {
    World world;
    void SetUp() override { world.AddSystem<TweenSystem>(); }
    void TearDown() override { Time::SetTimeScale(1); }
    // Rounds to the nearest whole frame. 0.1 s is 6 frames, and without the added 0.5 a quotient a
    // hair under 6 would be cut to 5.
    void Run(float seconds) {
        int n = static_cast<int>(seconds / kDt + 0.5f);
        for (int i = 0; i < n; ++i) world.RunFrame(kDt);
    }
};

// Compares by the angle between the two rotations, so rounding in single components doesn't
// matter.
bool Near(const Quaternion& a, const Quaternion& b) { return Quat::Angle(a, b) < 0.05f; }
}  // namespace

// Timeline from the first start: the barrel shakes from 0 to 0.5 s, the capture from 0.1 to 0.4 s.
// The readings fall at 0, 0.1, 0.35, 0.45 and 0.65 s, between the events and not on them.
TEST_F(CameraParts, OverlappingShakesFollowTheLatestStartAndStopWithTheFirstEnd) {
    GameObject* camGo = GameObject::Create("Gameplay Cam");
    auto* vcam = camGo->AddComponent<VirtualCamera>();
    auto* noise = camGo->AddComponent<BasicMultiChannelPerlin>();
    // Starts from silence, so a gain above 0 can only come from a shake.
    noise->amplitudeGain = 0;
    auto* manager = GameObject::Create("Camera Rig")->AddComponent<Camera_Manager>();
    // Must be set before the first frame, since the manager takes its noise component from this
    // camera.
    manager->gameplayCam = vcam;
    world.RunFrame(kDt);
    ASSERT_EQ(manager->noise.get(), noise) << "taken before the first frame";

    manager->StartRoutine(manager->Shake(1.5f, 0.5f));  // a barrel
    // No frame has run since StartRoutine, so the routine has to run up to its first wait inside
    // that call.
    EXPECT_FLOAT_EQ(noise->amplitudeGain, 1.5f);
    Run(0.1f);
    manager->StartRoutine(manager->Shake(0.5f, 0.3f));  // a capture
    EXPECT_FLOAT_EQ(noise->amplitudeGain, 0.5f) << "the later shake sets its own strength at once";
    Run(0.25f);
    EXPECT_FLOAT_EQ(noise->amplitudeGain, 0.5f);
    // Now at 0.45 s. The barrel's shake still has 0.05 s to go, yet the gain has to be 0 because
    // the capture's end cleared it.
    Run(0.1f);  // the capture's shake is over at 0.4 s
    EXPECT_FLOAT_EQ(noise->amplitudeGain, 0.0f) << "the first to end stops both";
    Run(0.2f);  // the barrel's ends at 0.5 s
    EXPECT_FLOAT_EQ(noise->amplitudeGain, 0.0f);
}

// At a time scale of 0.3 a shake of 0.5 s lasts 0.5 / 0.3 = 1.67 s of real time. It still runs
// after 1.0 s (0.3 s of game time) and is over after 1.8 s (0.54 s).
TEST_F(CameraParts, ShakesRunOnGameTime) {
    GameObject* camGo = GameObject::Create("Gameplay Cam");
    auto* vcam = camGo->AddComponent<VirtualCamera>();
    auto* noise = camGo->AddComponent<BasicMultiChannelPerlin>();
    auto* manager = GameObject::Create("Camera Rig")->AddComponent<Camera_Manager>();
    manager->gameplayCam = vcam;
    world.RunFrame(kDt);
    Time::SetTimeScale(0.3f);
    manager->StartRoutine(manager->Shake(1.0f, 0.5f));
    Run(1.0f);  // 0.3 s of game time
    EXPECT_FLOAT_EQ(noise->amplitudeGain, 1.0f);
    Run(0.8f);
    EXPECT_FLOAT_EQ(noise->amplitudeGain, 0.0f);
}

// Two results have to hold together: the camera object's own transform is held at no rotation,
// while the view that reaches the main camera still turns towards lookAt.
TEST_F(CameraParts, TheRotationConstraintKeepsTheVirtualCameraUnturnedButTheShotAimed) {
    GameObject* main = GameObject::Create("Main Camera");
    main->tag = "MainCamera";
    main->AddComponent<Camera>();
    main->AddComponent<CameraBrain>();
    GameObject* target = GameObject::Create("Target");
    target->transform()->SetPosition({0, 0, 5});
    GameObject* camGo = GameObject::Create("Gameplay Cam");
    // A tilt on all three axes, so that ending at the identity shows the constraint at work and
    // not an untouched default.
    camGo->transform()->SetPositionAndRotation({0, 10, -5}, Quat::Euler(30, 20, 10));
    auto* vcam = camGo->AddComponent<VirtualCamera>();
    vcam->lookAt = target->transform();
    camGo->AddComponent<GroupComposer>();
    camGo->AddComponent<VirtualCam_RotationConstraint>();
    Run(0.1f);
    EXPECT_TRUE(Near(camGo->transform()->rotation(), Quat::Identity()));
    Vector3 view = main->transform()->forward();
    // The direction is (0, -10, 10) normalised, 45 degrees downwards. A dot product within 0.001
    // of 1 allows about 2.6 degrees of error.
    Vector3 wanted = glm::normalize(Vector3(0, 0, 5) - Vector3(0, 10, -5));
    EXPECT_NEAR(glm::dot(view, wanted), 1.0f, 1e-3f) << "the aim stage still looks at the target";
}

// The goal on each axis is (target + offset) times that axis's ratio. Smoothing then covers
// lerpSpeed times the frame time of the gap: 60 / 60 covers it whole, while 30 / 60 goes half-way
// from (1, 3, -2) to (5, 5, 4), which is (3, 4, 1). A ratio of 0 gives 0 and not the starting
// height, hence y = 0 in the pinned case.
TEST_F(CameraParts, CameraFollowKeepsItsOffsetPerAxis) {
    struct Case {
        const char* name;
        Vector3 ratios;
        bool lerp;
        float lerpSpeed;
        Vector3 expected;  // after the target moved from (0,0,0) to (4,2,6)
    };
    // The follower starts at (1, 3, -2): offset (1, 3, -2).
    const Case cases[] = {
        {"full follow", {1, 1, 1}, false, 0, {5, 5, 4}},
        {"height pinned", {1, 0, 1}, false, 0, {5, 0, 4}},
        {"smoothing that covers the gap in one step", {1, 1, 1}, true, 60, {5, 5, 4}},
        {"half-way smoothing", {1, 1, 1}, true, 30, {3, 4, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new target stands at the origin, so the offset measured in the first frame equals the
        // follower's own position.
        GameObject* target = GameObject::Create("Target");
        GameObject* go = GameObject::Create("Follower");
        go->transform()->SetPosition({1, 3, -2});
        auto* f = go->AddComponent<Korvane::CameraFollow>();
        f->followTarget = target->transform();
        f->_xFollowRatio = c.ratios.x;
        f->_yFollowRatio = c.ratios.y;
        f->_zFollowRatio = c.ratios.z;
        f->_useLerp = c.lerp;
        f->_lerpSpeed = c.lerpSpeed;
        f->_loopType = Korvane::CameraFollow::LoopType::Update;
        world.RunFrame(kDt);  // Start measures the offset
        target->transform()->SetPosition({4, 2, 6});
        world.RunFrame(kDt);
        Vector3 p = go->transform()->position();
        EXPECT_NEAR(p.x, c.expected.x, 1e-3f);
        EXPECT_NEAR(p.y, c.expected.y, 1e-3f);
        EXPECT_NEAR(p.z, c.expected.z, 1e-3f);
        // Destroy is deferred to the end of a frame, so one more frame runs to clear this pair
        // away before the next case.
        Destroy(target);
        Destroy(go);
        world.RunFrame(kDt);
    }
}

// The parent at x = 10 sets local and world coordinates apart. The offset is (0, 2, 0) in local
// space, so the follower rests at local (3, 2, 0); a world x would read 13.
TEST_F(CameraParts, CameraFollowInLocalModeComesToRestOnTheTarget) {
    GameObject* parent = GameObject::Create("Parent");
    parent->transform()->SetPosition({10, 0, 0});
    GameObject* target = GameObject::Create("Target", parent->transform());
    GameObject* go = GameObject::Create("Follower", parent->transform());
    go->transform()->SetLocalPosition({0, 2, 0});
    auto* f = go->AddComponent<Korvane::CameraFollow>();
    f->followTarget = target->transform();
    f->localMode = true;
    f->_useLerp = true;
    // At 60 frames a second each step closes a sixth of the gap. After 120 frames far less than
    // the tolerance of 0.001 is left of the 3 units.
    f->_lerpSpeed = 10;
    world.RunFrame(kDt);
    target->transform()->SetLocalPosition({3, 0, 0});
    Run(2.0f);
    Vector3 p = go->transform()->localPosition();
    EXPECT_NEAR(p.x, 3, 1e-3f);
    EXPECT_NEAR(p.y, 2, 1e-3f);
}

// Covers both modes. Without a root the object's forward points from the camera to the object, so
// it faces away from the camera; with a root the local rotation is made from the root's angles
// instead.
TEST_F(CameraParts, FaceTowardsCameraLooksAwayFromTheCameraOrCancelsItsRoot) {
    GameObject* camGo = GameObject::Create("Main Camera");
    camGo->tag = "MainCamera";
    camGo->AddComponent<Camera>();
    camGo->transform()->SetPosition({0, 10, -10});
    GameObject* emoji = GameObject::Create("Emoji");
    emoji->transform()->SetPosition({2, 1, 3});
    emoji->AddComponent<FaceTowardsCamera>();
    world.RunFrame(kDt);
    // The line from the camera through the emoji, (2, -9, 13) before normalising.
    Vector3 along = glm::normalize(Vector3(2, 1, 3) - Vector3(0, 10, -10));
    EXPECT_NEAR(glm::dot(emoji->transform()->forward(), along), 1.0f, 1e-4f);

    GameObject* root = GameObject::Create("Npc");
    root->transform()->SetLocalEulerAngles({10, 20, 30});
    GameObject* icon = GameObject::Create("Icon", root->transform());
    auto* face = icon->AddComponent<FaceTowardsCamera>();
    face->_rootTransform = root->transform();
    face->_loopType = FaceTowardsCamera::LoopType::Update;
    world.RunFrame(kDt);
    // The root's angles come back negated and in reverse order: its z of 30 becomes x = -30, y
    // becomes -20 and its x of 10 becomes z = -10.
    EXPECT_TRUE(Near(icon->transform()->localRotation(), Quat::Euler(-30, -20, -10)));
}

TEST(CameraContent, TheShippedRigReadsAndFaultsNameTheirPlace) {
    CameraConfigResult shipped = [] {
        std::ifstream in(ROUNDUP_SOURCE_DIR "/content/Camera.json");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return ParseCameraConfig(text, "Camera.json");
    }();
    ASSERT_EQ(shipped.error, "");
    // The parser enforces this order too: the edit below that drops the gameplay priority to 5,
    // under the default camera's 10, is refused.
    EXPECT_GT(shipped.value.gameplayPriority, shipped.value.defaultPriority);
    EXPECT_LE(shipped.value.minimumFOV, shipped.value.maximumFOV);
    EXPECT_FLOAT_EQ(shipped.value.perspectiveZoomSpeed, 0.5f);
    // The parser accepts empty noise lists, as the text below shows, so the shipped file needs its
    // own check that it has some.
    EXPECT_FALSE(shipped.value.noise.position.empty());

    // The fault is a piece of text that the error must contain, not the whole message.
    struct Bad {
        const char* text;
        const char* fault;
    };
    // A small valid config that the edits below change one value at a time.
    const std::string good = R"({"brain": {"blendStyle": "Cut", "blendTime": 1}, "defaultCam": {"priority": 10},
        "gameplayCam": {"priority": 20, "fieldOfView": 50},
        "groupComposer": {"groupFramingSize": 0.8, "framingMode": "Vertical", "frameDamping": 1, "aimDamping": 0,
                          "minimumFOV": 30, "maximumFOV": 60},
        "noise": {"frequencyGain": 1, "position": [], "orientation": []}, "pinch": {"perspectiveZoomSpeed": 0.5}})";
    // Checked first, so that a later error can be put down to the edit and not to the base text.
    ASSERT_EQ(ParseCameraConfig(good, "Camera.json").error, "");
    const Bad bad[] = {
        {R"({"brain": 3})", "brain"},
        {"{", "Camera.json:"},
    };
    for (const Bad& b : bad) {
        CameraConfigResult r = ParseCameraConfig(b.text, "Camera.json");
        EXPECT_NE(r.error.find(b.fault), std::string::npos) << r.error;
        EXPECT_EQ(r.value.gameplayPriority, CameraConfig{}.gameplayPriority) << "the built-in values stand in";
    }
    // Replaces the first match of from, which must occur in the good text: otherwise find returns
    // npos and replace throws std::out_of_range.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        t.replace(t.find(from), from.size(), to);
        return ParseCameraConfig(t, "Camera.json").error;
    };
    // Each edit breaks one rule: a priority of 5 under the default camera's 10, a minimum field of
    // view of 70 over the maximum of 60, and a framing mode that isn't known. The error has to
    // name the field.
    EXPECT_NE(with("\"priority\": 20", "\"priority\": 5").find("gameplayCam.priority"), std::string::npos);
    EXPECT_NE(with("\"minimumFOV\": 30", "\"minimumFOV\": 70").find("groupComposer.minimumFOV"), std::string::npos);
    EXPECT_NE(with("\"Vertical\"", "\"Sideways\"").find("framingMode"), std::string::npos);
}
