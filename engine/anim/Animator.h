#pragma once
// Procedural animator. An AnimatorController (plain data, shared by every character of
// a kind) lists layers of named states; each state has a length, a loop flag and a
// pose function that writes bone rotations/positions into a Pose. The Animator plays
// one state per layer (cross-fading between two), blends the layers onto the rig's
// bind pose, writes the bones, then runs the IK pass: OnAnimatorIK on every enabled
// IAnimatorIKReceiver of its object, then two-bone IK for the hand and foot goals.
// Every bound bone is written each frame (its bind pose where no state writes it), so
// IK results never pile up from frame to frame and other code should not pose them.
//
// Frame order: animators advance in the AnimatorSystem, after Update and routines and
// tweens (stage 5), before LateUpdate, so LateUpdate code sees this frame's pose and
// may still adjust it. The system is added to the World by the first animator that
// updates; Animator::Evaluate(dt) steps one by hand.
//
// States drive procedural poses; the game supplies the poses for its characters.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/World.h"

class Animator;

enum class HumanBodyBones {
    Hips, Spine, Chest, Neck, Head,
    LeftUpperArm, LeftLowerArm, LeftHand,
    RightUpperArm, RightLowerArm, RightHand,
    LeftUpperLeg, LeftLowerLeg, LeftFoot,
    RightUpperLeg, RightLowerLeg, RightFoot,
    Count
};

// The character's bones. Unset bones are simply not posed.
struct HumanRig {
    Ref<Transform> hips, spine, chest, neck, head;
    Ref<Transform> leftUpperArm, leftLowerArm, leftHand;
    Ref<Transform> rightUpperArm, rightLowerArm, rightHand;
    Ref<Transform> leftUpperLeg, leftLowerLeg, leftFoot;
    Ref<Transform> rightUpperLeg, rightLowerLeg, rightFoot;
    Ref<Transform>& Bone(HumanBodyBones b);
    const Ref<Transform>& Bone(HumanBodyBones b) const;
};

// Local pose of every bone of an animator: human bones first (HumanBodyBones order),
// then extra bones added with Animator::AddBone. Starts as the bind pose.
class Pose {
public:
    int boneCount() const { return static_cast<int>(bones_.size()); }
    void SetLocalRotation(int bone, const Quaternion& q);
    void SetLocalPosition(int bone, const Vector3& p);
    void SetLocalEulerAngles(int bone, const Vector3& degrees);
    Quaternion LocalRotation(int bone) const;  // identity for an unknown bone
    Vector3 LocalPosition(int bone) const;     // zero for an unknown bone
    Quaternion BindRotation(int bone) const;
    Vector3 BindPosition(int bone) const;
    bool Written(int bone) const;  // set by a pose function since the pose was reset

    void SetLocalRotation(HumanBodyBones b, const Quaternion& q) { SetLocalRotation(static_cast<int>(b), q); }
    void SetLocalPosition(HumanBodyBones b, const Vector3& p) { SetLocalPosition(static_cast<int>(b), p); }
    void SetLocalEulerAngles(HumanBodyBones b, const Vector3& d) { SetLocalEulerAngles(static_cast<int>(b), d); }
    Quaternion LocalRotation(HumanBodyBones b) const { return LocalRotation(static_cast<int>(b)); }
    Vector3 LocalPosition(HumanBodyBones b) const { return LocalPosition(static_cast<int>(b)); }

    // Engine side.
    struct Bone {
        Vector3 position{0, 0, 0};
        Quaternion rotation{1, 0, 0, 0};
        Vector3 bindPosition{0, 0, 0};
        Quaternion bindRotation{1, 0, 0, 0};
        bool written = false;
    };
    std::vector<Bone>& bones() { return bones_; }
    const std::vector<Bone>& bones() const { return bones_; }
    void ResetToBind();
    // this = lerp(this, other, t) for every bone; `onlyWritten` leaves bones other
    // did not write untouched (layer overrides).
    void BlendFrom(const Pose& other, float t, bool onlyWritten);

private:
    std::vector<Bone> bones_;
};

// Writes the state's pose at normalizedTime (looping states get [0, 1), others are
// clamped to [0, 1]). The animator is passed for its parameters.
using PoseFunction = std::function<void(Pose& pose, float normalizedTime, const Animator& animator)>;

struct AnimatorStateDesc {
    std::string name;    // dotted names are fine ("Uncapture.Uncapture")
    float length = 1.0f; // seconds at speed 1
    bool loop = true;
    float speed = 1.0f;
    PoseFunction pose;   // may be empty: the state holds the bind pose
};

struct AnimatorLayerDesc {
    std::string name = "Base Layer";
    float defaultWeight = 1.0f;  // layer 0 is always at full weight
    bool ikPass = true;          // OnAnimatorIK(layer) is called for this layer
    std::vector<AnimatorStateDesc> states;
    std::string defaultState;    // empty: the first state
};

enum class AnimatorControllerParameterType { Float, Int, Bool, Trigger };
struct AnimatorParameterDesc {
    std::string name;
    AnimatorControllerParameterType type = AnimatorControllerParameterType::Float;
    float defaultValue = 0;  // bools and triggers: non-zero is true
};

struct AnimatorController {
    std::vector<AnimatorLayerDesc> layers;
    std::vector<AnimatorParameterDesc> parameters;
};

struct AnimatorStateInfo {
    int fullPathHash = 0;   // hash of "Layer.State"
    int shortNameHash = 0;  // hash of "State"
    std::string name;
    std::string fullPath;
    float normalizedTime = 0;  // whole part: completed loops
    float length = 0;          // seconds
    float speed = 1;
    bool loop = false;
    // True for the short name or the layer-qualified path.
    bool IsName(const std::string& n) const;
};

struct AnimatorTransitionInfo {
    int nameHash = 0;          // destination state's full path hash, 0 when none
    float normalizedTime = 0;  // progress of the fade in [0, 1]
    float duration = 0;        // seconds
};

enum class AvatarIKGoal { LeftFoot, RightFoot, LeftHand, RightHand };

// Implemented by a component on the animator's object to set IK goals each frame.
class IAnimatorIKReceiver {
public:
    virtual ~IAnimatorIKReceiver() = default;
    virtual void OnAnimatorIK(int layerIndex) = 0;
};

class Animator : public Component {
public:
    enum class UpdateMode { Normal, UnscaledTime };

    float speed = 1.0f;
    UpdateMode updateMode = UpdateMode::Normal;

    void OnEnable() override;
    void OnDisable() override;
    Animator();
    void Update() override;  // makes sure the AnimatorSystem runs this frame

    // Stable 32-bit hash of a state or parameter name.
    static int StringToHash(const std::string& name);

    // --- setup ---
    // Shares the controller; every layer starts its default state at time 0 and
    // parameters take their defaults. Null leaves the animator without layers.
    void SetController(std::shared_ptr<const AnimatorController> controller);
    const AnimatorController* controller() const { return controller_.get(); }
    // Assigns the rig and records its current local pose as the bind pose.
    void SetRig(const HumanRig& rig);
    const HumanRig& rig() const { return rig_; }
    Transform* GetBoneTransform(HumanBodyBones b) const;
    // Adds a non-human bone to the pose (bind pose taken now); returns its index.
    int AddBone(Transform* bone);
    // Re-reads the bind pose from the bones' current local values.
    void Rebind();

    // --- states ---
    int layerCount() const { return static_cast<int>(layers_.size()); }
    std::string GetLayerName(int layer) const;
    int GetLayerIndex(const std::string& name) const;  // -1 when absent
    float GetLayerWeight(int layer) const;
    void SetLayerWeight(int layer, float weight);       // clamped to [0, 1]
    bool HasState(int layer, int stateHash) const;      // short or full path hash

    static constexpr float kKeepTime = -std::numeric_limits<float>::infinity();
    // Jumps to a state (short name or "Layer.State"). layer -1: the first layer that
    // has it. normalizedTime kKeepTime: keep the time if already playing, else 0.
    // Cancels the layer's transition. Unknown states log a warning and change nothing.
    void Play(const std::string& state, int layer = -1, float normalizedTime = kKeepTime);
    // Fades from the current state to `state` over normalizedTransitionDuration times
    // the current state's length; the new state starts at normalizedTimeOffset.
    // Asking again for the state already being faded to changes nothing.
    void CrossFade(const std::string& state, float normalizedTransitionDuration, int layer = -1,
                   float normalizedTimeOffset = 0.0f);
    void CrossFadeInFixedTime(const std::string& state, float seconds, int layer = -1,
                              float normalizedTimeOffset = 0.0f);
    // The playing state (the source while fading); an empty info for a bad layer.
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    // The state being faded to; an empty info when not fading.
    AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const;
    AnimatorTransitionInfo GetAnimatorTransitionInfo(int layer) const;
    bool IsInTransition(int layer) const;

    // --- parameters (unknown names log one warning and read as 0 / false) ---
    void SetFloat(const std::string& name, float value);
    // Moves towards value as a critically damped spring (never overshoots).
    void SetFloat(const std::string& name, float value, float dampTime, float deltaTime);
    float GetFloat(const std::string& name) const;
    void SetInteger(const std::string& name, int value);
    int GetInteger(const std::string& name) const;
    void SetBool(const std::string& name, bool value);
    bool GetBool(const std::string& name) const;
    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name);
    // Reads a trigger and clears it (pose functions and game code consume triggers).
    bool ConsumeTrigger(const std::string& name);
    bool HasParameter(const std::string& name) const;

    // --- IK (goals persist until changed; weights clamped to [0, 1]) ---
    void SetIKPositionWeight(AvatarIKGoal goal, float weight);
    void SetIKRotationWeight(AvatarIKGoal goal, float weight);
    void SetIKPosition(AvatarIKGoal goal, const Vector3& worldPosition);
    void SetIKRotation(AvatarIKGoal goal, const Quaternion& worldRotation);
    float GetIKPositionWeight(AvatarIKGoal goal) const;
    float GetIKRotationWeight(AvatarIKGoal goal) const;
    Vector3 GetIKPosition(AvatarIKGoal goal) const;
    Quaternion GetIKRotation(AvatarIKGoal goal) const;

    // Advances states by deltaTime * speed, poses the bones and runs the IK pass.
    void Evaluate(float deltaTime);
    // The pose written by the last Evaluate (before IK).
    const Pose& pose() const { return pose_; }

    // Enabled animators in enable order.
    static const std::vector<Animator*>& All();

private:
    struct StateRef {
        int state = -1;
        float normalizedTime = 0;
    };
    struct LayerRuntime {
        float weight = 1;
        StateRef current;
        StateRef next;
        bool fading = false;
        float fadeElapsed = 0;
        float fadeDuration = 0;
    };
    struct Param {
        std::string name;
        int hash = 0;
        AnimatorControllerParameterType type;
        float value = 0;
        float velocity = 0;  // damping state
    };
    struct IKGoal {
        float positionWeight = 0, rotationWeight = 0;
        Vector3 position{0, 0, 0};
        Quaternion rotation{1, 0, 0, 0};
    };

    bool FindState(const std::string& name, int& layer, int& state) const;
    const AnimatorStateDesc* StateDesc(int layer, int state) const;
    AnimatorStateInfo MakeInfo(int layer, const StateRef& s) const;
    void PoseState(int layer, const StateRef& s, Pose& out) const;
    Param* FindParam(const std::string& name, AnimatorControllerParameterType type);
    bool ResolveState(const char* call, const std::string& name, int& layer, int& state) const;
    void FadeTo(int layer, int state, float seconds, float normalizedTimeOffset);
    const Param* FindParam(const std::string& name, AnimatorControllerParameterType type) const;
    void WarnOnce(const std::string& key, const std::string& text) const;
    void ApplyPose();
    void RunIK();
    void SolveLimb(AvatarIKGoal goal);

    std::shared_ptr<const AnimatorController> controller_;
    std::vector<LayerRuntime> layers_;
    std::vector<Param> params_;
    HumanRig rig_;
    std::vector<Ref<Transform>> extraBones_;
    Pose pose_;
    Pose scratch_;
    Pose scratch2_;
    IKGoal goals_[4];
    mutable std::vector<std::string> warned_;
};

// Steps every enabled animator after routines and tweens. Added on demand.
class AnimatorSystem : public EngineSystem {
public:
    int order() const override { return 100; }
    void AfterRoutines() override;
    static void Ensure(World& world);
};
