/*
 * Runs the rope simulation once per fixed step and refreshes rope meshes late in the frame.
 * Components enter and leave through the register calls, and the lists drop dead references before
 * use. A fixed step gathers the active collider shapes once, then takes each active rope in turn:
 * pin its attached particles, simulate, and hand the pin forces to dynamic bodies. That order
 * matters, because pin targets must be set before the solver moves, and the forces describe the
 * step just run.
 */
#include "engine/rope/RopeSystem.h"

#include <algorithm>

#include "engine/core/Diagnostics.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Physics.h"
#include "engine/rope/Rope.h"

namespace {

// Ignores null and repeated registration; a duplicate rope entry would be simulated twice per
// step.
template <class T>
void AddOnce(std::vector<Ref<T>>& list, T* item) {
    if (!item) return;
    for (const Ref<T>& r : list)
        if (r.get() == item) return;
    list.emplace_back(item);
}

// Also drops dead references met on the way.
template <class T>
void RemoveItem(std::vector<Ref<T>>& list, const T* item) {
    std::erase_if(list, [item](const Ref<T>& r) { return !r || r.get() == item; });
}

template <class T>
void Prune(std::vector<Ref<T>>& list) {
    std::erase_if(list, [](const Ref<T>& r) { return !r; });
}

}  // namespace

RopeSystem* RopeSystem::Find(const char* who) {
    World* w = World::CurrentOrNull();
    RopeSystem* s = w ? w->GetSystem<RopeSystem>() : nullptr;
    // Shared by all callers, so only the first failed lookup warns, whichever component made it.
    // Later ones just get null.
    static bool warned = false;
    if (!s && !warned) {
        warned = true;
        CoreWarn(std::string(who) + " enabled with no RopeSystem: it does nothing (add one with "
                                    "world.AddSystem<RopeSystem>())");
    }
    return s;
}

void RopeSystem::Register(Rope* r) { AddOnce(ropes_, r); }
void RopeSystem::Unregister(Rope* r) { RemoveItem(ropes_, r); }
void RopeSystem::Register(RopeParticleAttachment* a) { AddOnce(attachments_, a); }
void RopeSystem::Unregister(RopeParticleAttachment* a) { RemoveItem(attachments_, a); }
void RopeSystem::Register(RopeCollider* c) { AddOnce(colliders_, c); }
void RopeSystem::Unregister(RopeCollider* c) { RemoveItem(colliders_, c); }
void RopeSystem::Register(RopeExtrudedRenderer* r) { AddOnce(renderers_, r); }
void RopeSystem::Unregister(RopeExtrudedRenderer* r) { RemoveItem(renderers_, r); }

void RopeSystem::FixedStep(float dt) {
    Prune(ropes_);
    Prune(attachments_);
    Prune(colliders_);

    // Parallel arrays: entry i of both must describe the same collider, so push to them together.
    shapes_.clear();
    shapeFilters_.clear();
    for (const Ref<RopeCollider>& c : colliders_) {
        if (!c->isActiveAndEnabled()) continue;
        shapes_.push_back(c->WorldShape());
        shapeFilters_.push_back(c->filter);
    }

    // An index, unlike an iterator, stays usable if the list reallocates while a rope is
    // processed.
    for (size_t i = 0; i < ropes_.size(); ++i) {
        Rope* rope = ropes_[i].get();
        if (!rope || !rope->isActiveAndEnabled() || rope->particleCount() == 0) continue;
        ApplyAttachments(*rope);

        const int32_t ropeFilter = rope->blueprint() ? rope->blueprint()->filter() : RopeFilter::Default;
        // The full list is passed without copying unless some filter rejects this rope. With three
        // shapes and the second rejected, filtered_ holds the first and third.
        std::span<const RopeColliderShape> use = shapes_;
        bool all = true;
        for (int32_t f : shapeFilters_) all = all && RopeFilter::Collide(ropeFilter, f);
        if (!all) {
            filtered_.clear();
            for (size_t s = 0; s < shapes_.size(); ++s)
                if (RopeFilter::Collide(ropeFilter, shapeFilters_[s])) filtered_.push_back(shapes_[s]);
            use = filtered_;
        }
        rope->Simulate(dt, use);
        FeedBackForces(*rope);
    }
}

void RopeSystem::ApplyAttachments(Rope& rope) {
    rope.BeginPins();
    for (const Ref<RopeParticleAttachment>& ref : attachments_) {
        RopeParticleAttachment* a = ref.get();
        if (!a || !a->isActiveAndEnabled() || a->ResolveRope() != &rope) continue;
        Transform* target = a->target();
        int first = 0, count = 0;
        if (!target || !a->ResolveGroup(rope, first, count)) {
            if (target && a->hasParticleGroup() && !a->warned_) {
                a->warned_ = true;
                CoreWarn("RopeParticleAttachment on '" + a->gameObject()->name +
                         "': its particle group is not part of the rope; it pins nothing");
            }
            // A zero count with no body makes FeedBackForces report zero instead of the previous
            // force.
            a->boundCount_ = 0;
            a->body_.reset();
            continue;
        }
        // Rebinds only when the rope, target or particle range no longer matches the binding. If
        // the count still differs afterwards, nothing is pinned.
        if (!a->BoundTo(rope, *target, first, count)) a->Bind();
        if (a->boundCount_ != count) continue;

        // A dynamic link only makes sense against a body the physics moves.
        Rigidbody* body = nullptr;
        if (a->attachmentType == RopeAttachmentType::Dynamic) {
            body = target->gameObject()->GetComponentInParent<Rigidbody>();
            if (body && (!body->isActiveAndEnabled() || body->isKinematic())) body = nullptr;
        }
        a->body_ = body;
        // Without a movable body the pin is hard: zero compliance makes the particle follow its
        // target exactly.
        const float compliance = body ? std::max(0.0f, a->compliance) : 0.0f;
        for (int k = 0; k < count; ++k)
            rope.Pin(first + k, a->PinTarget(*target, k), compliance);
    }
    rope.EndPins();
}

// Rebinds unconditionally, including disabled attachments, which ApplyAttachments skips.
void RopeSystem::BindAttachments(Rope& rope) {
    for (const Ref<RopeParticleAttachment>& ref : attachments_)
        if (ref && ref->ResolveRope() == &rope) ref->Bind();
}

void RopeSystem::FeedBackForces(Rope& rope) {
    for (const Ref<RopeParticleAttachment>& ref : attachments_) {
        RopeParticleAttachment* a = ref.get();
        if (!a || a->boundRope_ != rope.InstanceId()) continue;
        Rigidbody* body = a->body_.get();
        if (!body || a->boundCount_ == 0) {
            a->lastForce_ = Vector3(0.0f);
            continue;
        }
        Vector3 f(0.0f);
        // Sums over the bound range: first 4 and count 3 reads particles 4, 5 and 6.
        for (int k = 0; k < a->boundCount_; ++k) f += rope.simulation().PinForce(a->boundFirst_ + k);
        a->lastForce_ = f;
        body->AddForce(f, ForceMode::Force);
    }
}

void RopeSystem::PostLateUpdate() {
    Prune(renderers_);
    for (size_t i = 0; i < renderers_.size(); ++i) {
        RopeExtrudedRenderer* r = renderers_[i].get();
        if (r && r->isActiveAndEnabled()) r->RefreshIfChanged();
    }
}
