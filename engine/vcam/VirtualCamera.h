#pragma once
// Virtual cameras. Each VirtualCamera describes a shot (lens, pose, framing stages,
// noise); the CameraBrain on the object with the real Camera films with the
// highest-priority live one and blends when that changes.
//
// A virtual camera's object carries its stages as sibling components:
//   GroupComposer (aim stage, frames a TargetGroup by field of view and/or dolly),
//   BasicMultiChannelPerlin (noise stage), any VirtualCameraExtension (called after
//   every stage). Without stages the shot is the vcam's own transform and lens.
//
// Frame order: the brains run in the PostLateUpdate stage (VirtualCameraSystem, added
// to the World by the first brain that updates), so the camera lands where the vcams
// say after every LateUpdate and tween of the frame.
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/World.h"

class Camera;
class VirtualCamera;

struct LensSettings {
    float fieldOfView = 40.0f;  // vertical, degrees
    float nearClipPlane = 0.1f;
    float farClipPlane = 5000.0f;
    static LensSettings Lerp(const LensSettings& a, const LensSettings& b, float t);
};

// What a virtual camera says the camera should be this frame.
struct VcamState {
    LensSettings lens;
    Vector3 position{0, 0, 0};
    Quaternion rotation{1, 0, 0, 0};
    Vector3 referenceUp{0, 1, 0};
    // Point the aim stage looked at, when it had one.
    bool hasLookAt = false;
    Vector3 referenceLookAt{0, 0, 0};
    // Blends position linearly, rotation spherically and the lens linearly.
    static VcamState Lerp(const VcamState& a, const VcamState& b, float t);
};

enum class CameraStage { Body, Aim, Noise, Finalize };

// A stage component on a virtual camera's object. The vcam calls it in stage order;
// a deltaTime below 0 means "no previous frame: snap, do not damp".
class VirtualCameraStage : public Component {
public:
    virtual CameraStage Stage() const = 0;
    virtual void MutateCameraState(VirtualCamera& vcam, VcamState& state, float deltaTime) = 0;
    // The vcam went live again after a gap: forget damping history.
    virtual void OnTargetsReset() {}
};

// Hook after each stage of a vcam's update (Body, Aim, Noise, Finalize), in that order.
class VirtualCameraExtension : public Component {
public:
    virtual void PostPipelineStageCallback(VirtualCamera& vcam, CameraStage stage, VcamState& state,
                                           float deltaTime) = 0;
};

class VirtualCamera : public Component {
public:
    int priority = 10;
    LensSettings lens;
    Ref<Transform> follow;  // read by body stages (none built in: the body is the vcam's own pose)
    Ref<Transform> lookAt;  // read by aim stages (the GroupComposer frames its TargetGroup)

    void OnEnable() override;
    void OnDisable() override;

    // Enabled and its object active in the hierarchy.
    bool IsLive() const { return isActiveAndEnabled(); }
    // Runs Body, Aim, Noise, Finalize with the extensions after each; returns the state.
    const VcamState& UpdateCameraState(float deltaTime);
    // Last state computed by UpdateCameraState.
    const VcamState& State() const { return state_; }
    // Moves this vcam to the front of its priority level (ties go to the latest).
    void Prioritize();
    // Counter value of the last activation (OnEnable or Prioritize); larger is later.
    uint64_t activationStamp() const { return activationStamp_; }
    // Makes the next update snap instead of damping (e.g. after a teleport).
    void InvalidatePreviousState() { previousStateValid_ = false; }

    // The stage components on this object (null when absent).
    class GroupComposer* Composer() const;
    class BasicMultiChannelPerlin* Noise() const;

    // Live vcams in activation order (owned by their objects).
    static const std::vector<VirtualCamera*>& AllLive();

private:
    VcamState state_;
    uint64_t activationStamp_ = 0;
    uint64_t lastUpdateFrame_ = 0;
    bool previousStateValid_ = false;
};

// ---------------------------------------------------------------- noise

// One Perlin channel: amplitude (metres or degrees) at a frequency (Hz).
struct NoiseParams {
    float frequency = 0.0f;
    float amplitude = 0.0f;
};
struct NoiseChannel3 {
    NoiseParams x, y, z;
};
// A noise profile: layered channels for position (camera local, metres) and for
// rotation (Euler degrees). Plain data, shared between vcams.
struct NoiseSettings {
    std::vector<NoiseChannel3> position;
    std::vector<NoiseChannel3> orientation;
    // A hand-held shake of moderate size, the usual choice for impacts.
    static std::shared_ptr<const NoiseSettings> Handheld();
};

// Noise stage: profile scaled by amplitudeGain and sped up by frequencyGain.
// A gain of 0 leaves the camera exactly still.
class BasicMultiChannelPerlin : public VirtualCameraStage {
public:
    std::shared_ptr<const NoiseSettings> profile;
    float amplitudeGain = 1.0f;
    float frequencyGain = 1.0f;
    float seed = 0.0f;  // moves this camera along the noise field; same seed, same shake

    CameraStage Stage() const override { return CameraStage::Noise; }
    void MutateCameraState(VirtualCamera& vcam, VcamState& state, float deltaTime) override;

private:
    double noiseTime_ = 0;
};

// ---------------------------------------------------------------- target group

// A weighted set of transforms framed together. Members with weight <= 0 are ignored,
// destroyed members are skipped (their entries stay until removed).
class TargetGroup : public Component {
public:
    struct Target {
        Ref<Transform> target;
        float weight = 1.0f;
        float radius = 0.0f;
    };
    std::vector<Target> targets;

    void AddMember(Transform* t, float weight, float radius);
    // Removes every entry of t; no-op when absent.
    void RemoveMember(Transform* t);
    // Index of t in targets, or -1.
    int FindMember(Transform* t) const;
    // True when no member counts (no live member with weight > 0).
    bool IsEmpty() const;

    // Weighted average of the counting members' positions; own position when empty.
    Vector3 WeightedAveragePosition() const;
    // Box holding every counting member's sphere; a zero box at the own position when empty.
    void BoundingBox(Vector3& center, Vector3& size) const;
    // Sphere holding every counting member's sphere (centred on the box centre).
    void BoundingSphere(Vector3& center, float& radius) const;
};

// ---------------------------------------------------------------- group composer

// Aim stage that frames the TargetGroup on the vcam's lookAt object (a plain lookAt
// transform counts as a group of one point). Rotation looks at the group's box centre
// (or stays the vcam's own with aimAtGroup false); the framing comes from the field of
// view within [minimumFOV, maximumFOV] and/or a dolly along the view axis.
class GroupComposer : public VirtualCameraStage {
public:
    enum class FramingMode { Horizontal, Vertical, HorizontalAndVertical };
    enum class AdjustmentMode { ZoomOnly, DollyOnly, DollyThenZoom };

    float groupFramingSize = 0.8f;  // fraction of the screen the group should fill
    FramingMode framingMode = FramingMode::HorizontalAndVertical;
    AdjustmentMode adjustmentMode = AdjustmentMode::ZoomOnly;
    float frameDamping = 2.0f;  // seconds to settle the framing; 0 snaps
    float aimDamping = 0.0f;    // seconds to settle the look direction; 0 snaps
    bool aimAtGroup = true;
    float minimumFOV = 3.0f;
    float maximumFOV = 60.0f;
    // Dolly limits (metres): how far in/out of the vcam's own position, and the
    // allowed distance to the group centre.
    float maxDollyIn = 5000.0f;
    float maxDollyOut = 5000.0f;
    float minimumDistance = 1.0f;
    float maximumDistance = 5000.0f;

    CameraStage Stage() const override { return CameraStage::Aim; }
    void MutateCameraState(VirtualCamera& vcam, VcamState& state, float deltaTime) override;
    void OnTargetsReset() override { hasHistory_ = false; }

    // Field of view (degrees) that frames the group seen from `position` with `rotation`
    // at groupFramingSize, before the limits. 180 when a member is behind the camera.
    float RequiredFieldOfView(const TargetGroup* group, const Vector3& position, const Quaternion& rotation,
                              float aspect) const;
    // Last framing written (degrees / metres), for debugging and tests.
    float lastFieldOfView() const { return lastFov_; }
    float lastDolly() const { return lastDolly_; }

private:
    bool hasHistory_ = false;
    float lastFov_ = 0;
    float lastDolly_ = 0;
    Quaternion lastRotation_{1, 0, 0, 0};
};

// ---------------------------------------------------------------- brain

struct CameraBlendDefinition {
    enum class Style { Cut, EaseInOut, EaseIn, EaseOut, Linear };
    Style style = Style::EaseInOut;
    float time = 2.0f;  // seconds
    // Eased weight of the incoming camera for linear progress t in [0, 1].
    float Evaluate(float t) const;
};

class CameraBrain : public Component {
public:
    CameraBlendDefinition defaultBlend;
    bool ignoreTimeScale = false;  // blends and damping in real time when true
    // Raised with (incoming, outgoing-or-null) when the active vcam changes.
    Event<VirtualCamera*, VirtualCamera*> cameraActivated;

    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;  // makes sure the VirtualCameraSystem runs this frame

    // Picks the active vcam, advances the blend, writes the Camera. Called by the system.
    void ManualUpdate(float deltaTime);

    // Highest-priority live vcam as of the last update (null when none).
    VirtualCamera* ActiveVirtualCamera() const { return active_.get(); }
    bool IsBlending() const { return blending_; }
    // Incoming weight of the running blend in [0, 1] (1 when not blending).
    float BlendWeight() const;
    // What the camera was given in the last update.
    const VcamState& CurrentCameraState() const { return output_; }

    // Highest priority live vcam right now (ties: most recently activated).
    static VirtualCamera* PickLive();
    // Enabled brains in enable order.
    static const std::vector<CameraBrain*>& All();

private:
    Ref<VirtualCamera> active_;
    Ref<VirtualCamera> blendFrom_;  // live source of the running blend, when still live
    VcamState blendFromState_;    // frozen source when blendFrom_ is gone
    bool blending_ = false;
    float blendElapsed_ = 0;
    CameraBlendDefinition blend_;
    VcamState output_;
    bool hasOutput_ = false;
    bool warnedNoCamera_ = false;
};

// Runs every enabled brain in PostLateUpdate. Added on demand by CameraBrain; add it
// yourself with World::AddSystem to control its order.
class VirtualCameraSystem : public EngineSystem {
public:
    int order() const override { return 100; }
    void PostLateUpdate() override;
    static void Ensure(World& world);
};
