/*
 * Tests the Animator on a small arm whose poses are known in advance. The fixture builds the bones
 * and a two-layer controller whose states turn the upper arm by fixed angles, so one measured
 * angle tells which state or blend is showing. Tests start states with Play or CrossFade, step
 * time with RunFrame and then compare state info, arm angle or hand position. GoogleTest makes a
 * new fixture for each test, so nothing carries over.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/World.h"

namespace {
constexpr float kDt = 1.0f / 60.0f;

// Upper-arm swing about z (degrees) for a state; the arm hangs down at 0.
PoseFunction Swing(float degrees, float* seenTime = nullptr) {
    // Keeps the pointer itself, so seenTime must outlive the pose function; the fixture passes one
    // of its own members.
    return [degrees, seenTime](Pose& pose, float t, const Animator&) {
        pose.SetLocalEulerAngles(HumanBodyBones::LeftUpperArm, {0, 0, degrees});
        if (seenTime) *seenTime = t;
    };
}

struct AnimatorTest : ::testing::Test {
    World world;
    GameObject* body = nullptr;
    Animator* anim = nullptr;
    Transform *hips = nullptr, *upper = nullptr, *lower = nullptr, *hand = nullptr;
    // Negative until Walk's pose function has run, since a fraction of a cycle is never below 0.
    float walkSeen = -1;

    void SetUp() override {
        body = GameObject::Create("npc");
        hips = GameObject::Create("hips", body->transform())->transform();
        hips->SetLocalPosition({0, 1, 0});
        upper = GameObject::Create("upperArm", hips)->transform();
        upper->SetLocalPosition({-0.3f, 0.4f, 0});
        lower = GameObject::Create("lowerArm", upper)->transform();
        lower->SetLocalPosition({0, -0.3f, 0.02f});  // a slight bend forward
        hand = GameObject::Create("hand", lower)->transform();
        hand->SetLocalPosition({0, -0.28f, 0});

        auto c = std::make_shared<AnimatorController>();
        // The name is left at its default, which the tests rely on when they ask for "Base
        // Layer.Idle1".
        AnimatorLayerDesc base;
        // After the name come the length in seconds and whether the state loops. Idle1 is 2 s long
        // so that seconds and normalised time cannot be mixed up unnoticed.
        base.states = {
            {"Idle1", 2.0f, true, 1.0f, Swing(0)},
            {"Walk", 1.0f, true, 1.0f, Swing(90, &walkSeen)},
            {"Caught", 0.5f, false, 1.0f,
             [](Pose& pose, float t, const Animator&) {
                 // The angle grows with time, which lets a test see where a state that does not
                 // loop stops: 30 degrees at t = 1.
                 pose.SetLocalEulerAngles(HumanBodyBones::LeftUpperArm, {0, 0, -30 * t});
             }},
            {"Uncapture.Uncapture", 1.0f, false, 1.0f, Swing(10)},
        };
        AnimatorLayerDesc upperLayer;
        upperLayer.name = "Wave";
        // Starts without influence, so tests of the base layer see its pose alone.
        upperLayer.defaultWeight = 0;
        // Leaves layer 0 as the only one expected to call IK receivers.
        upperLayer.ikPass = false;
        upperLayer.states = {{"Wave", 1.0f, true, 1.0f, Swing(60)}};
        c->layers = {base, upperLayer};
        c->parameters = {{"HandWeight", AnimatorControllerParameterType::Float, 0},
                         {"Running", AnimatorControllerParameterType::Bool, 0}};

        anim = body->AddComponent<Animator>();
        anim->SetController(c);
        HumanRig rig;
        rig.hips = hips;
        rig.leftUpperArm = upper;
        rig.leftLowerArm = lower;
        rig.leftHand = hand;
        anim->SetRig(rig);
    }
    // The angle carries no sign: Caught turns the arm by -30 degrees and reads as 30.
    float ArmAngle() const { return Quat::Angle(upper->localRotation(), Quat::Identity()); }
};
}  // namespace

TEST_F(AnimatorTest, PlayAtANormalisedTimeReportsItAndAdvances) {
    struct Case {
        const char* name;
        float t;
        const char* shortName;
        float length;
    };
    // Covers a plain name, a name with its layer in front, and a state whose own name contains a
    // dot and must not be taken for a layer and a state.
    const Case cases[] = {
        {"Walk", 0.3f, "Walk", 1.0f},
        {"Base Layer.Idle1", 0.75f, "Idle1", 2.0f},
        {"Uncapture.Uncapture", 0.5f, "Uncapture.Uncapture", 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Layer -1 names no layer, so the state has to be found by its name.
        anim->Play(c.name, -1, c.t);
        AnimatorStateInfo info = anim->GetCurrentAnimatorStateInfo(0);
        EXPECT_TRUE(info.IsName(c.shortName));
        EXPECT_TRUE(info.IsName(std::string("Base Layer.") + c.shortName));
        EXPECT_FALSE(info.IsName("Caught"));
        EXPECT_EQ(info.shortNameHash, Animator::StringToHash(c.shortName));
        EXPECT_FLOAT_EQ(info.normalizedTime, c.t);
        EXPECT_FLOAT_EQ(info.length, c.length);
        world.RunFrame(0.1f);
        // Normalised time advances by seconds over length: Idle1 goes from 0.75 to 0.75 + 0.1 / 2
        // = 0.80.
        EXPECT_NEAR(anim->GetCurrentAnimatorStateInfo(0).normalizedTime, c.t + 0.1f / c.length, 1e-5f);
    }
    // Looping states keep counting; the pose sees the fraction of the cycle.
    anim->Play("Walk", 0, 2.95f);
    // At double speed a frame of 0.05 s adds 0.1 to the 1 s Walk: 2.95 becomes 3.05, and the pose
    // is given 0.05.
    anim->speed = 2;
    world.RunFrame(0.05f);
    EXPECT_NEAR(anim->GetCurrentAnimatorStateInfo(0).normalizedTime, 3.05f, 1e-5f);
    EXPECT_NEAR(walkSeen, 0.05f, 1e-4f);
    EXPECT_NEAR(ArmAngle(), 90, 1e-3f);
}

TEST_F(AnimatorTest, PlayDefaultsAndBadNamesChangeNothingOdd) {
    anim->Play("Walk", 0, 0.4f);
    anim->Play("Walk");  // already playing: keeps its time
    EXPECT_FLOAT_EQ(anim->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.4f);
    anim->Play("Caught");  // another state: from the start
    EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsName("Caught"));
    EXPECT_FLOAT_EQ(anim->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.0f);
    // Three requests that cannot be met: an unknown name for Play, the same for CrossFade, and a
    // known state on the wrong layer. Caught must survive them all.
    anim->Play("NoSuchState");
    anim->CrossFade("NoSuchState", 0.1f);
    anim->Play("Walk", 1);  // exists, but not on that layer
    EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsName("Caught"));
    // There is no layer 7; the info returned for it must match no state.
    EXPECT_FALSE(anim->GetCurrentAnimatorStateInfo(7).IsName("Caught"));
    EXPECT_EQ(anim->GetLayerIndex("Wave"), 1);

    // Non-looping states stop on their last pose.
    world.RunFrame(0.3f);
    // Together 0.6 s of a 0.5 s state: the reported time runs on to 1.2, while the pose is held at
    // t = 1, which is 30 degrees.
    world.RunFrame(0.3f);
    EXPECT_GT(anim->GetCurrentAnimatorStateInfo(0).normalizedTime, 1.0f);
    EXPECT_NEAR(ArmAngle(), 30, 1e-3f);

    auto* bare = GameObject::Create("bare")->AddComponent<Animator>();
    EXPECT_EQ(bare->layerCount(), 0);
    bare->Play("Uncapture.Uncapture");  // no controller: a warning, no crash
    world.RunFrame(kDt);
}

TEST_F(AnimatorTest, CrossFadeWeightsRiseFromZeroToOneOverTheTransition) {
    anim->Play("Idle1", 0, 0);
    world.RunFrame(kDt);
    // The last argument is where Walk starts, half way through its cycle.
    anim->CrossFade("Walk", 0.25f, 0, 0.5f);  // a quarter of Idle1's 2 s
    ASSERT_TRUE(anim->IsInTransition(0));
    EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsName("Idle1"));
    EXPECT_TRUE(anim->GetNextAnimatorStateInfo(0).IsName("Walk"));
    EXPECT_FLOAT_EQ(anim->GetAnimatorTransitionInfo(0).duration, 0.5f);
    float lastW = 0;
    // Nine frames of 0.05 s cover 0.45 s of the 0.5 s fade, so the weight ends at 0.9 with the
    // transition still running.
    for (int i = 1; i <= 9; ++i) {
        world.RunFrame(0.05f);
        ASSERT_TRUE(anim->IsInTransition(0));
        float w = anim->GetAnimatorTransitionInfo(0).normalizedTime;
        EXPECT_NEAR(w, 0.1f * static_cast<float>(i), 1e-4f);
        EXPECT_GT(w, lastW);
        lastW = w;
        // Idle1 holds 0 degrees and Walk 90, so a weight of 0.3 gives 27.
        EXPECT_NEAR(ArmAngle(), 90 * w, 0.02f);  // the pose follows the weight
    }
    // Walk's own time runs during the fade: it entered at 0.5 and has gained 0.45 of its 1 s
    // length.
    EXPECT_NEAR(anim->GetNextAnimatorStateInfo(0).normalizedTime, 0.5f + 0.45f, 1e-4f);
    anim->CrossFade("Walk", 0.25f);  // asking again does not restart the fade
    EXPECT_NEAR(anim->GetAnimatorTransitionInfo(0).normalizedTime, 0.9f, 1e-4f);
    // Brings the fade to 0.51 s, a little past its end, so rounding cannot leave it unfinished.
    world.RunFrame(0.06f);
    EXPECT_FALSE(anim->IsInTransition(0));
    EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsName("Walk"));
    EXPECT_NEAR(ArmAngle(), 90, 1e-3f);
}

TEST_F(AnimatorTest, UpperLayerOverridesByItsWeight) {
    anim->Play("Walk");
    anim->Play("Wave", 1);
    world.RunFrame(kDt);
    EXPECT_NEAR(ArmAngle(), 90, 1e-3f);  // weight 0: no effect
    anim->SetLayerWeight(1, 0.5f);
    world.RunFrame(kDt);
    // Half way between Walk's 90 degrees and Wave's 60.
    EXPECT_NEAR(ArmAngle(), 75, 1e-3f);
    anim->SetLayerWeight(1, 3.0f);  // clamped to 1
    world.RunFrame(kDt);
    EXPECT_NEAR(ArmAngle(), 60, 1e-3f);
}

TEST_F(AnimatorTest, DampedParameterConvergesWithoutOvershoot) {
    struct Case {
        float target, dampTime, timeScale;
    };
    // Last row: the hand-IK blend, fed a fifth of the frame time.
    for (const Case& c : {Case{1, 0.1f, 1}, Case{-3, 0.5f, 1}, Case{1, 0.1f, 0.2f}}) {
        // Each case starts again from 0, because the parameter keeps its value between them.
        anim->SetFloat("HandWeight", 0);
        float last = 0;
        float seconds = 0;
        // Five seconds is at least ten damping times in each row: the last one receives only 1 s
        // of damped time, against a dampTime of 0.1.
        while (seconds < 5.0f) {
            anim->SetFloat("HandWeight", c.target, c.dampTime, kDt * c.timeScale);
            float v = anim->GetFloat("HandWeight");
            // Monotonic towards the target and never past it.
            EXPECT_GE((v - last) * c.target, -1e-6f);
            // Multiplying by the target lets one check serve both signs: for -3, a value of -2.9
            // gives 8.7 against a limit just over 9.
            EXPECT_LE(v * c.target, c.target * c.target * (1 + 1e-4f));
            last = v;
            seconds += kDt;
        }
        // The tolerance scales with the target, 0.003 for -3.
        EXPECT_NEAR(last, c.target, 1e-3f * std::fabs(c.target));
    }
    EXPECT_FLOAT_EQ(anim->GetFloat("Nope"), 0.0f);  // unknown: warns, reads 0
    anim->SetBool("Running", true);
    EXPECT_TRUE(anim->GetBool("Running"));
}

namespace {
// Reaches the left hand for a target during the IK pass, like a hand-IK component.
class HandReach : public Component, public IAnimatorIKReceiver {
public:
    // Must be set before the first frame, since the callback uses it without a check.
    Ref<Animator> animator;
    Vector3 target{0, 0, 0};
    float weight = 1;
    // One entry per callback, so the test can check both which layers called and how often.
    std::vector<int> layers;
    void OnAnimatorIK(int layer) override {
        layers.push_back(layer);
        animator->SetIKPositionWeight(AvatarIKGoal::LeftHand, weight);
        animator->SetIKRotationWeight(AvatarIKGoal::LeftHand, weight);
        animator->SetIKPosition(AvatarIKGoal::LeftHand, target);
        animator->SetIKRotation(AvatarIKGoal::LeftHand, Quat::Euler(0, 90, 0));
    }
};
}  // namespace

TEST_F(AnimatorTest, HandIkReachesTargetsAndWeightZeroKeepsThePose) {
    anim->Play("Idle1");
    world.RunFrame(kDt);
    // These are taken before the IK component is added, so they describe the animated pose alone.
    const Vector3 shoulder = upper->position();
    const Vector3 animatedHand = hand->position();
    const Quaternion animatedElbow = lower->rotation();
    // The length of the straight arm. The lower arm's offset (0, -0.3, 0.02) is about 0.3007 long
    // and the hand adds 0.28, giving about 0.5807.
    const float reach = 0.3f * std::sqrt(1 + 0.02f * 0.02f / 0.09f) + 0.28f;

    auto* ik = body->AddComponent<HandReach>();
    ik->animator = anim;
    // All four lie within reach, about 0.51, 0.37, 0.19 and 0.49 from the shoulder, so the hand is
    // expected to arrive exactly.
    const Vector3 targets[] = {shoulder + Vector3(0, -0.5f, 0.1f), shoulder + Vector3(0.2f, 0.1f, 0.3f),
                               shoulder + Vector3(-0.1f, 0.05f, 0.15f), shoulder + Vector3(0, 0.45f, 0.2f)};
    for (const Vector3& t : targets) {
        ik->target = t;
        world.RunFrame(kDt);
        EXPECT_LT(Vec3::Distance(hand->position(), t), 1e-3f);
        EXPECT_LT(Quat::Angle(hand->rotation(), Quat::Euler(0, 90, 0)), 0.01f);
        EXPECT_NEAR(Vec3::Distance(shoulder, upper->position()), 0, 1e-6f);  // the shoulder stays put
    }
    for (int l : ik->layers) EXPECT_EQ(l, 0);  // only the layer with an IK pass
    // One frame was run for each of the four targets, so more entries would mean repeated calls
    // within a frame.
    EXPECT_EQ(ik->layers.size(), 4u);

    // Out of reach: the arm points straight at it.
    ik->target = shoulder + Vector3(2, 0, 0);
    world.RunFrame(kDt);
    // The target is 2 away along x, so the hand should stop at the arm's full length in that
    // direction.
    EXPECT_LT(Vec3::Distance(hand->position(), shoulder + Vector3(reach, 0, 0)), 1e-3f);

    // Half weight goes half way, and stays there frame after frame.
    ik->target = shoulder + Vector3(0.1f, -0.3f, 0.2f);
    ik->weight = 0.5f;
    // Repeated to show that each frame blends from the animated pose. Blending from the last IK
    // result would carry the hand to three quarters of the way on the second frame.
    for (int i = 0; i < 3; ++i) {
        world.RunFrame(kDt);
        EXPECT_LT(Vec3::Distance(hand->position(), (animatedHand + ik->target) * 0.5f), 1e-3f);
    }

    ik->weight = 0;
    world.RunFrame(kDt);
    // With no weight both the hand and the elbow must return to the animated pose, leaving nothing
    // of the earlier reach.
    EXPECT_LT(Vec3::Distance(hand->position(), animatedHand), 1e-6f);
    EXPECT_LT(Quat::Angle(lower->rotation(), animatedElbow), 1e-3f);

    // Emptied first, so an entry found below could only come from a call made after disabling.
    ik->layers.clear();
    ik->SetEnabled(false);  // disabled receivers are not called
    world.RunFrame(kDt);
    EXPECT_TRUE(ik->layers.empty());
}

TEST_F(AnimatorTest, DisabledAnimatorHoldsStill) {
    anim->Play("Walk", 0, 0.2f);
    anim->SetEnabled(false);
    world.RunFrame(0.1f);
    EXPECT_FLOAT_EQ(anim->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.2f);
    // Walk would have turned the arm to 90 degrees; 0 shows that Play alone does not pose it and
    // that the disabled frame applied nothing.
    EXPECT_NEAR(ArmAngle(), 0, 1e-4f);
    anim->SetEnabled(true);
    world.RunFrame(0.1f);
    // Time continues from 0.2 and reaches 0.3, not 0.4: the frame spent disabled is not made up.
    EXPECT_NEAR(anim->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.3f, 1e-5f);
}
