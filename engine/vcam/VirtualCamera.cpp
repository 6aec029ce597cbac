/*
 * Turns a virtual camera's components into one camera pose and supplies the noise and target-group
 * maths around it. UpdateCameraState starts from the object's own transform and lens, passes a
 * single VcamState through the four stage slots and stores the result in state_. The stored frame
 * number and validity flag decide whether a call reuses that result, damps from it or snaps.
 * Enabled cameras share one list and one rising activation counter. A TargetGroup works out its
 * average, box or sphere afresh on each call.
 */
#include "engine/vcam/VirtualCamera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Diagnostics.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"

namespace {
std::vector<VirtualCamera*>& LiveList() {
    static std::vector<VirtualCamera*> v;
    return v;
}
// Incremented before use, so the first stamp is 1 and a stamp of 0 means never activated.
uint64_t gActivationCounter = 0;

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

// Does not clamp t: fields of view 40 and 60 at t = 1.5 give 70. VcamState::Lerp clamps before it
// calls this.
LensSettings LensSettings::Lerp(const LensSettings& a, const LensSettings& b, float t) {
    LensSettings r;
    r.fieldOfView = Mathf::LerpUnclamped(a.fieldOfView, b.fieldOfView, t);
    r.nearClipPlane = Mathf::LerpUnclamped(a.nearClipPlane, b.nearClipPlane, t);
    r.farClipPlane = Mathf::LerpUnclamped(a.farClipPlane, b.farClipPlane, t);
    return r;
}

VcamState VcamState::Lerp(const VcamState& a, const VcamState& b, float t) {
    t = Mathf::Clamp01(t);
    VcamState r;
    r.lens = LensSettings::Lerp(a.lens, b.lens, t);
    r.position = a.position + (b.position - a.position) * t;
    r.rotation = glm::normalize(glm::slerp(a.rotation, b.rotation, t));
    // The mix of two unit vectors is shorter than 1 (about 0.71 halfway between perpendicular
    // ones), so it is rescaled.
    r.referenceUp = Vec3::Normalized(a.referenceUp + (b.referenceUp - a.referenceUp) * t);
    // The blended point means something only when both ends have one; otherwise it would drift
    // towards an unset position, so the flag goes off.
    r.hasLookAt = a.hasLookAt && b.hasLookAt;
    r.referenceLookAt = a.referenceLookAt + (b.referenceLookAt - a.referenceLookAt) * t;
    return r;
}

// ---------------------------------------------------------------- VirtualCamera

void VirtualCamera::OnEnable() {
    LiveList().push_back(this);
    activationStamp_ = ++gActivationCounter;
    previousStateValid_ = false;
}

void VirtualCamera::OnDisable() {
    auto& v = LiveList();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

const std::vector<VirtualCamera*>& VirtualCamera::AllLive() { return LiveList(); }

// Only the stamp changes; the camera keeps its place in LiveList, so ties have to be settled by
// stamp.
void VirtualCamera::Prioritize() { activationStamp_ = ++gActivationCounter; }

GroupComposer* VirtualCamera::Composer() const { return GetComponent<GroupComposer>(); }
BasicMultiChannelPerlin* VirtualCamera::Noise() const { return GetComponent<BasicMultiChannelPerlin>(); }

const VcamState& VirtualCamera::UpdateCameraState(float deltaTime) {
    uint64_t frame = Time::frameCount();
    // Two brains (or a blend and a brain) may ask in one frame: compute once.
    if (previousStateValid_ && frame == lastUpdateFrame_ && frame != 0) return state_;
    // Skipped frames mean stale damping history: snap this time.
    bool continuous = previousStateValid_ && lastUpdateFrame_ + 1 == frame;
    // Updated on frame 41 and asked on 42, the stages get the real delta; asked on 44, they get -1
    // and snap. Clamping at 0 keeps a negative caller delta from being read as that snap signal.
    float dt = continuous ? std::max(0.0f, deltaTime) : -1.0f;

    // Both lists are complete, and stale stages reset, before the first stage changes the state.
    std::vector<VirtualCameraStage*> stages;
    std::vector<VirtualCameraExtension*> extensions;
    for (auto& c : gameObject()->components()) {
        if (c->IsDestroying() || !c->enabled()) continue;
        if (auto* s = ComponentCast<VirtualCameraStage>(c.get())) {
            if (!continuous) s->OnTargetsReset();
            stages.push_back(s);
        } else if (auto* e = ComponentCast<VirtualCameraExtension>(c.get())) {
            extensions.push_back(e);
        }
    }

    VcamState s;
    s.lens = lens;
    s.position = transform()->position();
    s.rotation = transform()->rotation();
    s.referenceUp = Vec3::up;

    // Stages sharing a slot run in component order, each working on what the previous one left in
    // s. Extensions are called for all four slots, even those no stage fills.
    for (CameraStage stage : {CameraStage::Body, CameraStage::Aim, CameraStage::Noise, CameraStage::Finalize}) {
        for (VirtualCameraStage* st : stages)
            if (st->Stage() == stage) st->MutateCameraState(*this, s, dt);
        for (VirtualCameraExtension* e : extensions) e->PostPipelineStageCallback(*this, stage, s, dt);
    }
    // A stage or extension that produced garbage must not wreck the camera.
    if (!Finite(s.position) || !std::isfinite(s.rotation.w) || !std::isfinite(s.lens.fieldOfView)) {
        CoreWarn("VirtualCamera '" + gameObject()->name + "': pipeline produced a non-finite state; kept the last one");
        // Before any accepted update state_ is still the default one: at the origin, unrotated.
        s = state_;
    }
    s.rotation = glm::normalize(s.rotation);
    state_ = s;
    lastUpdateFrame_ = frame;
    previousStateValid_ = true;
    return state_;
}

// ---------------------------------------------------------------- noise

std::shared_ptr<const NoiseSettings> NoiseSettings::Handheld() {
    static const auto profile = [] {
        auto n = std::make_shared<NoiseSettings>();
        // Each pair is frequency first, then amplitude: {0.6f, 0.04f} sways 0.04 m at 0.6 Hz.
        n->position.push_back({{0.6f, 0.04f}, {0.5f, 0.04f}, {0.4f, 0.02f}});
        n->orientation.push_back({{0.8f, 0.7f}, {0.6f, 0.7f}, {0.5f, 0.4f}});
        n->orientation.push_back({{2.1f, 0.2f}, {1.9f, 0.2f}, {1.7f, 0.1f}});
        return std::shared_ptr<const NoiseSettings>(n);
    }();
    return profile;
}

void BasicMultiChannelPerlin::MutateCameraState(VirtualCamera&, VcamState& state, float deltaTime) {
    // Returning here also leaves noiseTime_ alone, so a shake switched back on resumes where it
    // stopped.
    if (!profile || amplitudeGain == 0.0f) return;
    // The snap value of -1 must not run the noise backwards, so the clock only moves on a positive
    // delta.
    if (deltaTime > 0) noiseTime_ += static_cast<double>(deltaTime) * frequencyGain;
    // Each channel samples its own row of the noise field (non-integer rows: Perlin is
    // zero on lattice lines).
    auto sample = [&](const NoiseParams& p, float row) {
        if (p.amplitude == 0.0f) return 0.0f;
        // Wrapping in double before the cast keeps x below 4096, where a float still resolves
        // steps of about 0.0002; an unwrapped time would grow coarse in a long session.
        float x = static_cast<float>(std::fmod(noiseTime_ * p.frequency, 4096.0));
        // Maps noise from 0..1 to -1..1 before scaling: 0.75 with amplitude 0.8 and gain 1 gives
        // 0.4.
        return (Mathf::PerlinNoise(x, seed * 7.31f + row) - 0.5f) * 2.0f * p.amplitude * amplitudeGain;
    };
    auto sum = [&](const std::vector<NoiseChannel3>& channels, float base) {
        Vector3 v(0);
        float row = base;
        for (const NoiseChannel3& c : channels) {
            v.x += sample(c.x, row + 0.37f);
            v.y += sample(c.y, row + 1.61f);
            v.z += sample(c.z, row + 2.83f);
            row += 3.0f;
        }
        return v;
    };
    Vector3 pos = sum(profile->position, 10.0f);
    Vector3 rot = sum(profile->orientation, 50.0f);
    // The offset is in camera axes, so it is turned by the rotation as it was before the shake;
    // swapping these two lines would change the path.
    state.position += state.rotation * pos;
    state.rotation = glm::normalize(state.rotation * Quat::Euler(rot));
}

// ---------------------------------------------------------------- target group

void TargetGroup::AddMember(Transform* t, float weight, float radius) {
    if (!t) {
        CoreWarn("TargetGroup '" + gameObject()->name + "': AddMember with no transform ignored");
        return;
    }
    // A bad weight becomes 0, which keeps the entry in the list but out of every calculation.
    if (!std::isfinite(weight) || weight < 0) weight = 0;
    if (!std::isfinite(radius) || radius < 0) radius = 0;
    // Adding a transform again updates its first entry instead of counting it twice.
    int i = FindMember(t);
    if (i >= 0) {
        targets[static_cast<size_t>(i)].weight = weight;
        targets[static_cast<size_t>(i)].radius = radius;
        return;
    }
    targets.push_back({Ref<Transform>(t), weight, radius});
}

void TargetGroup::RemoveMember(Transform* t) {
    targets.erase(std::remove_if(targets.begin(), targets.end(), [t](const Target& m) { return m.target == t; }),
                  targets.end());
}

int TargetGroup::FindMember(Transform* t) const {
    if (!t) return -1;
    for (size_t i = 0; i < targets.size(); ++i)
        if (targets[i].target == t) return static_cast<int>(i);
    return -1;
}

bool TargetGroup::IsEmpty() const {
    for (const Target& m : targets)
        if (m.target && m.weight > 0) return false;
    return true;
}

// Members at x = 0 with weight 1 and x = 10 with weight 3 average to 7.5.
Vector3 TargetGroup::WeightedAveragePosition() const {
    Vector3 sum(0);
    float w = 0;
    for (const Target& m : targets) {
        if (!m.target || m.weight <= 0) continue;
        sum += m.target->position() * m.weight;
        w += m.weight;
    }
    return w > 0 ? sum / w : transform()->position();
}

void TargetGroup::BoundingBox(Vector3& center, Vector3& size) const {
    bool any = false;
    Vector3 lo(0), hi(0);
    for (const Target& m : targets) {
        if (!m.target || m.weight <= 0) continue;
        Vector3 p = m.target->position();
        Vector3 r(m.radius);
        // The first counting member sets both corners; starting from the zero vectors would
        // stretch the box to the world origin. Weight only decides membership here and does not
        // scale the box.
        if (!any) {
            lo = p - r;
            hi = p + r;
            any = true;
        } else {
            lo = glm::min(lo, p - r);
            hi = glm::max(hi, p + r);
        }
    }
    if (!any) {
        center = transform()->position();
        size = Vector3(0);
        return;
    }
    center = (lo + hi) * 0.5f;
    size = hi - lo;
}

// Reuses the box centre, then takes the farthest member edge. With x = 2, radius 1 and x = 10,
// radius 0, the box spans 1 to 10, the centre is 5.5 and the radius is 4.5. An empty group gives
// its own position and radius 0.
void TargetGroup::BoundingSphere(Vector3& center, float& radius) const {
    Vector3 size;
    BoundingBox(center, size);
    radius = 0;
    for (const Target& m : targets) {
        if (!m.target || m.weight <= 0) continue;
        radius = std::max(radius, Vec3::Distance(m.target->position(), center) + m.radius);
    }
}
