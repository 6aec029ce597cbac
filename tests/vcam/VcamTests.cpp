/*
 * Drives a camera through its CameraBrain and checks which virtual camera is live, how shots
 * blend, and how framing, noise and extensions alter the result. Tests create virtual cameras with
 * MakeVcam, change their priority, activity or target, step the world by 1/60 s and read the real
 * camera. Its pose and field of view are brought up to date during a frame, so such checks come
 * after RunFrame or Run. TargetGroup is also tested directly, since GroupComposer uses it to
 * decide what must fit in view.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Input.h"
#include "engine/core/World.h"
#include "engine/scene/Camera.h"
#include "engine/vcam/VirtualCamera.h"

namespace {
constexpr float kDt = 1.0f / 60.0f;

struct VcamTest : ::testing::Test {
    World world;
    Camera* cam = nullptr;
    CameraBrain* brain = nullptr;

    void SetUp() override {
        // The framing tests depend on this shape: at 540/960 = 0.5625 the view is narrower than it
        // is tall, so a group spread along x meets the side edges first.
        Screen::Set(540, 960);
        GameObject* go = GameObject::Create("Main Camera");
        go->tag = "MainCamera";
        cam = go->AddComponent<Camera>();
        // The brain sits on the camera's own object, and the tests read its results from that
        // camera.
        brain = go->AddComponent<CameraBrain>();
    }
    VirtualCamera* MakeVcam(const std::string& name, Vector3 pos, Vector3 euler, int priority, float fov) {
        GameObject* go = GameObject::Create(name);
        go->transform()->SetPositionAndRotation(pos, Quat::Euler(euler));
        auto* v = go->AddComponent<VirtualCamera>();
        v->priority = priority;
        v->lens.fieldOfView = fov;
        return v;
    }
    void Run(float seconds) {
        // Adding 0.5 rounds to the nearest frame count. 0.5 s is 30 frames, and plain truncation
        // could give 29 when the division lands just below 30.
        int n = static_cast<int>(seconds / kDt + 0.5f);
        for (int i = 0; i < n; ++i) world.RunFrame(kDt);
    }
    Vector3 CamPos() const { return cam->transform()->position(); }
};

void ExpectNear(const Vector3& a, const Vector3& b, float tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}
}  // namespace

TEST_F(VcamTest, HigherPriorityTakesOverWithAnEasedBlendAndDisablingReturns) {
    VirtualCamera* a = MakeVcam("A", {0, 10, -10}, {45, 0, 0}, 10, 40);
    VirtualCamera* b = MakeVcam("B", {20, 4, 0}, {10, 90, 0}, 5, 60);
    brain->defaultBlend = {CameraBlendDefinition::Style::EaseInOut, 2.0f};

    world.RunFrame(kDt);  // first shot is a cut
    EXPECT_EQ(brain->ActiveVirtualCamera(), a);
    EXPECT_FALSE(brain->IsBlending());
    ExpectNear(CamPos(), a->transform()->position(), 1e-5f);
    EXPECT_FLOAT_EQ(cam->fieldOfView, 40);

    // Raising the number is enough to take over, as 20 now beats A's 10; neither camera is
    // switched off.
    b->priority = 20;
    Run(0.5f);  // a quarter of the blend: eased weight 0.15625
    EXPECT_EQ(brain->ActiveVirtualCamera(), b);
    EXPECT_TRUE(brain->IsBlending());
    // The weight follows 3t² - 2t³: at t = 0.25 that is 0.1875 - 0.03125 = 0.15625, so x is 20 *
    // 0.15625 = 3.125.
    ExpectNear(CamPos(), Vec3::Lerp({0, 10, -10}, {20, 4, 0}, 0.15625f), 1e-3f);
    Run(0.5f);  // halfway
    ExpectNear(CamPos(), {10, 7, -5}, 1e-3f);
    // The lens blends with the same weight as the position: halfway between 40 and 60 is 50.
    EXPECT_NEAR(cam->fieldOfView, 50, 1e-2f);
    Quaternion mid = glm::slerp(Quat::Euler(45, 0, 0), Quat::Euler(10, 90, 0), 0.5f);
    EXPECT_LT(Quat::Angle(cam->transform()->rotation(), mid), 0.05f);
    // Two extra frames carry the blend past its 2 s end, so rounding in the summed time cannot
    // leave it unfinished.
    Run(1.0f + 2 * kDt);
    EXPECT_FALSE(brain->IsBlending());
    ExpectNear(CamPos(), {20, 4, 0}, 1e-5f);
    EXPECT_FLOAT_EQ(cam->fieldOfView, 60);

    // With a cut, the return to A must be complete in a single frame, including the lens.
    brain->defaultBlend.style = CameraBlendDefinition::Style::Cut;
    b->SetEnabled(false);
    world.RunFrame(kDt);
    EXPECT_EQ(brain->ActiveVirtualCamera(), a);
    EXPECT_FALSE(brain->IsBlending());
    ExpectNear(CamPos(), {0, 10, -10}, 1e-5f);
    EXPECT_FLOAT_EQ(cam->fieldOfView, 40);
}

TEST_F(VcamTest, ChangingShotMidBlendContinuesFromWhatIsOnScreen) {
    VirtualCamera* a = MakeVcam("A", {0, 10, -10}, {45, 0, 0}, 10, 40);
    VirtualCamera* b = MakeVcam("B", {20, 10, -10}, {45, 0, 0}, 20, 40);
    // B is off for the first frame, so the camera starts on A and switching B on begins a real
    // blend.
    b->gameObject()->SetActive(false);
    world.RunFrame(kDt);
    b->gameObject()->SetActive(true);
    Run(1.0f);
    ASSERT_TRUE(brain->IsBlending());
    // Halfway to B the camera is about 10 units from either shot, so a blend that restarted from
    // B's own pose would show up as a jump of that size.
    Vector3 before = CamPos();
    b->gameObject()->SetActive(false);  // back to A while halfway to B
    world.RunFrame(kDt);
    EXPECT_EQ(brain->ActiveVirtualCamera(), a);
    EXPECT_TRUE(brain->IsBlending());
    // No jump: one frame of an eased blend barely moves.
    EXPECT_LT(Vec3::Distance(CamPos(), before), 0.05f);
    // The return takes a full blend of its own, plus a frame to be past its end.
    Run(2.0f + kDt);
    ExpectNear(CamPos(), {0, 10, -10}, 1e-5f);
}

TEST_F(VcamTest, EqualPrioritiesGoToTheMostRecentlyActivated) {
    VirtualCamera* a = MakeVcam("A", {1, 0, 0}, {0, 0, 0}, 10, 40);
    VirtualCamera* b = MakeVcam("B", {2, 0, 0}, {0, 0, 0}, 10, 40);
    brain->defaultBlend.style = CameraBlendDefinition::Style::Cut;
    world.RunFrame(kDt);
    // B was switched on after A, so it wins the tie.
    EXPECT_EQ(brain->ActiveVirtualCamera(), b);
    // Switching A off and on again counts as a new activation, although its priority is still 10.
    a->gameObject()->SetActive(false);
    a->gameObject()->SetActive(true);
    world.RunFrame(kDt);
    EXPECT_EQ(brain->ActiveVirtualCamera(), a);
    // Prioritize() puts B back on top without the object being switched off and on.
    b->Prioritize();
    world.RunFrame(kDt);
    EXPECT_EQ(brain->ActiveVirtualCamera(), b);
    ExpectNear(CamPos(), {2, 0, 0}, 1e-6f);
}

namespace {
// Moves its object in LateUpdate, like a follow script would.
class LateMover : public Component {
public:
    Vector3 to;
    // The virtual camera is moved this late so that a brain reading its pose any earlier would be
    // one frame behind.
    void LateUpdate() override { transform()->SetPosition(to); }
};
}  // namespace

TEST_F(VcamTest, CameraLandsWhereTheVcamIsAfterEveryLateUpdate) {
    VirtualCamera* a = MakeVcam("A", {0, 0, 0}, {0, 0, 0}, 10, 40);
    auto* mover = a->gameObject()->AddComponent<LateMover>();
    for (int i = 1; i <= 3; ++i) {
        mover->to = Vector3(static_cast<float>(i), 0, 0);
        world.RunFrame(kDt);
        // The camera must match in the same frame. If it trailed, it would still be at x 1 when
        // the mover has gone to 2.
        ExpectNear(CamPos(), mover->to, 1e-6f);
    }
}

TEST_F(VcamTest, TargetGroupMembersWeightsAndDestroyedEntries) {
    auto* group = GameObject::Create("Group")->AddComponent<TargetGroup>();
    Transform* p = GameObject::Create("p")->transform();
    Transform* q = GameObject::Create("q")->transform();
    Transform* r = GameObject::Create("r")->transform();
    p->SetPosition({0, 0, 0});
    q->SetPosition({4, 0, 0});
    r->SetPosition({100, 0, 0});
    EXPECT_TRUE(group->IsEmpty());
    // The arguments after the transform are weight and radius.
    group->AddMember(p, 1, 0);
    group->AddMember(q, 3, 1);
    group->AddMember(r, 0, 0);  // weight 0: listed, not counted
    group->AddMember(nullptr, 1, 0);
    // The null member is dropped, which leaves p, q and r.
    EXPECT_EQ(group->targets.size(), 3u);
    EXPECT_EQ(group->FindMember(q), 1);
    EXPECT_FALSE(group->IsEmpty());
    // The average is weighted: (0 * 1 + 4 * 3) / 4 = 3. With weight 0, r at x 100 pulls neither
    // this nor the box.
    ExpectNear(group->WeightedAveragePosition(), {3, 0, 0}, 1e-6f);
    Vector3 c, size;
    group->BoundingBox(c, size);
    // p is a point at x 0 and q a sphere of radius 1 reaching x 5, so the box runs from 0 to 5 and
    // is 2 high and deep.
    ExpectNear(c, {2.5f, 0, 0}, 1e-6f);
    ExpectNear(size, {5, 2, 2}, 1e-6f);
    float radius;
    group->BoundingSphere(c, radius);
    EXPECT_FLOAT_EQ(radius, 2.5f);

    group->AddMember(q, 1, 0);  // again: updates, no duplicate
    EXPECT_EQ(group->targets.size(), 3u);
    // With equal weights the average is (0 + 4) / 2 = 2, which shows that the second call replaced
    // the old weight of 3.
    ExpectNear(group->WeightedAveragePosition(), {2, 0, 0}, 1e-6f);

    Destroy(q->gameObject());
    // A frame runs after Destroy before the group is read again; from then on p alone counts and
    // the average is 0.
    world.RunFrame(kDt);
    ExpectNear(group->WeightedAveragePosition(), {0, 0, 0}, 1e-6f);
    EXPECT_EQ(group->targets.size(), 3u);  // the stale entry stays until removed
    group->RemoveMember(p);
    EXPECT_EQ(group->FindMember(p), -1);
    // Two entries are still listed, the destroyed q and r with weight 0. Neither counts, so the
    // group is empty even though its list is not.
    EXPECT_TRUE(group->IsEmpty());
}

namespace {
struct FramingCase {
    const char* name;
    float spread;  // half-width of the member grid (m)
    float radius;
    enum { Inside, AtMax, AtMin } expect;
};
}  // namespace

TEST_F(VcamTest, GroupComposerFramesTheGroupWithinItsFovLimits) {
    const FramingCase cases[] = {
        {"spread", 4.0f, 0.0f, FramingCase::Inside},
        {"spread with radii", 3.0f, 0.75f, FramingCase::Inside},
        {"too spread", 60.0f, 0.0f, FramingCase::AtMax},
        {"tiny", 0.05f, 0.0f, FramingCase::AtMin},
    };
    brain->defaultBlend.style = CameraBlendDefinition::Style::Cut;
    for (const FramingCase& fc : cases) {
        SCOPED_TRACE(fc.name);
        VirtualCamera* v = MakeVcam("Gameplay", {0, 22, -18}, {0, 0, 0}, 10, 40);
        auto* composer = v->gameObject()->AddComponent<GroupComposer>();
        composer->minimumFOV = 15;
        composer->maximumFOV = 60;
        composer->groupFramingSize = 0.8f;
        composer->frameDamping = 0.5f;
        auto* group = GameObject::Create("Group")->AddComponent<TargetGroup>();
        v->lookAt = group->transform();
        std::vector<Transform*> members;
        for (int i = 0; i < 9; ++i) {
            Transform* t = GameObject::Create("npc")->transform();
            // Nine members form a 3x3 grid on the ground around x 3, off the camera's axis so that
            // aiming matters too. With spread 4, i = 5 gives column 1 and row 0, which is (7, 0,
            // 0).
            t->SetPosition({fc.spread * static_cast<float>(i % 3 - 1) + 3, 0, fc.spread * static_cast<float>(i / 3 - 1)});
            group->AddMember(t, 1, fc.radius);
            members.push_back(t);
        }
        // Four seconds are eight times the damping of 0.5, enough for the field of view to settle
        // before it is measured.
        Run(4.0f);

        float fov = cam->fieldOfView;
        EXPECT_GE(fov, composer->minimumFOV - 1e-3f);
        EXPECT_LE(fov, composer->maximumFOV + 1e-3f);
        if (fc.expect == FramingCase::AtMax) {
            EXPECT_NEAR(fov, 60, 1e-3f);
            // A grid 60 m to each side cannot fit even at the widest lens, so the visibility
            // checks below do not apply.
            continue;
        }
        if (fc.expect == FramingCase::Inside) {
            EXPECT_GT(fov, composer->minimumFOV + 1);
            EXPECT_LT(fov, composer->maximumFOV - 1);
        }
        if (fc.expect == FramingCase::AtMin) {
            EXPECT_NEAR(fov, 15, 1e-3f);
        }
        float edge = 0;
        Vector3 right = cam->transform()->right(), up = cam->transform()->up();
        for (Transform* t : members) {
            // The member's centre and four points on its sphere, along the view's right and up
            // axes, are tested, so the radius has to fit on screen as well.
            for (Vector3 off : {Vector3(0), right * fc.radius, -right * fc.radius, up * fc.radius, -up * fc.radius}) {
                Vector3 vp = cam->WorldToViewportPoint(t->position() + off);
                EXPECT_GT(vp.z, 0);
                EXPECT_GE(vp.x, 0);
                EXPECT_LE(vp.x, 1);
                EXPECT_GE(vp.y, 0);
                EXPECT_LE(vp.y, 1);
                // Viewport 0..1 is mapped to -1..1, which makes the edge of the screen 1. The
                // framing size 0.8 then means viewport 0.1 or 0.9.
                edge = std::max({edge, std::fabs(vp.x * 2 - 1), std::fabs(vp.y * 2 - 1)});
            }
        }
        // Unclamped, the outermost member (its sphere's edge) sits at the framing size.
        if (fc.expect == FramingCase::Inside) {
            EXPECT_LE(edge, 0.8f + 1e-3f);
            // The lower bound shows that the lens is not wider than needed. It is looser with a
            // radius, because the four sampled points need not include the outermost visible point
            // of the sphere.
            EXPECT_GT(edge, fc.radius == 0 ? 0.799f : 0.78f);
        }

        // A pinch raising the lower limit forces a wider view at run time.
        if (fc.expect == FramingCase::Inside) {
            composer->minimumFOV = 58;
            Run(3.0f);
            // The new limit is reached through damping too: 3 s is six times 0.5, hence the wider
            // tolerance.
            EXPECT_NEAR(cam->fieldOfView, 58, 0.05f);
        }
        Destroy(v->gameObject());
        Destroy(group->gameObject());
        for (Transform* t : members) Destroy(t->gameObject());
        world.RunFrame(kDt);
    }
}

TEST_F(VcamTest, GroupComposerInvertedLimitsFilmAtTheMinimum) {
    VirtualCamera* v = MakeVcam("Gameplay", {0, 22, -18}, {0, 0, 0}, 10, 40);
    auto* composer = v->gameObject()->AddComponent<GroupComposer>();
    composer->minimumFOV = 25;
    composer->maximumFOV = 20;
    // Zero damping makes the result final after a single frame, so no settling time is needed.
    composer->frameDamping = 0;
    Transform* t = GameObject::Create("target")->transform();
    v->lookAt = t;
    world.RunFrame(kDt);
    // When the limits cross, the minimum wins: 25 is used although the maximum says 20.
    EXPECT_FLOAT_EQ(cam->fieldOfView, 25);
    // A single lookAt point is centred.
    Vector3 vp = cam->WorldToViewportPoint(Vector3(0));
    EXPECT_NEAR(vp.x, 0.5f, 1e-4f);
    EXPECT_NEAR(vp.y, 0.5f, 1e-4f);
}

TEST_F(VcamTest, DollyThenZoomMovesWithinItsLimitsThenZooms) {
    VirtualCamera* v = MakeVcam("Gameplay", {0, 20, -20}, {0, 0, 0}, 10, 40);
    auto* composer = v->gameObject()->AddComponent<GroupComposer>();
    composer->adjustmentMode = GroupComposer::AdjustmentMode::DollyThenZoom;
    composer->minimumFOV = 5;
    composer->maximumFOV = 60;
    composer->maxDollyIn = 5;
    composer->frameDamping = 0;
    auto* group = GameObject::Create("Group")->AddComponent<TargetGroup>();
    v->lookAt = group->transform();
    Transform* a = GameObject::Create("a")->transform();
    Transform* b = GameObject::Create("b")->transform();
    group->AddMember(a, 1, 0);
    group->AddMember(b, 1, 0);
    const Vector3 start(0, 20, -20);

    // Wide group: a short dolly in is enough to frame it at the lens's 40 degrees.
    a->SetPosition({-4, 0, 0});
    b->SetPosition({4, 0, 0});
    world.RunFrame(kDt);
    // The distance is measured from the virtual camera's own position, so it is the total dolly
    // and not the step of the last frame.
    float moved = Vec3::Distance(CamPos(), start);
    EXPECT_GT(moved, 0.1f);
    EXPECT_LT(moved, 5.0f);
    EXPECT_NEAR(cam->fieldOfView, 40, 1e-2f);
    // Viewport x 0.9 is 0.8 of the way from centre to edge. At 40 degrees and this aspect, a
    // half-width of 4 fills that at a distance of about 24.4, and the camera starts 28.3 away, so
    // it moves in by about 3.9, below the limit of 5.
    EXPECT_NEAR(cam->WorldToViewportPoint(b->position()).x, 0.9f, 0.01f);

    // Narrow group: the dolly stops at its limit and the zoom does the rest.
    a->SetPosition({-1, 0, 0});
    b->SetPosition({1, 0, 0});
    world.RunFrame(kDt);
    // A half-width of 1 would need a distance of about 6, far beyond the limit. The camera stops 5
    // in, about 23.3 away, and the lens narrows to roughly 11 degrees to reach the same 0.9.
    EXPECT_NEAR(Vec3::Distance(CamPos(), start), 5.0f, 1e-3f);
    EXPECT_LT(cam->fieldOfView, 40);
    EXPECT_GE(cam->fieldOfView, 5);
    EXPECT_NEAR(cam->WorldToViewportPoint(b->position()).x, 0.9f, 0.01f);
}

TEST_F(VcamTest, NoiseAtGainZeroIsStillAndOtherwiseShakesAroundThePose) {
    VirtualCamera* v = MakeVcam("Gameplay", {0, 10, -10}, {40, 0, 0}, 10, 40);
    auto* noise = v->gameObject()->AddComponent<BasicMultiChannelPerlin>();
    noise->profile = NoiseSettings::Handheld();
    noise->amplitudeGain = 0;
    const Vector3 pose(0, 10, -10);
    const Quaternion rot = Quat::Euler(40, 0, 0);
    for (int i = 0; i < 30; ++i) {
        world.RunFrame(kDt);
        // The comparison is exact on purpose: with no gain, the noise must not disturb the
        // position even by rounding.
        ASSERT_EQ(CamPos(), pose);
        ASSERT_LT(Quat::Angle(cam->transform()->rotation(), rot), 1e-3f);
    }
    noise->amplitudeGain = 1.5f;  // an impact shake
    float maxAngle = 0, maxDist = 0;
    int moves = 0;
    Vector3 last = CamPos();
    for (int i = 0; i < 30; ++i) {
        world.RunFrame(kDt);
        // Movement is counted per frame, so a single jump to a fixed offset would not pass. Asking
        // for 25 of 30 allows a few frames that are nearly still.
        if (Vec3::Distance(CamPos(), last) > 1e-5f) ++moves;
        last = CamPos();
        maxDist = std::max(maxDist, Vec3::Distance(CamPos(), pose));
        maxAngle = std::max(maxAngle, Quat::Angle(cam->transform()->rotation(), rot));
    }
    EXPECT_GE(moves, 25);
    EXPECT_GT(maxAngle, 0.05f);
    EXPECT_LT(maxAngle, 5.0f);  // bounded by the profile's amplitudes times the gain
    EXPECT_LT(maxDist, 0.5f);
    noise->amplitudeGain = 0;
    world.RunFrame(kDt);
    // The pose is exact again at once, so the shake is applied on top of the pose and does not
    // build up in it.
    EXPECT_EQ(CamPos(), pose);
}

namespace {
// The log is a global, so a test must clear it before it counts stages.
std::vector<std::string> gStages;

// Logs each stage and nudges the final state, to show its changes are kept.
class StageRecorder : public VirtualCameraExtension {
public:
    void PostPipelineStageCallback(VirtualCamera& vcam, CameraStage stage, VcamState& state, float) override {
        static const char* names[] = {"Body", "Aim", "Noise", "Finalize"};
        // The stage's integer value picks the name, so the names must stay in the same order as
        // the CameraStage values.
        gStages.push_back(names[static_cast<int>(stage)]);
        if (stage == CameraStage::Aim) aimLooked = state.hasLookAt;
        // The nudge goes into the state passed in, not into the virtual camera's transform.
        if (stage == CameraStage::Finalize) state.position.y += 1.0f;
        // Keep the vcam's own object unrotated, whatever the aim did.
        vcam.transform()->SetEulerAngles({0, 0, 0});
    }
    bool aimLooked = false;
};
}  // namespace

TEST_F(VcamTest, ExtensionRunsAfterEachStageAndItsChangesStick) {
    gStages.clear();
    VirtualCamera* v = MakeVcam("Gameplay", {0, 10, -10}, {30, 0, 0}, 10, 40);
    v->gameObject()->AddComponent<GroupComposer>()->frameDamping = 0;
    auto* rec = v->gameObject()->AddComponent<StageRecorder>();
    Transform* target = GameObject::Create("target")->transform();
    v->lookAt = target;
    world.RunFrame(kDt);
    world.RunFrame(kDt);
    // Two frames give two full runs in the same order.
    EXPECT_EQ(gStages, (std::vector<std::string>{"Body", "Aim", "Noise", "Finalize", "Body", "Aim", "Noise",
                                                  "Finalize"}));
    EXPECT_TRUE(rec->aimLooked);
    // Height 11 after two frames, and not 12, shows that the nudge starts afresh from the virtual
    // camera's position in each frame.
    ExpectNear(CamPos(), {0, 11, -10}, 1e-5f);
    EXPECT_LT(Quat::Angle(v->transform()->rotation(), Quat::Identity()), 1e-3f);
    // The camera still looks at the target (from the unnudged position).
    Vector3 look = Vec3::Normalized(Vector3(0, -10, 10));
    // The extension keeps turning the virtual camera's object back to no rotation, yet the camera
    // still aims at the target, so the aim reaches it through the state.
    EXPECT_NEAR(glm::dot(cam->transform()->forward(), look), 1.0f, 1e-4f);

    rec->SetEnabled(false);
    gStages.clear();
    world.RunFrame(kDt);
    // A disabled extension is not called for any stage, and the height falls back to 10 because
    // its nudge is gone.
    EXPECT_TRUE(gStages.empty());
    ExpectNear(CamPos(), {0, 10, -10}, 1e-5f);
}
