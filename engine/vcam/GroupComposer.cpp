#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/vcam/VirtualCamera.h"

namespace {
constexpr float kInf = std::numeric_limits<float>::infinity();

// Fraction of the way to go this frame so that 99% is covered in `seconds`.
float DampFraction(float seconds, float dt) {
    if (seconds <= 0 || dt < 0) return 1.0f;
    return 1.0f - std::exp(-dt * 4.60517f / seconds);
}

float ScreenAspect() {
    int h = Screen::height();
    return h > 0 ? static_cast<float>(Screen::width()) / static_cast<float>(h) : 1.0f;
}

// Smallest half-angle tangents (vertical, horizontal) that hold a sphere seen from
// the camera, in view space. The frustum's side planes each contain one view axis,
// so the fit in each direction is exact: angle to the centre plus the angular radius.
void SphereTangents(const Vector3& v, float r, float& tanV, float& tanH) {
    if (v.z <= 1e-4f) {
        tanV = tanH = kInf;
        return;
    }
    auto need = [r](float side, float depth) {
        float dist = std::sqrt(side * side + depth * depth);
        float spread = dist > r ? std::asin(r / dist) : Mathf::PI * 0.5f;
        float a = std::atan2(std::fabs(side), depth) + spread;
        return a >= Mathf::PI * 0.5f - 1e-4f ? kInf : std::tan(a);
    };
    tanV = need(v.y, v.z);
    tanH = need(v.x, v.z);
}

struct Member {
    Vector3 p;
    float r;
};

std::vector<Member> Members(const TargetGroup* group, const Transform* single) {
    std::vector<Member> out;
    if (group) {
        for (const TargetGroup::Target& m : group->targets)
            if (m.target && m.weight > 0) out.push_back({m.target->position(), m.radius});
    } else if (single) {
        out.push_back({single->position(), 0.0f});
    }
    return out;
}

// Vertical half-angle tangent that holds every member at framing size 1.
float RequiredTan(const std::vector<Member>& members, const Vector3& position, const Quaternion& rotation,
                  float aspect, GroupComposer::FramingMode mode) {
    Quaternion inv = glm::conjugate(rotation);
    float need = 0;
    for (const Member& m : members) {
        float tv, th;
        SphereTangents(inv * (m.p - position), m.r, tv, th);
        if (mode != GroupComposer::FramingMode::Horizontal) need = std::max(need, tv);
        if (mode != GroupComposer::FramingMode::Vertical) need = std::max(need, th / std::max(aspect, 1e-4f));
    }
    return need;
}

float FovFromTan(float tanHalf, float framingSize) {
    float t = tanHalf / std::max(framingSize, 0.01f);
    if (!std::isfinite(t)) return 180.0f;
    return 2.0f * std::atan(t) * Mathf::Rad2Deg;
}

float ClampFov(float fov, float lo, float hi) {
    // An inverted range films at the minimum: it is the wider view the player asked for.
    if (lo > hi) return std::clamp(lo, 1.0f, 179.0f);
    return std::clamp(std::clamp(fov, lo, hi), 1.0f, 179.0f);
}
}  // namespace

float GroupComposer::RequiredFieldOfView(const TargetGroup* group, const Vector3& position,
                                         const Quaternion& rotation, float aspect) const {
    auto members = Members(group, nullptr);
    return FovFromTan(RequiredTan(members, position, rotation, aspect, framingMode), groupFramingSize);
}

void GroupComposer::MutateCameraState(VirtualCamera& vcam, VcamState& state, float deltaTime) {
    Transform* look = vcam.lookAt.get();
    if (!look) return;
    const TargetGroup* group = look->gameObject()->GetComponent<TargetGroup>();
    std::vector<Member> members = Members(group, look);
    bool damp = hasHistory_ && deltaTime >= 0;

    if (members.empty()) {
        // Nobody left to frame: hold the last framing rather than jumping.
        if (hasHistory_) {
            state.rotation = lastRotation_;
            state.position += (state.rotation * Vec3::forward) * lastDolly_;
            state.lens.fieldOfView = lastFov_;
        }
        return;
    }

    Vector3 center;
    if (group) {
        Vector3 size;
        group->BoundingBox(center, size);
    } else {
        center = look->position();
    }

    // Aim.
    Quaternion rot = state.rotation;
    Vector3 toCenter = center - state.position;
    if (aimAtGroup && glm::length(toCenter) > 1e-5f) rot = Quat::LookRotation(toCenter, state.referenceUp);
    if (damp && aimDamping > 0) rot = glm::normalize(glm::slerp(lastRotation_, rot, DampFraction(aimDamping, deltaTime)));
    state.rotation = rot;
    state.hasLookAt = true;
    state.referenceLookAt = center;

    float aspect = ScreenAspect();
    Vector3 fwd = rot * Vec3::forward;

    // Dolly: move along the view axis, within limits, until the group fits the lens.
    float dolly = 0;
    if (adjustmentMode != AdjustmentMode::ZoomOnly) {
        float goalFov = adjustmentMode == AdjustmentMode::DollyOnly
                            ? state.lens.fieldOfView
                            : ClampFov(state.lens.fieldOfView, minimumFOV, maximumFOV);
        float goalTan = std::tan(goalFov * 0.5f * Mathf::Deg2Rad) * std::max(groupFramingSize, 0.01f);
        float dist = glm::dot(center - state.position, fwd);
        float lo = std::max(-maxDollyOut, dist - maximumDistance);
        float hi = std::min(maxDollyIn, dist - minimumDistance);
        if (lo > hi) hi = lo;
        auto excess = [&](float d) {
            return RequiredTan(members, state.position + fwd * d, rot, aspect, framingMode) - goalTan;
        };
        // Closer needs a wider view, so excess grows with d: find where it crosses 0.
        if (excess(hi) <= 0) {
            dolly = hi;
        } else if (excess(lo) >= 0) {
            dolly = lo;
        } else {
            float a = lo, b = hi;
            for (int i = 0; i < 40; ++i) {
                float m = 0.5f * (a + b);
                (excess(m) <= 0 ? a : b) = m;
            }
            dolly = a;
        }
        if (damp) dolly = lastDolly_ + (dolly - lastDolly_) * DampFraction(frameDamping, deltaTime);
        state.position += fwd * dolly;
    }

    // Zoom for whatever the dolly left over.
    float fov = state.lens.fieldOfView;
    if (adjustmentMode != AdjustmentMode::DollyOnly) {
        float need = FovFromTan(RequiredTan(members, state.position, rot, aspect, framingMode), groupFramingSize);
        fov = ClampFov(need, minimumFOV, maximumFOV);
        if (damp) fov = lastFov_ + (fov - lastFov_) * DampFraction(frameDamping, deltaTime);
    }
    state.lens.fieldOfView = fov;

    lastRotation_ = rot;
    lastDolly_ = dolly;
    lastFov_ = fov;
    hasHistory_ = true;
}
