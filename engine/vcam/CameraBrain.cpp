/*
 * Drives a camera from the highest-priority live virtual camera, easing between shots when the
 * choice changes. Brains sit in a shared list while enabled; VirtualCameraSystem walks it after
 * LateUpdate and calls ManualUpdate, which picks a shot, starts or advances a blend, then writes
 * the transform and lens. The brain's own LateUpdate only makes sure that system exists.
 */
#include <algorithm>

#include "engine/core/Diagnostics.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/scene/Camera.h"
#include "engine/vcam/VirtualCamera.h"

namespace {
std::vector<CameraBrain*>& Brains() {
    static std::vector<CameraBrain*> v;
    return v;
}
}  // namespace

float CameraBlendDefinition::Evaluate(float t) const {
    t = Mathf::Clamp01(t);
    switch (style) {
        case Style::Cut: return 1.0f;
        case Style::Linear: return t;
        // At t = 0.25, EaseIn gives 0.0625, EaseOut 0.4375 and EaseInOut 0.0625 * 2.5 = 0.15625.
        case Style::EaseIn: return t * t;
        case Style::EaseOut: return 1.0f - (1.0f - t) * (1.0f - t);
        case Style::EaseInOut: return t * t * (3.0f - 2.0f * t);
    }
    return t;
}

void CameraBrain::OnEnable() { Brains().push_back(this); }
void CameraBrain::OnDisable() {
    auto& v = Brains();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}
const std::vector<CameraBrain*>& CameraBrain::All() { return Brains(); }

void CameraBrain::LateUpdate() {
    // Safe here: the World is walking components, not its system list.
    VirtualCameraSystem::Ensure(World::Current());
}

VirtualCamera* CameraBrain::PickLive() {
    VirtualCamera* best = nullptr;
    for (VirtualCamera* v : VirtualCamera::AllLive()) {
        if (!v->IsLive()) continue;
        // Equal priorities go to the larger activation stamp, so the choice does not hinge on list
        // order.
        if (!best || v->priority > best->priority ||
            (v->priority == best->priority && v->activationStamp() > best->activationStamp()))
            best = v;
    }
    return best;
}

float CameraBrain::BlendWeight() const {
    if (!blending_ || blend_.time <= 0) return 1.0f;
    return blend_.Evaluate(blendElapsed_ / blend_.time);
}

void CameraBrain::ManualUpdate(float deltaTime) {
    // Written as a negation so that NaN becomes 0 along with negative steps.
    if (!(deltaTime >= 0)) deltaTime = 0;
    VirtualCamera* pick = PickLive();
    VirtualCamera* prev = active_.get();
    if (pick != prev) {
        // The first shot has no earlier output to blend from, so it cuts.
        bool canBlend = hasOutput_ && pick && defaultBlend.style != CameraBlendDefinition::Style::Cut &&
                        defaultBlend.time > 0;
        if (canBlend) {
            // Mid-blend changes start from what is on screen now; otherwise from the
            // outgoing shot, kept live while its vcam still is.
            blendFrom_ = (!blending_ && prev && prev->IsLive()) ? prev : nullptr;
            blendFromState_ = output_;
            // A copy, so editing defaultBlend later does not disturb the blend under way.
            blend_ = defaultBlend;
            blendElapsed_ = 0;
            blending_ = true;
        } else {
            blending_ = false;
            blendFrom_.reset();
        }
        // Stored before the callback runs, so listeners already see the new shot as active.
        active_ = pick;
        cameraActivated.Invoke(pick, prev);
    }
    // hasOutput_ is left set, so a shot that goes live later can blend from the last output.
    if (!pick) {
        // Nothing live: the camera stays where it was.
        blending_ = false;
        blendFrom_.reset();
        return;
    }

    VcamState state = pick->UpdateCameraState(deltaTime);
    if (blending_) {
        // Time advances before the weight is read: with a 2-second blend, a first step of 0.5
        // already evaluates at 0.25.
        blendElapsed_ += deltaTime;
        if (blendElapsed_ >= blend_.time) {
            blending_ = false;
            blendFrom_.reset();
        } else {
            if (VirtualCamera* from = blendFrom_.get()) {
                if (from->IsLive())
                    blendFromState_ = from->UpdateCameraState(deltaTime);
                else
                    blendFrom_.reset();  // keep its last state, frozen
            }
            state = VcamState::Lerp(blendFromState_, state, blend_.Evaluate(blendElapsed_ / blend_.time));
        }
    }
    // Stores the blended result, not the raw shot, because a blend interrupted midway starts from
    // it.
    output_ = state;
    hasOutput_ = true;

    transform()->SetPositionAndRotation(state.position, state.rotation);
    if (Camera* cam = GetComponent<Camera>()) {
        cam->fieldOfView = state.lens.fieldOfView;
        cam->nearClipPlane = state.lens.nearClipPlane;
        cam->farClipPlane = state.lens.farClipPlane;
    } else if (!warnedNoCamera_) {
        warnedNoCamera_ = true;
        CoreWarn("CameraBrain on '" + gameObject()->name + "' has no Camera beside it: only its transform is moved");
    }
}

void VirtualCameraSystem::PostLateUpdate() {
    // A brain's callbacks (cameraActivated) may enable or disable others: walk a copy.
    std::vector<Ref<CameraBrain>> brains(CameraBrain::All().begin(), CameraBrain::All().end());
    for (auto& b : brains) {
        // Checked again for each brain, as an earlier one's callback may have disabled or
        // destroyed it since the copy.
        if (!b || !b->isActiveAndEnabled()) continue;
        b->ManualUpdate(b->ignoreTimeScale ? Time::unscaledDeltaTime() : Time::deltaTime());
    }
}

void VirtualCameraSystem::Ensure(World& world) {
    if (!world.GetSystem<VirtualCameraSystem>()) world.AddSystem<VirtualCameraSystem>();
}
