// The characters' animator: every state is a procedural pose over the rig built in
// NpcTemplates.cpp (bones start unrotated, so the angles below are the pose itself).
// Limbs hang along -y: a negative x turn swings them forwards, a z turn lifts them
// sideways (negative for the left side, positive for the right).
#include <cmath>

#include "engine/anim/Animator.h"
#include "game/npc/NpcTemplates.h"

namespace {
using B = HumanBodyBones;
constexpr float kTau = 6.28318531f;

void Rot(Pose& p, B bone, float x, float y, float z) { p.SetLocalEulerAngles(bone, Vector3(x, y, z)); }
void Lift(Pose& p, B bone, Vector3 offset) { p.SetLocalPosition(bone, p.BindPosition(static_cast<int>(bone)) + offset); }

// Arms loose at the sides, a slight bend at the elbows.
void RelaxedArms(Pose& p, float sway) {
    Rot(p, B::LeftUpperArm, 2 * sway, 0, -6);
    Rot(p, B::RightUpperArm, -2 * sway, 0, 6);
    Rot(p, B::LeftLowerArm, -10, 0, 0);
    Rot(p, B::RightLowerArm, -10, 0, 0);
}

// Fists up in front of the chin, feet apart.
void Guard(Pose& p, float bob) {
    Lift(p, B::Hips, {0, -0.05f + 0.02f * bob, 0});
    Rot(p, B::Spine, 8, 0, 0);
    Rot(p, B::LeftUpperArm, -65, 0, 12);
    Rot(p, B::RightUpperArm, -65, 0, -12);
    Rot(p, B::LeftLowerArm, -105, 0, 0);
    Rot(p, B::RightLowerArm, -105, 0, 0);
    Rot(p, B::LeftUpperLeg, -20, 0, -4);
    Rot(p, B::LeftLowerLeg, 18, 0, 0);
    Rot(p, B::RightUpperLeg, 14, 0, 4);
    Rot(p, B::RightLowerLeg, 12, 0, 0);
}

void Idle(Pose& p, float t, const Animator&) {
    float s = std::sin(kTau * t);
    Lift(p, B::Hips, {0, 0.01f * s, 0});
    Rot(p, B::Spine, 2 * s, 0, 0);
    Rot(p, B::Head, -2 * s, 0, 0);
    RelaxedArms(p, s);
}

void IdleLook(Pose& p, float t, const Animator&) {
    float s = std::sin(kTau * t);
    Rot(p, B::Chest, 0, 6 * s, 0);
    Rot(p, B::Neck, 0, 12 * s, 0);
    Rot(p, B::Head, 4 * std::fabs(s), 32 * s, 0);
    RelaxedArms(p, 0.5f * s);
}

// Hands on the hips, rocking from side to side.
void IdleHips(Pose& p, float t, const Animator&) {
    float s = std::sin(kTau * t);
    Rot(p, B::Hips, 0, 0, 3 * s);
    Rot(p, B::Spine, 0, 0, -4 * s);
    Rot(p, B::Head, 0, 8 * s, 5 * s);
    Rot(p, B::LeftUpperArm, 8, 0, -42);
    Rot(p, B::RightUpperArm, 8, 0, 42);
    Rot(p, B::LeftLowerArm, -20, 0, 80);
    Rot(p, B::RightLowerArm, -20, 0, -80);
}

void FightPunch(Pose& p, float t, const Animator&) {
    Guard(p, std::fabs(std::sin(kTau * t * 2)));
    // Left jab in the first half, right in the second.
    bool left = t < 0.5f;
    float phase = left ? t * 2 : t * 2 - 1;
    float e = std::pow(std::sin(3.14159265f * phase), 2.0f);
    B upper = left ? B::LeftUpperArm : B::RightUpperArm;
    B lower = left ? B::LeftLowerArm : B::RightLowerArm;
    float side = left ? 1.0f : -1.0f;
    Rot(p, upper, -65 - 25 * e, 0, side * 12 * (1 - e));
    Rot(p, lower, -105 + 100 * e, 0, 0);
    Rot(p, B::Chest, 0, side * 18 * e, 0);
}

void FightKick(Pose& p, float t, const Animator&) {
    Guard(p, 0.5f);
    float k = std::sin(kTau * t);
    float e = k > 0 ? k * k : 0.0f;
    Rot(p, B::LeftUpperLeg, -4, 0, -3);
    Rot(p, B::LeftLowerLeg, 6, 0, 0);
    Rot(p, B::RightUpperLeg, 14 - 100 * e, 0, 4);
    Rot(p, B::RightLowerLeg, 12 + 50 * e * (1 - e) * 4 - 12 * e, 0, 0);
    Rot(p, B::Spine, 8 - 20 * e, 0, 0);
}

void Walk(Pose& p, float t, const Animator&) {
    float s = std::sin(kTau * t), c = std::cos(kTau * t);
    Lift(p, B::Hips, {0, 0.03f * std::fabs(c), 0});
    Rot(p, B::Spine, 4, 6 * s, 0);
    Rot(p, B::LeftUpperLeg, -28 * s, 0, 0);
    Rot(p, B::RightUpperLeg, 28 * s, 0, 0);
    Rot(p, B::LeftLowerLeg, 8 + 38 * std::max(0.0f, c), 0, 0);
    Rot(p, B::RightLowerLeg, 8 + 38 * std::max(0.0f, -c), 0, 0);
    Rot(p, B::LeftUpperArm, 26 * s, 0, -5);
    Rot(p, B::RightUpperArm, -26 * s, 0, 5);
    Rot(p, B::LeftLowerArm, -22, 0, 0);
    Rot(p, B::RightLowerArm, -22, 0, 0);
}

// Arms pinned to the sides, wriggling against the rope.
void Caught(Pose& p, float t, const Animator&) {
    float s = std::sin(kTau * t), c = std::cos(kTau * t);
    Lift(p, B::Hips, {0, 0.015f * s, 0});
    Rot(p, B::Hips, 0, 0, 7 * s);
    Rot(p, B::Spine, 0, 0, -5 * s);
    Rot(p, B::Chest, 4 * c, 0, 0);
    Rot(p, B::Head, -6, 0, 12 * std::sin(kTau * t * 2));
    Rot(p, B::LeftUpperArm, 0, 0, 3);
    Rot(p, B::RightUpperArm, 0, 0, -3);
    Rot(p, B::LeftLowerArm, 0, 0, 0);
    Rot(p, B::RightLowerArm, 0, 0, 0);
    Rot(p, B::LeftUpperLeg, 0, 0, 2);
    Rot(p, B::RightUpperLeg, 0, 0, -2);
}

// Bursting out of the rope: a hop with the arms flung up and out.
void BreakFree(Pose& p, float t, const Animator&) {
    if (t >= 1.0f) return;  // done: the layer lets the base pose through
    float e = std::sin(3.14159265f * t);
    Lift(p, B::Hips, {0, 0.28f * e, 0});
    Rot(p, B::Spine, -14 * e, 0, 0);
    Rot(p, B::Head, -18 * e, 0, 0);
    Rot(p, B::LeftUpperArm, 0, 0, -10 - 140 * e);
    Rot(p, B::RightUpperArm, 0, 0, 10 + 140 * e);
    Rot(p, B::LeftLowerArm, -25 * e, 0, 0);
    Rot(p, B::RightLowerArm, -25 * e, 0, 0);
    Rot(p, B::LeftUpperLeg, 0, 0, -16 * e);
    Rot(p, B::RightUpperLeg, 0, 0, 16 * e);
}

AnimatorStateDesc State(const char* name, float length, PoseFunction pose, bool loop = true) {
    AnimatorStateDesc d;
    d.name = name;
    d.length = length;
    d.loop = loop;
    d.pose = std::move(pose);
    return d;
}
}  // namespace

std::shared_ptr<const AnimatorController> NpcAnimatorController() {
    static std::shared_ptr<const AnimatorController> shared = [] {
        auto c = std::make_shared<AnimatorController>();
        AnimatorLayerDesc base;
        base.name = "Base Layer";
        base.states = {State("Idle", 2.4f, Idle),           State("Idle Look", 3.2f, IdleLook),
                       State("Idle Hips", 2.0f, IdleHips),  State("Fight Punch", 0.9f, FightPunch),
                       State("Fight Kick", 1.2f, FightKick), State("walk", 0.8f, Walk),
                       State("caught", 0.45f, Caught)};
        base.defaultState = "Idle";
        AnimatorLayerDesc breakFree;
        breakFree.name = "Uncapture";
        breakFree.ikPass = false;
        breakFree.states = {State("Empty", 1.0f, nullptr), State("Uncapture", 0.9f, BreakFree, false)};
        breakFree.defaultState = "Empty";
        c->layers = {std::move(base), std::move(breakFree)};
        return c;
    }();
    return shared;
}
