/*
 * Plays layered animation states on a set of bones and then bends arms and legs toward IK goals.
 * SetController supplies layers, states and parameters; SetRig and AddBone supply transforms,
 * whose local values at that moment become the bind pose. Play and the cross-fades only change a
 * layer's current and next state: bones move when AnimatorSystem calls Evaluate. Evaluate advances
 * the states, blends their poses over the bind pose, writes the result to the transforms and
 * solves IK from there. Parameters start no transition by themselves; pose functions receive the
 * animator and can read them.
 */
#include "engine/anim/Animator.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Diagnostics.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"

namespace {
// Registry of enabled animators, filled by OnEnable and emptied by OnDisable. Being a
// function-local static, it is constructed on first use.
std::vector<Animator*>& Animators() {
    static std::vector<Animator*> v;
    return v;
}

// Bone indices below this are HumanBodyBones values; bones from AddBone follow from this index on.
constexpr int kHumanBones = static_cast<int>(HumanBodyBones::Count);

// The result is used as a divisor, so zero, negative, NaN and infinite lengths all become 1
// second.
float EffectiveLength(const AnimatorStateDesc& s) { return (s.length > 0 && std::isfinite(s.length)) ? s.length : 1.0f; }

// State time itself keeps counting past 1 and is folded only for the pose: 1.25 gives 0.25 when
// looping and 1 when not, which holds the last pose.
float PoseTime(const AnimatorStateDesc& s, float t) { return s.loop ? Mathf::Repeat(t, 1.0f) : Mathf::Clamp01(t); }

// Shortest rotation taking direction u onto direction v.
Quaternion FromTo(const Vector3& u, const Vector3& v) {
    Vector3 a = Vec3::Normalized(u), b = Vec3::Normalized(v);
    float d = glm::dot(a, b);
    // Nearly equal directions need no turn.
    if (d > 1.0f - 1e-7f) return Quat::Identity();
    // For opposite directions 1 + d and the cross product both approach zero, leaving nothing to
    // normalize. A half turn about an axis perpendicular to a is used instead; if a lies along X,
    // the axis is taken from Y.
    if (d < -1.0f + 1e-7f) {
        Vector3 axis = glm::cross(a, Vector3(1, 0, 0));
        if (glm::length(axis) < 1e-4f) axis = glm::cross(a, Vector3(0, 1, 0));
        return glm::angleAxis(Mathf::PI, glm::normalize(axis));
    }
    Vector3 c = glm::cross(a, b);
    // Adding 1 to the cosine gives the half-angle form once normalized. At 90 degrees d is 0 and c
    // has length 1, so w becomes 0.707, the cosine of 45 degrees.
    return glm::normalize(Quaternion(1.0f + d, c.x, c.y, c.z));
}

// The three joints of one limb, from root to tip, as SolveLimb needs them.
struct Chain {
    HumanBodyBones upper, lower, end;
};
Chain ChainOf(AvatarIKGoal g) {
    switch (g) {
        case AvatarIKGoal::LeftHand:
            return {HumanBodyBones::LeftUpperArm, HumanBodyBones::LeftLowerArm, HumanBodyBones::LeftHand};
        case AvatarIKGoal::RightHand:
            return {HumanBodyBones::RightUpperArm, HumanBodyBones::RightLowerArm, HumanBodyBones::RightHand};
        case AvatarIKGoal::LeftFoot:
            return {HumanBodyBones::LeftUpperLeg, HumanBodyBones::LeftLowerLeg, HumanBodyBones::LeftFoot};
        case AvatarIKGoal::RightFoot:
            return {HumanBodyBones::RightUpperLeg, HumanBodyBones::RightLowerLeg, HumanBodyBones::RightFoot};
    }
    // Reached only by a value outside the enumeration; the left arm stands in so that a valid
    // chain is returned.
    return {HumanBodyBones::LeftUpperArm, HumanBodyBones::LeftLowerArm, HumanBodyBones::LeftHand};
}
const char* GoalName(AvatarIKGoal g) {
    switch (g) {
        case AvatarIKGoal::LeftHand: return "LeftHand";
        case AvatarIKGoal::RightHand: return "RightHand";
        case AvatarIKGoal::LeftFoot: return "LeftFoot";
        case AvatarIKGoal::RightFoot: return "RightFoot";
    }
    return "?";
}
}  // namespace

// ---------------------------------------------------------------- rig and pose

Ref<Transform>& HumanRig::Bone(HumanBodyBones b) {
    // Returns a reference to the rig's own slot, so callers can assign a bone through it.
    switch (b) {
        case HumanBodyBones::Hips: return hips;
        case HumanBodyBones::Spine: return spine;
        case HumanBodyBones::Chest: return chest;
        case HumanBodyBones::Neck: return neck;
        case HumanBodyBones::Head: return head;
        case HumanBodyBones::LeftUpperArm: return leftUpperArm;
        case HumanBodyBones::LeftLowerArm: return leftLowerArm;
        case HumanBodyBones::LeftHand: return leftHand;
        case HumanBodyBones::RightUpperArm: return rightUpperArm;
        case HumanBodyBones::RightLowerArm: return rightLowerArm;
        case HumanBodyBones::RightHand: return rightHand;
        case HumanBodyBones::LeftUpperLeg: return leftUpperLeg;
        case HumanBodyBones::LeftLowerLeg: return leftLowerLeg;
        case HumanBodyBones::LeftFoot: return leftFoot;
        case HumanBodyBones::RightUpperLeg: return rightUpperLeg;
        case HumanBodyBones::RightLowerLeg: return rightLowerLeg;
        case HumanBodyBones::RightFoot: return rightFoot;
        case HumanBodyBones::Count: break;
    }
    // Count and out-of-range values share one dummy slot. It is cleared on each such call, so a
    // transform assigned to it earlier is not handed out as a bone.
    static Ref<Transform> none;
    none.reset();
    return none;
}
// Reuses the switch above; casting const away is harmless to the rig because that function changes
// nothing but its dummy slot.
const Ref<Transform>& HumanRig::Bone(HumanBodyBones b) const { return const_cast<HumanRig*>(this)->Bone(b); }

// Pose functions write through these setters. An index outside the pose is ignored, and the
// written flag is what lets an upper layer override this bone in BlendFrom.
void Pose::SetLocalRotation(int bone, const Quaternion& q) {
    if (bone < 0 || bone >= boneCount()) return;
    bones_[static_cast<size_t>(bone)].rotation = glm::normalize(q);
    bones_[static_cast<size_t>(bone)].written = true;
}
// The flag covers the whole bone: writing only a position also brings the rotation of this pose,
// still the bind one if untouched, into the blend.
void Pose::SetLocalPosition(int bone, const Vector3& p) {
    if (bone < 0 || bone >= boneCount()) return;
    bones_[static_cast<size_t>(bone)].position = p;
    bones_[static_cast<size_t>(bone)].written = true;
}
void Pose::SetLocalEulerAngles(int bone, const Vector3& degrees) { SetLocalRotation(bone, Quat::Euler(degrees)); }
// Out-of-range reads return a neutral value, so a pose function may ask for a bone that does not
// exist.
Quaternion Pose::LocalRotation(int bone) const {
    return bone >= 0 && bone < boneCount() ? bones_[static_cast<size_t>(bone)].rotation : Quat::Identity();
}
Vector3 Pose::LocalPosition(int bone) const {
    return bone >= 0 && bone < boneCount() ? bones_[static_cast<size_t>(bone)].position : Vector3(0);
}
Quaternion Pose::BindRotation(int bone) const {
    return bone >= 0 && bone < boneCount() ? bones_[static_cast<size_t>(bone)].bindRotation : Quat::Identity();
}
Vector3 Pose::BindPosition(int bone) const {
    return bone >= 0 && bone < boneCount() ? bones_[static_cast<size_t>(bone)].bindPosition : Vector3(0);
}
bool Pose::Written(int bone) const { return bone >= 0 && bone < boneCount() && bones_[static_cast<size_t>(bone)].written; }

// Clearing the flags matters as much as restoring the values; a stale flag would make a layer
// override bones it did not write this time.
void Pose::ResetToBind() {
    for (Bone& b : bones_) {
        b.position = b.bindPosition;
        b.rotation = b.bindRotation;
        b.written = false;
    }
}

// Moves this pose toward the other by t, bone by bone: position 2 toward 6 at 0.25 gives 3. Poses
// of different size blend only over their common bones.
void Pose::BlendFrom(const Pose& other, float t, bool onlyWritten) {
    size_t n = std::min(bones_.size(), other.bones_.size());
    for (size_t i = 0; i < n; ++i) {
        const Bone& o = other.bones_[i];
        // Skipped bones keep what lower layers gave them.
        if (onlyWritten && !o.written) continue;
        Bone& b = bones_[i];
        b.position = b.position + (o.position - b.position) * t;
        b.rotation = glm::normalize(glm::slerp(b.rotation, o.rotation, t));
        // A bone counts as written if either side wrote it, so a blend of two states still covers
        // the bones of both.
        b.written = b.written || o.written;
    }
}

// ---------------------------------------------------------------- animator setup

Animator::Animator() { pose_.bones().resize(kHumanBones); }

// Only enabled animators are listed, so the system does not have to search the world for them.
void Animator::OnEnable() { Animators().push_back(this); }
void Animator::OnDisable() {
    auto& v = Animators();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}
const std::vector<Animator*>& Animator::All() { return Animators(); }

// Adds the evaluating system to the world on first need; later calls find it and do nothing.
void Animator::Update() {
    // Safe here: the World is walking components, not its system list.
    AnimatorSystem::Ensure(World::Current());
}

// 32-bit FNV-1a: XOR the byte, then multiply, with unsigned wraparound. Reading bytes as unsigned
// char keeps those above 127 from sign-extending. The result may be negative as an int.
int Animator::StringToHash(const std::string& name) {
    uint32_t h = 2166136261u;
    for (unsigned char c : name) {
        h ^= c;
        h *= 16777619u;
    }
    return static_cast<int>(h);
}

// Many callers run each frame, so each key is reported once per animator. SetController does not
// clear the keys, so a problem already reported stays quiet under a later controller.
void Animator::WarnOnce(const std::string& key, const std::string& text) const {
    if (std::find(warned_.begin(), warned_.end(), key) != warned_.end()) return;
    warned_.push_back(key);
    CoreWarn("Animator on '" + gameObject()->name + "': " + text);
}

// Replaces all playback state: running fades, layer weights and parameter values are lost. A null
// controller leaves no layers, and Play then only warns.
void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
    controller_ = std::move(controller);
    layers_.clear();
    params_.clear();
    if (!controller_) return;
    for (size_t li = 0; li < controller_->layers.size(); ++li) {
        const AnimatorLayerDesc& d = controller_->layers[li];
        LayerRuntime L;
        // The base layer has full weight whatever its description says.
        L.weight = li == 0 ? 1.0f : Mathf::Clamp01(d.defaultWeight);
        for (size_t si = 0; si < d.states.size(); ++si) {
            const AnimatorStateDesc& s = d.states[si];
            // Written as a negated comparison so that NaN is caught too. This only warns;
            // EffectiveLength supplies the replacement second.
            if (!(s.length > 0) || !std::isfinite(s.length))
                WarnOnce("len:" + d.name + "." + s.name,
                         "state '" + d.name + "." + s.name + "' has length " + std::to_string(s.length) +
                             "; playing it as 1 s (give it a positive length)");
        }
        if (!d.states.empty()) {
            // The first state is the fallback, kept when no default is named or the named one is
            // missing.
            L.current.state = 0;
            if (!d.defaultState.empty()) {
                auto it = std::find_if(d.states.begin(), d.states.end(),
                                       [&](const AnimatorStateDesc& s) { return s.name == d.defaultState; });
                if (it != d.states.end())
                    L.current.state = static_cast<int>(it - d.states.begin());
                else
                    WarnOnce("def:" + d.name, "default state '" + d.defaultState + "' of layer '" + d.name +
                                                  "' does not exist; starting with '" + d.states[0].name + "'");
            }
        }
        layers_.push_back(L);
    }
    // Each type shares one float field: an Int default of 2.6 is rounded to 3, and a non-zero Bool
    // or Trigger default becomes 1.
    for (const AnimatorParameterDesc& p : controller_->parameters) {
        Param q;
        q.name = p.name;
        q.hash = StringToHash(p.name);
        q.type = p.type;
        q.value = p.type == AnimatorControllerParameterType::Float ? p.defaultValue
                  : p.type == AnimatorControllerParameterType::Int ? std::round(p.defaultValue)
                                                                   : (p.defaultValue != 0 ? 1.0f : 0.0f);
        params_.push_back(q);
    }
}

// Assign the rig while its bones stand in their rest pose, since Rebind takes their current local
// transforms as the bind pose.
void Animator::SetRig(const HumanRig& rig) {
    rig_ = rig;
    Rebind();
}

Transform* Animator::GetBoneTransform(HumanBodyBones b) const { return rig_.Bone(b).get(); }

// Returns the index to use in Pose calls; the first added bone gets kHumanBones. Rebind rereads
// every bone, so adding one after animation has moved the rig makes that moved pose the new bind
// pose.
int Animator::AddBone(Transform* bone) {
    extraBones_.push_back(bone);
    Rebind();
    return kHumanBones + static_cast<int>(extraBones_.size()) - 1;
}

// Resizes the pose to human plus added bones and records where each transform stands now.
void Animator::Rebind() {
    auto& bones = pose_.bones();
    bones.resize(static_cast<size_t>(kHumanBones) + extraBones_.size());
    for (size_t i = 0; i < bones.size(); ++i) {
        Transform* t = static_cast<int>(i) < kHumanBones ? rig_.Bone(static_cast<HumanBodyBones>(i)).get()
                                                         : extraBones_[i - kHumanBones].get();
        Pose::Bone& b = bones[i];
        // A missing bone keeps its index, with a neutral bind value, so the numbering does not
        // shift.
        b.bindPosition = t ? t->localPosition() : Vector3(0);
        b.bindRotation = t ? t->localRotation() : Quat::Identity();
        b.position = b.bindPosition;
        b.rotation = b.bindRotation;
        b.written = false;
    }
    // The scratch poses need the same size and bind values: Evaluate resets them to bind and
    // blends them bone by bone.
    scratch_ = pose_;
    scratch2_ = pose_;
}

// ---------------------------------------------------------------- states

std::string Animator::GetLayerName(int layer) const {
    if (!controller_ || layer < 0 || layer >= layerCount()) return {};
    return controller_->layers[static_cast<size_t>(layer)].name;
}

int Animator::GetLayerIndex(const std::string& name) const {
    for (int i = 0; i < layerCount(); ++i)
        if (controller_->layers[static_cast<size_t>(i)].name == name) return i;
    return -1;
}

// Reports the weight that Evaluate uses, so the base layer reads 1 even after SetLayerWeight
// stored something else for it.
float Animator::GetLayerWeight(int layer) const {
    if (layer < 0 || layer >= layerCount()) return 0;
    return layer == 0 ? 1.0f : layers_[static_cast<size_t>(layer)].weight;
}

// Weights are clamped to 0..1, and a non-finite one switches the layer off.
void Animator::SetLayerWeight(int layer, float weight) {
    if (layer < 0 || layer >= layerCount()) {
        WarnOnce("layer:" + std::to_string(layer), "no layer " + std::to_string(layer) + " to weight");
        return;
    }
    layers_[static_cast<size_t>(layer)].weight = std::isfinite(weight) ? Mathf::Clamp01(weight) : 0.0f;
}

// Checked lookup that returns null for a bad layer or state. The pointer refers into the
// controller, so don't keep it beyond a change of controller.
const AnimatorStateDesc* Animator::StateDesc(int layer, int state) const {
    if (!controller_ || layer < 0 || layer >= layerCount() || state < 0) return nullptr;
    const auto& states = controller_->layers[static_cast<size_t>(layer)].states;
    return static_cast<size_t>(state) < states.size() ? &states[static_cast<size_t>(state)] : nullptr;
}

// Accepts a state name or "layer.state". A negative layer searches them all; on success both
// references receive the match, and on failure they are left alone.
bool Animator::FindState(const std::string& name, int& layer, int& state) const {
    auto searchLayer = [&](int li) {
        const AnimatorLayerDesc& d = controller_->layers[static_cast<size_t>(li)];
        for (size_t si = 0; si < d.states.size(); ++si)
            if (d.states[si].name == name || d.name + "." + d.states[si].name == name) {
                layer = li;
                state = static_cast<int>(si);
                return true;
            }
        return false;
    };
    if (!controller_) return false;
    // With a given layer there is no fallback to the others.
    if (layer >= 0) return layer < layerCount() && searchLayer(layer);
    // Short names first in every layer, so a dotted state name wins over a layer path.
    for (int li = 0; li < layerCount(); ++li) {
        const auto& states = controller_->layers[static_cast<size_t>(li)].states;
        for (size_t si = 0; si < states.size(); ++si)
            if (states[si].name == name) {
                layer = li;
                state = static_cast<int>(si);
                return true;
            }
    }
    // Plain names have all failed by now, so this pass can only match a layer path.
    for (int li = 0; li < layerCount(); ++li)
        if (searchLayer(li)) return true;
    return false;
}

// Matches the hash of either the short name or the layer path, the same two forms FindState
// accepts.
bool Animator::HasState(int layer, int stateHash) const {
    if (!controller_ || layer < 0 || layer >= layerCount()) return false;
    const AnimatorLayerDesc& d = controller_->layers[static_cast<size_t>(layer)];
    for (const AnimatorStateDesc& s : d.states)
        if (StringToHash(s.name) == stateHash || StringToHash(d.name + "." + s.name) == stateHash) return true;
    return false;
}

// Shared front end of Play and the cross-fades. When it returns true, layer and state are valid
// indices; otherwise it has warned and the caller leaves playback unchanged.
bool Animator::ResolveState(const char* call, const std::string& name, int& layer, int& state) const {
    if (layers_.empty()) {
        WarnOnce("nocontroller", std::string(call) + "(\"" + name + "\") with no controller");
        return false;
    }
    int asked = layer;
    if (!FindState(name, layer, state)) {
        std::string where = asked >= 0 ? " on layer " + std::to_string(asked) : "";
        WarnOnce("state:" + std::to_string(asked) + ":" + name, "state '" + name + "' could not be found" + where);
        return false;
    }
    return true;
}

// Switches at once and drops any fade on that layer.
void Animator::Play(const std::string& name, int layer, float normalizedTime) {
    int li = layer, si = -1;
    if (!ResolveState("Play", name, li, si)) return;
    LayerRuntime& L = layers_[static_cast<size_t>(li)];
    float t = 0;
    // The keep-time value must be tested before the ordinary times. The incoming state of a fade
    // is asked first: playing it at 0.4 continues from 0.4. A state that is not playing starts at
    // 0, as with a non-finite time.
    if (normalizedTime == kKeepTime) {
        if (L.fading && L.next.state == si)
            t = L.next.normalizedTime;
        else if (L.current.state == si)
            t = L.current.normalizedTime;
    } else if (std::isfinite(normalizedTime)) {
        t = normalizedTime;
    }
    L.current = {si, t};
    L.next = {};
    L.fading = false;
}

// The duration is a fraction of a state length: 0.25 from a 2-second state fades for 0.5 seconds.
// During a fade, the state being faded in counts as the one left.
void Animator::CrossFade(const std::string& name, float normalizedTransitionDuration, int layer,
                         float normalizedTimeOffset) {
    int li = layer, si = -1;
    if (!ResolveState("CrossFade", name, li, si)) return;
    const LayerRuntime& L = layers_[static_cast<size_t>(li)];
    // The fade is measured in lengths of the state it leaves.
    const AnimatorStateDesc* from = StateDesc(li, L.fading ? L.next.state : L.current.state);
    // With no state to leave, the target's own length is the measure.
    float len = EffectiveLength(from ? *from : *StateDesc(li, si));
    float d = std::isfinite(normalizedTransitionDuration) ? normalizedTransitionDuration : 0.0f;
    FadeTo(li, si, d * len, normalizedTimeOffset);
}

// Unlike CrossFade, the duration is already in seconds and does not depend on any state's length.
void Animator::CrossFadeInFixedTime(const std::string& name, float seconds, int layer, float normalizedTimeOffset) {
    int li = layer, si = -1;
    if (!ResolveState("CrossFadeInFixedTime", name, li, si)) return;
    FadeTo(li, si, seconds, normalizedTimeOffset);
}

// Both cross-fades end here with valid indices.
void Animator::FadeTo(int li, int si, float seconds, float normalizedTimeOffset) {
    LayerRuntime& L = layers_[static_cast<size_t>(li)];
    // Asking again for the state already fading in changes nothing, so the call can be repeated
    // each frame without restarting the fade. Once the fade has ended, the same request fades the
    // state into a new run of itself.
    if (L.fading && L.next.state == si) return;
    float offset = std::isfinite(normalizedTimeOffset) ? normalizedTimeOffset : 0.0f;
    // No usable duration, or nothing to fade from, means an immediate switch. This also guarantees
    // a positive fadeDuration whenever fading is set, which later divisions rely on.
    if (!(seconds > 0) || !std::isfinite(seconds) || L.current.state < 0) {
        L.current = {si, offset};
        L.next = {};
        L.fading = false;
        return;
    }
    // Interrupted: fade on from whichever state dominated the screen.
    if (L.fading && L.fadeElapsed >= 0.5f * L.fadeDuration) L.current = L.next;
    // Only two states are kept. A 0.4-second fade from A to B interrupted at 0.3 continues from B;
    // interrupted at 0.1 it continues from A, and B is dropped.
    L.next = {si, offset};
    L.fading = true;
    L.fadeElapsed = 0;
    L.fadeDuration = seconds;
}

// The reported time is not wrapped: 2.25 on a looping state means a quarter into its third run.
// Without a valid state the info stays at its defaults.
AnimatorStateInfo Animator::MakeInfo(int layer, const StateRef& s) const {
    AnimatorStateInfo info;
    const AnimatorStateDesc* d = StateDesc(layer, s.state);
    if (!d) return info;
    info.name = d->name;
    info.fullPath = GetLayerName(layer) + "." + d->name;
    info.shortNameHash = StringToHash(info.name);
    info.fullPathHash = StringToHash(info.fullPath);
    info.normalizedTime = s.normalizedTime;
    info.length = EffectiveLength(*d);
    info.speed = d->speed;
    info.loop = d->loop;
    return info;
}

// An info without a state has no name and matches nothing, not even an empty argument.
bool AnimatorStateInfo::IsName(const std::string& n) const {
    return !name.empty() && (n == name || n == fullPath);
}

// During a fade this is still the outgoing state; the incoming one takes its place only when the
// fade completes.
AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    if (layer < 0 || layer >= layerCount()) {
        WarnOnce("info:" + std::to_string(layer), "no layer " + std::to_string(layer) + " for state info");
        return {};
    }
    return MakeInfo(layer, layers_[static_cast<size_t>(layer)].current);
}

// Being outside a fade is normal, so unlike the current-state query this returns an empty info
// without a warning.
AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const {
    if (layer < 0 || layer >= layerCount() || !layers_[static_cast<size_t>(layer)].fading) return {};
    return MakeInfo(layer, layers_[static_cast<size_t>(layer)].next);
}

AnimatorTransitionInfo Animator::GetAnimatorTransitionInfo(int layer) const {
    AnimatorTransitionInfo info;
    if (layer < 0 || layer >= layerCount()) return info;
    const LayerRuntime& L = layers_[static_cast<size_t>(layer)];
    if (!L.fading) return info;
    // The transition is identified by the full path of its destination state.
    info.nameHash = MakeInfo(layer, L.next).fullPathHash;
    info.duration = L.fadeDuration;
    info.normalizedTime = Mathf::Clamp01(L.fadeElapsed / L.fadeDuration);
    return info;
}

bool Animator::IsInTransition(int layer) const {
    return layer >= 0 && layer < layerCount() && layers_[static_cast<size_t>(layer)].fading;
}

// ---------------------------------------------------------------- parameters

Animator::Param* Animator::FindParam(const std::string& name, AnimatorControllerParameterType type) {
    // Forwards to the const lookup. The pointer goes into params_, so it is good only until
    // SetController rebuilds the list.
    return const_cast<Param*>(static_cast<const Animator*>(this)->FindParam(name, type));
}

// Lookup by name and type that warns once and returns null on failure; setters then do nothing and
// getters return zero or false.
const Animator::Param* Animator::FindParam(const std::string& name, AnimatorControllerParameterType type) const {
    int h = StringToHash(name);
    for (const Param& p : params_) {
        // The hash rejects most names cheaply, and the name comparison settles collisions.
        if (p.hash != h || p.name != name) continue;
        // A trigger may be used through the Bool calls, but a Bool may not be used as a trigger.
        bool compatible = p.type == type || (type == AnimatorControllerParameterType::Bool &&
                                             p.type == AnimatorControllerParameterType::Trigger);
        if (compatible) return &p;
        WarnOnce("ptype:" + name, "parameter '" + name + "' is used with the wrong type");
        return nullptr;
    }
    WarnOnce("param:" + name, "parameter '" + name + "' does not exist");
    return nullptr;
}

// The quiet way to ask: no warning, and the type is not considered.
bool Animator::HasParameter(const std::string& name) const {
    return std::any_of(params_.begin(), params_.end(), [&](const Param& p) { return p.name == name; });
}

// Sets the value at once and clears the damping velocity, so a later damped call starts from rest.
void Animator::SetFloat(const std::string& name, float value) {
    Param* p = FindParam(name, AnimatorControllerParameterType::Float);
    if (!p) return;
    if (!std::isfinite(value)) {
        WarnOnce("nan:" + name, "non-finite value for '" + name + "' ignored");
        return;
    }
    p->value = value;
    p->velocity = 0;
}

// Moves toward value over repeated calls; the velocity stored in the parameter carries the motion
// from one call to the next.
void Animator::SetFloat(const std::string& name, float value, float dampTime, float deltaTime) {
    Param* p = FindParam(name, AnimatorControllerParameterType::Float);
    if (!p) return;
    if (!std::isfinite(value)) {
        WarnOnce("nan:" + name, "non-finite value for '" + name + "' ignored");
        return;
    }
    if (!(deltaTime > 0) || !std::isfinite(deltaTime)) return;  // no time passed
    // Without a positive damp time, NaN included, this acts like the undamped setter.
    if (!(dampTime > 0)) {
        p->value = value;
        p->velocity = 0;
        return;
    }
    p->value = Mathf::SmoothDamp(p->value, value, p->velocity, dampTime, std::numeric_limits<float>::infinity(),
                                 deltaTime);
}

float Animator::GetFloat(const std::string& name) const {
    const Param* p = FindParam(name, AnimatorControllerParameterType::Float);
    return p ? p->value : 0.0f;
}

void Animator::SetInteger(const std::string& name, int value) {
    // Stored as a float, so integers are exact only up to 16,777,216 in magnitude.
    if (Param* p = FindParam(name, AnimatorControllerParameterType::Int)) p->value = static_cast<float>(value);
}
int Animator::GetInteger(const std::string& name) const {
    const Param* p = FindParam(name, AnimatorControllerParameterType::Int);
    return p ? static_cast<int>(p->value) : 0;
}
void Animator::SetBool(const std::string& name, bool value) {
    if (Param* p = FindParam(name, AnimatorControllerParameterType::Bool)) p->value = value ? 1.0f : 0.0f;
}
bool Animator::GetBool(const std::string& name) const {
    const Param* p = FindParam(name, AnimatorControllerParameterType::Bool);
    return p && p->value != 0;
}
// The trigger stays set until ConsumeTrigger or ResetTrigger clears it; Evaluate does not.
void Animator::SetTrigger(const std::string& name) {
    if (Param* p = FindParam(name, AnimatorControllerParameterType::Trigger)) p->value = 1;
}
void Animator::ResetTrigger(const std::string& name) {
    if (Param* p = FindParam(name, AnimatorControllerParameterType::Trigger)) p->value = 0;
}
// Reads and clears in one step, so of two callers after one SetTrigger only the first gets true.
bool Animator::ConsumeTrigger(const std::string& name) {
    Param* p = FindParam(name, AnimatorControllerParameterType::Trigger);
    if (!p || p->value == 0) return false;
    p->value = 0;
    return true;
}

// ---------------------------------------------------------------- IK goals

void Animator::SetIKPositionWeight(AvatarIKGoal g, float w) {
    // Goals keep their values between frames, so a weight stays in force until it is set again. A
    // non-finite weight turns the goal off.
    goals_[static_cast<int>(g)].positionWeight = std::isfinite(w) ? Mathf::Clamp01(w) : 0.0f;
}
void Animator::SetIKRotationWeight(AvatarIKGoal g, float w) {
    goals_[static_cast<int>(g)].rotationWeight = std::isfinite(w) ? Mathf::Clamp01(w) : 0.0f;
}
void Animator::SetIKPosition(AvatarIKGoal g, const Vector3& p) {
    // One bad component rejects the whole position, and the previous goal stays.
    if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) goals_[static_cast<int>(g)].position = p;
}
void Animator::SetIKRotation(AvatarIKGoal g, const Quaternion& q) {
    // The goal must be a unit quaternion for the slerp in SolveLimb. One of near-zero or
    // non-finite length cannot be normalized and is ignored.
    float l = glm::length(q);
    if (std::isfinite(l) && l > 1e-6f) goals_[static_cast<int>(g)].rotation = q / l;
}
float Animator::GetIKPositionWeight(AvatarIKGoal g) const { return goals_[static_cast<int>(g)].positionWeight; }
float Animator::GetIKRotationWeight(AvatarIKGoal g) const { return goals_[static_cast<int>(g)].rotationWeight; }
Vector3 Animator::GetIKPosition(AvatarIKGoal g) const { return goals_[static_cast<int>(g)].position; }
Quaternion Animator::GetIKRotation(AvatarIKGoal g) const { return goals_[static_cast<int>(g)].rotation; }

// ---------------------------------------------------------------- evaluation

void Animator::PoseState(int layer, const StateRef& s, Pose& out) const {
    // A state without a pose function leaves the output as it came, which in Evaluate is the bind
    // pose.
    const AnimatorStateDesc* d = StateDesc(layer, s.state);
    if (d && d->pose) d->pose(out, PoseTime(*d, s.normalizedTime), *this);
}

// One animation step: advance time, blend, write the transforms, then IK. A negative or NaN delta
// counts as zero, so the pose is still rebuilt but time stands still.
void Animator::Evaluate(float deltaTime) {
    if (!(deltaTime >= 0) || !std::isfinite(deltaTime)) deltaTime = 0;
    float dt = deltaTime * speed;

    for (size_t li = 0; li < layers_.size(); ++li) {
        LayerRuntime& L = layers_[li];
        // Converts seconds to state lengths: 0.02 seconds at speed 1 in a 2-second state adds
        // 0.01. A negative speed runs the state backwards.
        auto advance = [&](StateRef& s) {
            if (const AnimatorStateDesc* d = StateDesc(static_cast<int>(li), s.state))
                s.normalizedTime += dt * d->speed / EffectiveLength(*d);
        };
        advance(L.current);
        if (L.fading) {
            advance(L.next);
            // The absolute value lets a fade finish during reverse playback; at speed 0 it stands
            // still with the states.
            L.fadeElapsed += std::fabs(dt);
            if (L.fadeElapsed >= L.fadeDuration) {
                // The incoming state keeps the time it gathered during the fade, so the hand-over
                // does not jump.
                L.current = L.next;
                L.next = {};
                L.fading = false;
            }
        }
    }

    // Layers blend onto the bind pose; upper layers override only the bones they write.
    pose_.ResetToBind();
    // Layers go in ascending order, so a later one is blended over the result of the earlier ones.
    for (size_t li = 0; li < layers_.size(); ++li) {
        const LayerRuntime& L = layers_[li];
        float w = li == 0 ? 1.0f : L.weight;
        // Layers without weight skip their pose function, though their time advanced above.
        if (w <= 0) continue;
        // Each layer is posed alone from the bind pose, so nothing written for the previous layer
        // leaks into it.
        scratch_.ResetToBind();
        PoseState(static_cast<int>(li), L.current, scratch_);
        if (L.fading) {
            scratch2_.ResetToBind();
            PoseState(static_cast<int>(li), L.next, scratch2_);
            // All bones are blended here, not just written ones, so a bone used by only one of the
            // two states eases to or from its bind pose.
            scratch_.BlendFrom(scratch2_, Mathf::Clamp01(L.fadeElapsed / L.fadeDuration), false);
        }
        // The base layer replaces the whole pose at weight 1; the others touch only bones they
        // wrote.
        pose_.BlendFrom(scratch_, w, li != 0);
    }
    // IK reads world positions from the transforms, so the pose must be applied first.
    ApplyPose();
    RunIK();
}

// Overwrites the local position and rotation of every assigned bone, so changes made to them
// elsewhere since the last evaluation are lost. Scale is not touched.
void Animator::ApplyPose() {
    const auto& bones = pose_.bones();
    for (size_t i = 0; i < bones.size(); ++i) {
        Transform* t = static_cast<int>(i) < kHumanBones ? rig_.Bone(static_cast<HumanBodyBones>(i)).get()
                                                         : extraBones_[i - kHumanBones].get();
        if (!t) continue;
        t->SetLocalPosition(bones[i].position);
        t->SetLocalRotation(bones[i].rotation);
    }
}

void Animator::RunIK() {
    // References are collected first because a callback may change the component list; each is
    // checked again before its call.
    std::vector<Ref<Component>> receivers;
    for (auto& c : gameObject()->components())
        if (ComponentCast<IAnimatorIKReceiver>(c.get())) receivers.emplace_back(c.get());
    for (int li = 0; li < layerCount(); ++li) {
        // A receiver is called once for each layer with an IK pass and is told which layer it is.
        if (!controller_->layers[static_cast<size_t>(li)].ikPass) continue;
        for (auto& r : receivers)
            if (r && r->isActiveAndEnabled()) ComponentCast<IAnimatorIKReceiver>(r.get())->OnAnimatorIK(li);
    }
    // Limbs are solved after all callbacks, so goals set there take effect this frame. Goals set
    // elsewhere are solved even when no layer has an IK pass.
    for (AvatarIKGoal g : {AvatarIKGoal::LeftFoot, AvatarIKGoal::RightFoot, AvatarIKGoal::LeftHand,
                           AvatarIKGoal::RightHand})
        SolveLimb(g);
}

// Two-bone IK: places the middle joint on the plane in which the limb already bends, turns the
// upper bone to it, then the lower bone to the target.
void Animator::SolveLimb(AvatarIKGoal goal) {
    const IKGoal& G = goals_[static_cast<int>(goal)];
    if (G.positionWeight <= 0 && G.rotationWeight <= 0) return;
    Chain ch = ChainOf(goal);
    Transform* upper = rig_.Bone(ch.upper).get();
    Transform* lower = rig_.Bone(ch.lower).get();
    Transform* end = rig_.Bone(ch.end).get();
    if (!upper || !lower || !end) {
        WarnOnce(std::string("ik:") + GoalName(goal),
                 std::string("IK goal ") + GoalName(goal) + " is weighted but the rig lacks its limb bones");
        return;
    }

    if (G.positionWeight > 0) {
        Vector3 a = upper->position(), b = lower->position(), c = end->position();
        // The weight moves the target, not the finished rotations: at 0.5 the limb reaches for the
        // midpoint between the animated end and the goal.
        Vector3 target = c + (G.position - c) * G.positionWeight;
        float l1 = Vec3::Distance(a, b), l2 = Vec3::Distance(b, c);
        Vector3 toTarget = target - a;
        float d = glm::length(toTarget);
        // A bone of no length or a target on the root joint gives no direction to work with, so
        // the animated pose stays.
        if (l1 > 1e-6f && l2 > 1e-6f && d > 1e-6f) {
            Vector3 dir = toTarget / d;
            // Out of reach: the limb points straight at the target; too close: fully folded.
            float reach = std::clamp(d, std::fabs(l1 - l2), l1 + l2);
            // Law of cosines for the angle at the root joint. Lengths 3 and 4 with reach 5 give
            // cosine 0.6 and sine 0.8, which puts the joint 1.8 along the reach and 2.4 to the
            // side. The clamp absorbs rounding.
            float cosA = std::clamp((l1 * l1 + reach * reach - l2 * l2) / (2.0f * l1 * reach), -1.0f, 1.0f);
            float sinA = std::sqrt(std::max(0.0f, 1.0f - cosA * cosA));
            // Keep the joint bending the way the animation bends it.
            Vector3 e = b - a;
            // The part of the upper bone perpendicular to the reach tells which way the joint
            // points.
            Vector3 bend = e - dir * glm::dot(e, dir);
            // A limb already in line with the reach has no such part. The lower bone is tried
            // next, then the upper bone's right axis, then fixed axes; forward and up cannot both
            // be parallel to the reach.
            if (glm::length(bend) < 1e-5f) bend = (c - b) - dir * glm::dot(c - b, dir);
            if (glm::length(bend) < 1e-5f) bend = glm::cross(dir, upper->rotation() * Vec3::right);
            if (glm::length(bend) < 1e-5f) bend = glm::cross(dir, Vec3::forward);
            if (glm::length(bend) < 1e-5f) bend = glm::cross(dir, Vec3::up);
            bend = glm::normalize(bend);
            Vector3 elbow = a + dir * (l1 * cosA) + bend * (l1 * sinA);
            // The correction is a world-space rotation, so it is multiplied on the left.
            upper->SetRotation(FromTo(b - a, elbow - a) * upper->rotation());
            // Turning the upper bone has moved the joints below it, so their positions are read
            // again instead of using b and c.
            Vector3 nb = lower->position();
            // Uses the clamped reach, since the raw target may be farther away than the limb can
            // stretch.
            Vector3 goalEnd = a + dir * reach;
            lower->SetRotation(FromTo(end->position() - nb, goalEnd - nb) * lower->rotation());
        }
    }
    // Comes last because turning the limb also turns its end bone. It applies even when only the
    // rotation is weighted.
    if (G.rotationWeight > 0) end->SetRotation(glm::slerp(end->rotation(), G.rotation, G.rotationWeight));
}

void AnimatorSystem::AfterRoutines() {
    // OnAnimatorIK may enable or destroy animators: walk a copy.
    std::vector<Ref<Animator>> list(Animator::All().begin(), Animator::All().end());
    for (auto& a : list) {
        // A callback run for an earlier animator may have destroyed or disabled this one.
        if (!a || !a->isActiveAndEnabled()) continue;
        // Unscaled mode uses the delta that ignores the time scale, so such an animator keeps
        // moving when game time is slowed or stopped.
        a->Evaluate(a->updateMode == Animator::UpdateMode::UnscaledTime ? Time::unscaledDeltaTime()
                                                                         : Time::deltaTime());
    }
}

// Can be called repeatedly: a world gets the system once.
void AnimatorSystem::Ensure(World& world) {
    if (!world.GetSystem<AnimatorSystem>()) world.AddSystem<AnimatorSystem>();
}
