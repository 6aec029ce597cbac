/*
 * Keeps a simulated rope in step with its blueprint, ties ranges of its particles to target
 * transforms, and turns scaled collider settings into shapes for the solver. A blueprint is loaded
 * into the solver, and after a step the solver's positions are copied back; position reads and
 * attachment offsets use that copy. A build serial, raised whenever the particles are replaced,
 * tells attachments that their stored offsets are stale. Pins are requested between BeginPins and
 * EndPins, and must be in place before the Simulate call they are to affect.
 */
#include "engine/rope/Rope.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Diagnostics.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Physics.h"
#include "engine/rope/RopeSystem.h"

namespace {

const std::vector<RopeBlueprintGroup> kNoGroups;

std::string NameOf(const Component& c) { return c.gameObject() ? c.gameObject()->name : std::string("?"); }

// Decides whether ApplySettings sends the settings on. A setting not compared here would reach a
// running rope only when a compared one changes or the rope is rebuilt.
bool SameDesc(const RopeSolverDesc& a, const RopeSolverDesc& b) {
    return a.substeps == b.substeps && a.gravity == b.gravity && a.damping == b.damping &&
           a.sleepThreshold == b.sleepThreshold && a.collisions == b.collisions &&
           a.stretchCompliance == b.stretchCompliance && a.bending == b.bending &&
           a.bendCompliance == b.bendCompliance && a.maxParticles == b.maxParticles;
}

}  // namespace

// ---------------------------------------------------------------- Rope

Rope::Rope() : sim_(solver), applied_(solver) {}
Rope::~Rope() = default;

// Null empties the rope and counts as success. Otherwise the blueprint is adopted only once
// Rebuild has accepted it, so after a failure blueprint_ still names the previous one.
bool Rope::SetBlueprint(std::shared_ptr<RopeBlueprint> bp) {
    if (!bp) {
        blueprint_.reset();
        std::vector<Vector3> none;
        std::vector<float> noneF;
        (void)sim_.SetParticles(none, noneF, noneF);
        positions_.clear();
        pinned_.clear();
        wanted_.clear();
        // Emptying counts as a build too, so that attachments bound to the old particles no longer
        // pass BoundTo.
        ++buildSerial_;
        ++version_;
        stepsSinceBuild_ = 0;
        return true;
    }
    if (!bp->generated()) {
        CoreWarn("Rope '" + NameOf(*this) + "': blueprint set before it was generated; generating it now");
        bp->GenerateNow();
    }
    if (!Rebuild(bp)) return false;
    // Binding has to follow this assignment, because ResolveGroup looks groups up through
    // blueprint_.
    blueprint_ = std::move(bp);
    BindAttachments();
    return true;
}

bool Rope::Rebuild(const std::shared_ptr<RopeBlueprint>& bp) {
    const std::vector<float>& source = bp->masses();
    std::vector<float> masses(source.begin(), source.end());
    const float total = bp->totalMass();
    if (mass_ > 0 && total > 0) {
        // Scaling keeps the blueprint's distribution of mass: with a total of 0.5 kg and a
        // requested 2 kg, k is 4 and a 0.05 kg particle becomes 0.2 kg. Particles of mass 0 stay
        // at 0.
        const float k = mass_ / total;
        for (float& m : masses) m *= k;
    }
    const int n = bp->particleCount();
    RopeSolverDesc desc = solver;
    // The limit is raised to fit the blueprint: a setting of 100 with 140 particles gives 140. The
    // public settings in solver are left as they were.
    desc.maxParticles = std::max(desc.maxParticles, n);
    sim_.SetDesc(desc);
    applied_ = desc;
    std::string error;
    std::vector<float> radii(bp->radii().begin(), bp->radii().end());
    // One valid collision radius replaces every particle's own; zero, a negative or a non-finite
    // value keeps the blueprint's radii.
    if (std::isfinite(collisionRadius) && collisionRadius > 0) std::fill(radii.begin(), radii.end(), collisionRadius);
    if (!sim_.SetParticles(bp->positions(), radii, masses, &error)) {
        CoreError("Rope '" + NameOf(*this) + "': " + error);
        return false;
    }
    sim_.SetStretchingScale(stretchingScale_);
    positions_.reserve(static_cast<size_t>(n) + static_cast<size_t>(std::max(0, bp->pooledParticles)));
    // Filled before any step has run, so that attachments can measure their offsets from the
    // starting pose.
    positions_.assign(bp->positions().begin(), bp->positions().end());
    pinned_.assign(static_cast<size_t>(n), 0);
    wanted_.assign(static_cast<size_t>(n), 0);
    stepsSinceBuild_ = 0;
    ++buildSerial_;
    ++version_;
    if (blueprint_ == bp) BindAttachments();  // a rebuild of the same blueprint (new mass)
    return true;
}

void Rope::BindAttachments() {
    // Attachments take their offsets from the targets as they are now.
    if (World* w = World::CurrentOrNull())
        if (RopeSystem* s = w->GetSystem<RopeSystem>()) s->BindAttachments(*this);
}

// A mass set by SetMass wins over the blueprint's total; without either the result is 0.
float Rope::mass() const {
    if (mass_ > 0) return mass_;
    return blueprint_ ? blueprint_->totalMass() : 0.0f;
}

void Rope::SetMass(float kg) {
    if (!std::isfinite(kg) || !(kg > 0)) {
        CoreWarn("Rope '" + NameOf(*this) + "': mass must be a positive number of kg; kept " +
                 std::to_string(mass()));
        return;
    }
    mass_ = kg;
    if (!blueprint_) return;
    // A rebuild puts the particles back at the blueprint's positions, which would make a moving
    // rope jump. After the first step the new mass is therefore just stored, though mass() reports
    // it at once.
    if (stepsSinceBuild_ == 0) {
        Rebuild(blueprint_);
    } else {
        CoreWarn("Rope '" + NameOf(*this) + "': mass changed while the rope moves; it applies at the next blueprint");
    }
}

// Stores the value for the next Simulate or rebuild to hand over. Negative scales become 0 and
// non-finite ones are ignored.
void Rope::SetStretchingScale(float scale) {
    if (!std::isfinite(scale)) return;
    stretchingScale_ = std::max(0.0f, scale);
}

// An index out of range gives the origin, which a caller can't tell from a particle that really
// lies there.
Vector3 Rope::GetParticlePosition(int i) const {
    return (i >= 0 && i < particleCount()) ? positions_[static_cast<size_t>(i)] : Vector3(0.0f);
}
Vector3 Rope::GetParticleVelocity(int i) const { return sim_.Velocity(i); }
float Rope::GetParticleRadius(int i) const { return sim_.Radius(i); }
float Rope::GetParticleMass(int i) const { return sim_.Mass(i); }

const std::vector<RopeBlueprintGroup>& Rope::ActiveParticleGroups() const {
    return blueprint_ ? blueprint_->particleGroups() : kNoGroups;
}

// Picks up edits to the public settings before a step. The particle limit is raised as in Rebuild,
// otherwise a rope above the configured limit would differ from applied_ on every step.
void Rope::ApplySettings() {
    RopeSolverDesc desc = solver;
    desc.maxParticles = std::max(desc.maxParticles, particleCount());
    if (SameDesc(desc, applied_)) return;
    sim_.SetDesc(desc);
    applied_ = desc;
}

// Clears the requests but not the solver's pins, so a pin that is requested again is held without
// a gap.
void Rope::BeginPins() { std::fill(wanted_.begin(), wanted_.end(), uint8_t{0}); }

void Rope::Pin(int particle, const Vector3& target, float compliance) {
    if (particle < 0 || particle >= particleCount()) return;
    // A skipped request leaves the particle unwanted, so EndPins releases any pin it still had
    // from before.
    if (!std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(target.z)) return;
    sim_.SetPin(particle, target, compliance);
    wanted_[static_cast<size_t>(particle)] = 1;
    pinned_[static_cast<size_t>(particle)] = 1;
}

// Releases pins that were not requested again since BeginPins: if 0 and 5 were pinned and just 5
// is requested now, 0 is freed and 5 stays.
void Rope::EndPins() {
    for (size_t i = 0; i < pinned_.size(); ++i)
        if (pinned_[i] && !wanted_[i]) {
            sim_.ClearPin(static_cast<int>(i));
            pinned_[i] = 0;
        }
}

void Rope::Simulate(float dt, std::span<const RopeColliderShape> shapes) {
    ApplySettings();
    sim_.SetStretchingScale(stretchingScale_);
    sim_.Step(dt, shapes);
    // The size follows the solver's particle count, so the copy has room for every particle.
    positions_.resize(static_cast<size_t>(sim_.ParticleCount()));
    sim_.CopyPositions(positions_);
    ++stepsSinceBuild_;
    ++version_;
}

void Rope::OnEnable() {
    if (RopeSystem* s = RopeSystem::Find("Rope")) s->Register(this);
}

void Rope::OnDisable() {
    if (World* w = World::CurrentOrNull())
        if (RopeSystem* s = w->GetSystem<RopeSystem>()) s->Unregister(this);
}

// ---------------------------------------------------------------- RopeParticleAttachment

void RopeParticleAttachment::SetRope(Rope* r) {
    rope_ = r;
    // Marked before binding, so that the old offsets stop counting even if Bind can't succeed yet.
    dirty_ = true;
    Bind();
}

Rope* RopeParticleAttachment::rope() const { return ResolveRope(); }

// Searches outwards and takes the first hit: the parents, then the children, then the whole
// hierarchy from its root.
Rope* FindRopeNear(const Component& from) {
    GameObject* go = from.gameObject();
    if (!go) return nullptr;
    if (Rope* r = go->GetComponentInParent<Rope>()) return r;
    if (Rope* r = go->GetComponentInChildren<Rope>(true)) return r;
    return go->transform()->root()->gameObject()->GetComponentInChildren<Rope>(true);
}

Rope* RopeParticleAttachment::ResolveRope() const {
    if (rope_) return rope_.get();
    // The search result is kept and reused; while nothing has been found, every call searches
    // again.
    if (!found_) found_ = FindRopeNear(*this);
    return found_.get();
}

void RopeParticleAttachment::SetTarget(Transform* t) {
    target_ = t;
    dirty_ = true;
    Bind();
}

// Records where the group's particles lie relative to the target, along with the identities
// BoundTo checks later. On failure the earlier record is left untouched.
bool RopeParticleAttachment::Bind() {
    Rope* r = ResolveRope();
    Transform* t = target_.get();
    int first = 0, count = 0;
    if (!r || !t || !ResolveGroup(*r, first, count)) return false;
    // Offsets in the target's position and rotation only: a target tweened down to
    // scale 0 (the game's fade-out) must still give finite pins.
    const Quaternion inv = glm::inverse(t->rotation());
    const Vector3 origin = t->position();
    offsets_.resize(static_cast<size_t>(count));
    // With the target at (1,0,0) turned 90 degrees about z, a particle at (1,2,0) gets the offset
    // (2,0,0). If the target then moves to (4,0,0) without rotation, PinTarget gives (6,0,0).
    for (int k = 0; k < count; ++k) offsets_[static_cast<size_t>(k)] = inv * (r->GetParticlePosition(first + k) - origin);
    boundSerial_ = r->buildSerial();
    boundRope_ = r->InstanceId();
    boundTarget_ = t->InstanceId();
    boundFirst_ = first;
    boundCount_ = count;
    dirty_ = false;
    return true;
}

// True while the stored offsets still describe this rope build, target and range. Any difference
// calls for a new Bind before PinTarget is used.
bool RopeParticleAttachment::BoundTo(const Rope& r, const Transform& t, int first, int count) const {
    return !dirty_ && boundSerial_ == r.buildSerial() && boundRope_ == r.InstanceId() &&
           boundTarget_ == t.InstanceId() && boundFirst_ == first && boundCount_ == count;
}

// The reverse of the offset taken in Bind. k counts from the group's first particle and is not
// checked, so it must be below the bound count.
Vector3 RopeParticleAttachment::PinTarget(const Transform& t, int k) const {
    return t.position() + t.rotation() * offsets_[static_cast<size_t>(k)];
}

void RopeParticleAttachment::SetParticleGroup(const RopeBlueprintGroup& group) {
    group_ = group;
    hasGroup_ = true;
    groupIndex_ = -1;
    dirty_ = true;
    warned_ = false;
    Bind();
}

// Selecting by index drops a group set by value. Any negative index means no group, and then
// nothing can be bound.
void RopeParticleAttachment::SetParticleGroup(int index) {
    groupIndex_ = std::max(-1, index);
    hasGroup_ = false;
    group_ = {};
    dirty_ = true;
    warned_ = false;
    Bind();
}

// Turns the selection into a particle range, and fails if that range is empty or doesn't fit the
// rope: with 20 particles, first 18 and count 2 fits, count 3 does not.
bool RopeParticleAttachment::ResolveGroup(const Rope& r, int& first, int& count) const {
    const std::vector<RopeBlueprintGroup>& groups = r.ActiveParticleGroups();
    const int n = r.particleCount();
    const RopeBlueprintGroup* g = nullptr;
    if (groupIndex_ >= 0) {
        // An index past the end finds no group; there is no fall back to another one.
        if (groupIndex_ < static_cast<int>(groups.size())) g = &groups[static_cast<size_t>(groupIndex_)];
    } else if (hasGroup_) {
        if (!group_.name.empty()) {
            for (const RopeBlueprintGroup& c : groups)
                if (c.name == group_.name && (!g || c.first == group_.first)) g = &c;
        }
        // Without a match by name, the stored group's own range is used.
        if (!g) g = &group_;
    }
    if (!g || g->count <= 0 || g->first < 0 || g->first + g->count > n) return false;
    first = g->first;
    count = g->count;
    return true;
}

void RopeParticleAttachment::OnEnable() {
    // The rope or target may have moved while this was disabled, so the offsets are taken afresh.
    dirty_ = true;
    Bind();
    if (RopeSystem* s = RopeSystem::Find("RopeParticleAttachment")) s->Register(this);
}

void RopeParticleAttachment::OnDisable() {
    // ResolveGroup never yields an empty range, so a bound count of 0 can't match in BoundTo.
    boundCount_ = 0;
    lastForce_ = Vector3(0.0f);
    body_.reset();
    if (World* w = World::CurrentOrNull())
        if (RopeSystem* s = w->GetSystem<RopeSystem>()) s->Unregister(this);
}

// ---------------------------------------------------------------- RopeCollider

bool RopeCollider::CopyFrom(const Collider& c) {
    if (auto* cap = dynamic_cast<const CapsuleCollider*>(&c)) {
        shape = RopeColliderType::Capsule;
        radius = cap->radius();
        height = cap->height();
        direction = cap->direction();
    } else if (auto* sph = dynamic_cast<const SphereCollider*>(&c)) {
        shape = RopeColliderType::Sphere;
        radius = sph->radius();
    } else if (auto* box = dynamic_cast<const BoxCollider*>(&c)) {
        shape = RopeColliderType::Box;
        size = box->size();
    } else {
        return false;
    }
    center = c.center();
    return true;
}

RopeColliderShape RopeCollider::WorldShape() const {
    const Transform* t = transform();
    // Mirrored axes have negative scale, but the sizes below must not become negative.
    const Vector3 s = glm::abs(t->lossyScale());
    const Quaternion q = t->rotation();
    const Vector3 c = t->TransformPoint(center);
    auto usable = [](float v) { return std::isfinite(v) ? std::max(v, 0.0f) : 0.0f; };
    switch (shape) {
    case RopeColliderType::Sphere: return RopeColliderShape::Sphere(c, usable(radius) * std::max({s.x, s.y, s.z}));
    case RopeColliderType::Capsule: {
        const int axis = std::clamp(direction, 0, 2);
        Vector3 unit(0.0f);
        unit[axis] = 1.0f;
        // A capsule's cross-section has to stay round, so the larger scale of the two axes across
        // it counts.
        const float radial = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
        const float r = usable(radius) * radial;
        // The height includes both caps, so the radius is taken off: height 2 and radius 0.5 along
        // y with scale (1,2,1) give r 0.5 and half 1.5, which is 4 from tip to tip. A capsule
        // shorter than its caps shrinks to a sphere.
        const float half = std::max(0.0f, 0.5f * usable(height) * s[axis] - r);
        const Vector3 dir = q * unit;
        return RopeColliderShape::Capsule(c - dir * half, c + dir * half, r);
    }
    case RopeColliderType::Box: {
        const Vector3 he = glm::abs(size) * s * 0.5f;
        return RopeColliderShape::Box(c, he, glm::mat3_cast(q));
    }
    }
    // Reached for a shape value outside the enum; the result is a sphere of radius 0.
    return RopeColliderShape::Sphere(c, 0.0f);
}

void RopeCollider::OnEnable() {
    if (RopeSystem* s = RopeSystem::Find("RopeCollider")) s->Register(this);
}

void RopeCollider::OnDisable() {
    // With no current world there is nothing to unregister from, so this must not assume one.
    if (World* w = World::CurrentOrNull())
        if (RopeSystem* s = w->GetSystem<RopeSystem>()) s->Unregister(this);
}
