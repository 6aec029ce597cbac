// Registration of colliders and bodies, the fixed step and contact reports.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Diagnostics.h"
#include "engine/physics/PhysicsInternal.h"

using namespace physics_detail;

namespace {

// Bullet objects that carry neither tag were not made here, so the combiners below pass them on to
// the callback that was installed before.
bool IsOurs(const btCollisionObject* o) {
    const int t = o->getUserIndex();
    return t == kTagCollider || t == kTagBody;
}

// Materials combine by average between our objects (a bouncy ball bounces on a dull
// floor); anything else keeps the solver's own rule.
CalculateCombinedCallback gPrevFriction = nullptr;
CalculateCombinedCallback gPrevRestitution = nullptr;

// Two of our objects with friction 0.6 and 0.2 slide with (0.6 + 0.2) * 0.5 = 0.4. The saved
// callback is called without a null test, so this function may only be installed after
// InstallCombiners has stored it.
btScalar CombineFriction(const btCollisionObject* a, const btCollisionObject* b) {
    if (IsOurs(a) && IsOurs(b)) return (a->getFriction() + b->getFriction()) * btScalar(0.5);
    return gPrevFriction(a, b);
}
btScalar CombineRestitution(const btCollisionObject* a, const btCollisionObject* b) {
    if (IsOurs(a) && IsOurs(b)) return (a->getRestitution() + b->getRestitution()) * btScalar(0.5);
    return gPrevRestitution(a, b);
}

// Bullet's combine callbacks are process-wide globals, so they are swapped once and shared by all
// physics worlds. The saved friction pointer doubles as the installed flag; without the early
// return a second world would save CombineFriction as its own predecessor, and the fallback would
// recurse without end.
void InstallCombiners() {
    if (gPrevFriction) return;
    gPrevFriction = gCalculateCombinedFrictionCallback;
    gPrevRestitution = gCalculateCombinedRestitutionCallback;
    gCalculateCombinedFrictionCallback = CombineFriction;
    gCalculateCombinedRestitutionCallback = CombineRestitution;
}

// Tells a real change of pose from float noise. Positions are compared per axis with a tolerance
// of 1e-5. Rotations use the absolute dot product because q and -q are the same rotation; the
// limit corresponds to a turn of roughly 0.05 degrees.
bool Moved(const Vector3& p, const Quaternion& q, const Vector3& p0, const Quaternion& q0) {
    const Vector3 d = p - p0;
    if (std::fabs(d.x) > 1e-5f || std::fabs(d.y) > 1e-5f || std::fabs(d.z) > 1e-5f) return true;
    return std::fabs(glm::dot(q, q0)) < 1.0f - 1e-7f;
}

// The centre is scaled here because the physics frames are built from position and rotation only.
// A centre of (0, 1, 0) under a scale of 2 becomes an offset of (0, 2, 0) along the object's own
// axes; a negative scale moves it to the opposite side.
btTransform CenterOffset(const Collider* c, const Vector3& scale) {
    return btTransform(btQuaternion::getIdentity(), Bt(c->center() * scale));
}

// A sphere cannot be stretched, so it takes the largest axis: a scale of (1, -3, 2) gives 3.
float AbsMax(const Vector3& s) { return std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}); }

// Serves as the weight of a collider when RebuildBody places the centre of mass of a compound. A
// capsule counts as a cylinder of length 2 * halfSegment plus one whole sphere for its two caps.
// Hulls and meshes fall to the default case and are estimated by their bounding box.
float Volume(const PhysicsColliderEntry& e) {
    constexpr float kPi = 3.14159265f;
    float v = 0;
    switch (e.kind) {
        case ShapeKind::Sphere: v = 4.0f / 3.0f * kPi * e.radius * e.radius * e.radius; break;
        case ShapeKind::Capsule:
            v = kPi * e.radius * e.radius * (2.0f * e.halfSegment) + 4.0f / 3.0f * kPi * e.radius * e.radius * e.radius;
            break;
        case ShapeKind::Box: v = 8.0f * e.halfExtents.x * e.halfExtents.y * e.halfExtents.z; break;
        default: {
            btVector3 lo, hi;
            e.shape->getAabb(btTransform::getIdentity(), lo, hi);
            const btVector3 d = hi - lo;
            v = d.x() * d.y() * d.z();
        }
    }
    // The floor keeps the sum of weights above zero, so RebuildBody can divide by it even when the
    // shapes have no volume.
    return std::max(v, 1e-9f);
}

}  // namespace

// ---------------------------------------------------------------- world

bool PhysicsWorldImpl::PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    // Installing a filter callback replaces Bullet's own group and mask test, so it is repeated
    // here: each side's group must be in the other side's mask. Objects with group and mask 0
    // therefore never pair with anything.
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask)) return false;
    if (!(p1->m_collisionFilterGroup & p0->m_collisionFilterMask)) return false;
    const auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
    const auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
    // The second user index holds the tag of the owning body. Equal positive tags mean both
    // objects belong to the same body, such as a solid body and its own trigger, and such a pair
    // is dropped. Static colliders carry 0 and are not affected.
    const int ta = a->getUserIndex2();
    return ta <= 0 || ta != b->getUserIndex2();
}

PhysicsWorldImpl::PhysicsWorldImpl(PhysicsWorld* o) : owner(o) {
    InstallCombiners();
    world.getPairCache()->setOverlapFilterCallback(&filter_);
    // Static colliders are re-boxed when they move; active bodies every step.
    world.setForceUpdateAllAabbs(false);
    // The copy lets SyncIn notice later that Physics::gravity has changed.
    gravity_ = Physics::gravity;
    world.setGravity(Bt(gravity_));
}

// The components outlive the world, so their back pointers are cleared and the last velocities are
// stored on each Rigidbody, where RebuildBody picks them up if the component joins a world again.
// Bullet holds raw pointers, hence each object leaves the world before its entry is freed.
PhysicsWorldImpl::~PhysicsWorldImpl() {
    for (auto& b : bodies) {
        b->rb->velocity_ = Gl(b->body->getLinearVelocity());
        b->rb->angularVelocity_ = Gl(b->body->getAngularVelocity());
        b->rb->entry_ = nullptr;
        b->rb->world_ = nullptr;
        world.removeRigidBody(b->body.get());
    }
    for (auto& e : colliders) {
        e->collider->entry_ = nullptr;
        e->collider->world_ = nullptr;
        if (e->object) world.removeCollisionObject(e->object.get());
    }
    // Bodies use shapes that the collider entries own, so the bodies are freed first.
    bodies.clear();
    colliders.clear();
}

// A collider is represented in Bullet either by its own object (static colliders and triggers) or
// by its body, as the single shape or as a compound child. The result is null when it is in none
// of these, for example when a mesh without triangles produced no shape.
btCollisionObject* PhysicsWorldImpl::Carrier(const PhysicsColliderEntry& e) const {
    if (e.object) return e.object.get();
    if (e.body && (e.body->single == &e || e.childIndex >= 0)) return e.body->body.get();
    return nullptr;
}

// The local transform is identity except for a compound child, where it leads from the centre of
// mass to the child. Without a carrier the result is the identity pose, so a caller that needs to
// know the difference has to ask Carrier.
btTransform PhysicsWorldImpl::ShapeWorld(const PhysicsColliderEntry& e) const {
    const btCollisionObject* c = Carrier(e);
    return c ? c->getWorldTransform() * e.local : btTransform::getIdentity();
}

// Walks from the collider's own object up through its parents, so the closest body wins. Bodies
// without an entry, in another world or being destroyed are passed over, which is why RemoveBody
// clears the entry pointer before it looks for new owners.
PhysicsBodyEntry* PhysicsWorldImpl::FindBodyFor(Collider* c, const PhysicsBodyEntry* exclude) const {
    for (Transform* t = c->transform(); t; t = t->parent())
        for (auto& comp : t->gameObject()->components()) {
            auto* rb = ComponentCast<Rigidbody>(comp.get());
            if (rb && rb->entry_ && rb->world_ == owner && rb->entry_ != exclude && !rb->IsDestroying())
                return rb->entry_;
        }
    return nullptr;
}

// ---------------------------------------------------------------- shapes

void PhysicsWorldImpl::BuildShape(PhysicsColliderEntry& e, bool hull) {
    // The shape goes before the mesh array, and the array before the vectors, because each one
    // points into the next. Whatever Bullet object still uses the old shape must be out of the
    // world or get a new shape before it is used again.
    e.shape.reset();
    e.meshArray.reset();
    e.meshVertices.clear();
    e.meshIndices.clear();
    e.bvh.Clear();
    e.hullForced = false;
    e.kind = ShapeKind::None;
    // Scale is baked into the dimensions instead of being set on the Bullet shape. That is why a
    // change of scale forces a rebuild in SyncIn.
    const Vector3 s = e.builtScale;
    const Vector3 as(std::fabs(s.x), std::fabs(s.y), std::fabs(s.z));
    Collider* c = e.collider;
    if (auto* sc = ComponentCast<SphereCollider>(c)) {
        e.kind = ShapeKind::Sphere;
        e.radius = sc->radius() * AbsMax(s);
        e.shape = std::make_unique<btSphereShape>(e.radius);
    } else if (auto* cc = ComponentCast<CapsuleCollider>(c)) {
        e.kind = ShapeKind::Capsule;
        e.axis = cc->direction();
        // The two axes across the capsule follow from its direction: for a = 1 they are 2 and 0.
        // The larger of their scales widens the radius, as the cross section has to stay round.
        const int a = e.axis, b = (a + 1) % 3, d = (a + 2) % 3;
        e.radius = cc->radius() * std::max(as[b], as[d]);
        const float h = cc->height() * as[a];
        // The height includes both caps, while Bullet wants only the distance between the cap
        // centres. Height 2 and radius 0.5 give a half segment of 0.5; a height below the diameter
        // is clamped to 0 and leaves a sphere.
        e.halfSegment = std::max(0.0f, h * 0.5f - e.radius);
        if (a == 0)
            e.shape = std::make_unique<btCapsuleShapeX>(e.radius, 2 * e.halfSegment);
        else if (a == 2)
            e.shape = std::make_unique<btCapsuleShapeZ>(e.radius, 2 * e.halfSegment);
        else
            e.shape = std::make_unique<btCapsuleShape>(e.radius, 2 * e.halfSegment);
    } else if (auto* bc = ComponentCast<BoxCollider>(c)) {
        e.kind = ShapeKind::Box;
        e.halfExtents = glm::abs(bc->size() * s) * 0.5f;
        auto box = std::make_unique<btBoxShape>(Bt(e.halfExtents));
        // The rounding margin must fit inside thin boxes.
        const float minHalf = std::min({e.halfExtents.x, e.halfExtents.y, e.halfExtents.z});
        // A half extent of 0.01 gives a margin of 0.005, while a box of size 1 keeps the usual
        // 0.04.
        box->setMargin(std::min(0.04f, 0.5f * minHalf));
        e.shape = std::move(box);
    } else if (auto* mc = ComponentCast<MeshCollider>(c)) {
        // An empty mesh leaves the shape null and the kind None. The collider stays registered,
        // and the code that builds objects and bodies checks for the missing shape.
        if (mc->triangleCount() == 0) return;
        std::vector<Vector3> scaled(mc->vertices().size());
        for (size_t i = 0; i < scaled.size(); ++i) scaled[i] = mc->vertices()[i] * s;
        if (mc->convex() || hull) {
            // A concave mesh that is forced into a hull keeps the kind Mesh. RebuildBody relies on
            // that kind together with hullForced to switch back to real triangles once the body
            // becomes kinematic.
            e.kind = mc->convex() ? ShapeKind::Hull : ShapeKind::Mesh;
            e.hullForced = !mc->convex();
            auto h = std::make_unique<btConvexHullShape>();
            // Passing false puts off the bounding box update, which would otherwise run for each
            // point; recalcLocalAabb then does it once.
            for (const Vector3& v : scaled) h->addPoint(Bt(v), false);
            h->recalcLocalAabb();
            h->optimizeConvexHull();
            h->setMargin(0.01f);
            e.shape = std::move(h);
            if (e.kind == ShapeKind::Hull) return;
        } else {
            e.kind = ShapeKind::Mesh;
            e.meshVertices.reserve(scaled.size() * 3);
            for (const Vector3& v : scaled) e.meshVertices.insert(e.meshVertices.end(), {v.x, v.y, v.z});
            // Bullet does not copy this data: the triangle array keeps pointers into meshVertices
            // and meshIndices. Both vectors must stay unchanged for as long as the shape exists.
            e.meshIndices.assign(mc->indices().begin(), mc->indices().end());
            e.meshArray = std::make_unique<btTriangleIndexVertexArray>(
                static_cast<int>(e.meshIndices.size() / 3), e.meshIndices.data(), static_cast<int>(3 * sizeof(int)),
                static_cast<int>(scaled.size()), e.meshVertices.data(), static_cast<int>(3 * sizeof(btScalar)));
            e.shape = std::make_unique<btBvhTriangleMeshShape>(e.meshArray.get(), true);
        }
        // The triangle tree is built from the scaled vertices even if the simulation uses a forced
        // hull, so it follows the true surface. A failure is only logged; the Bullet shape made
        // above stays in use.
        std::string error;
        if (!e.bvh.Build(scaled, mc->indices(), &error))
            CoreWarn("MeshCollider on '" + c->gameObject()->name + "': " + error);
    }
}

// Gives a collider a Bullet object of its own: a static one without a body, a kinematic one for a
// trigger that belongs to a body. An existing object is replaced. Tag, flags and filter are fixed
// at this moment, so RebuildBody calls this again for each trigger when its body changes.
void PhysicsWorldImpl::MakeOwnObject(PhysicsColliderEntry& e, const btTransform& frame) {
    if (e.object) {
        world.removeCollisionObject(e.object.get());
        e.object.reset();
    }
    e.local.setIdentity();
    if (!e.shape) return;
    auto obj = std::make_unique<btCollisionObject>();
    obj->setCollisionShape(e.shape.get());
    int flags = 0, group = 0, mask = 0;
    if (e.body) {
        flags = btCollisionObject::CF_KINEMATIC_OBJECT;
        group = btBroadphaseProxy::KinematicFilter;
        mask = btBroadphaseProxy::AllFilter;
        // With group and mask 0 the object stays in the world but forms no pairs.
        if (!e.body->rb->detectCollisions()) group = mask = 0;
    } else {
        flags = btCollisionObject::CF_STATIC_OBJECT;
        group = btBroadphaseProxy::StaticFilter;
        // Clearing the static bit spares the broadphase pairs of two static colliders, which could
        // not move each other anyway.
        mask = btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter;
    }
    // A trigger still produces contact points, which CollectContacts needs, but the solver applies
    // no push.
    if (e.collider->isTrigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    obj->setCollisionFlags(flags);
    obj->setWorldTransform(frame);
    obj->setInterpolationWorldTransform(frame);
    obj->setUserIndex(kTagCollider);
    // Bullet keeps this raw address. It stays valid while the collider list grows because the list
    // holds the entries through unique_ptr.
    obj->setUserPointer(&e);
    obj->setUserIndex2(e.body ? e.body->tag : 0);
    obj->setFriction(e.collider->friction());
    obj->setRestitution(e.collider->bounciness());
    // Keeps the trigger from falling asleep while its body carries it around.
    if (e.body) obj->forceActivationState(DISABLE_DEACTIVATION);
    world.addCollisionObject(obj.get(), group, mask);
    e.object = std::move(obj);
}

// ---------------------------------------------------------------- colliders

void PhysicsWorldImpl::AddCollider(Collider* c) {
    // A second registration is ignored. Place gives a static collider or a trigger its Bullet
    // object at once, whereas a solid collider on a body takes part only after RebuildBody has put
    // its shape into the body.
    if (c->entry_) return;
    auto e = std::make_unique<PhysicsColliderEntry>();
    e->collider = c;
    e->id = c->InstanceId();
    c->entry_ = e.get();
    c->world_ = owner;
    PhysicsColliderEntry& ref = *e;
    colliders.push_back(std::move(e));
    PhysicsBodyEntry* b = FindBodyFor(c, nullptr);
    Place(ref, b);
    if (b && !c->isTrigger()) RebuildBody(*b);
}

// Records the current pose and scale, builds the shape and links the collider to its body, if
// there is one. The entry must be detached beforehand, since BuildShape frees the shape an old
// object would still use and the link is appended without a check for duplicates.
void PhysicsWorldImpl::Place(PhysicsColliderEntry& e, PhysicsBodyEntry* b) {
    Collider* c = e.collider;
    Transform* t = c->transform();
    e.builtScale = t->lossyScale();
    e.lastPos = t->position();
    e.lastRot = t->rotation();
    const btTransform frame = Bt(e.lastPos, e.lastRot) * CenterOffset(c, e.builtScale);
    e.body = b;
    BuildShape(e, b && !b->rb->isKinematic() && !c->isTrigger());
    if (b) {
        Transform* bt = b->rb->transform();
        // The collider's frame as seen from the body's object. With the body at x = 5 and the
        // collider at x = 7, both unrotated, it is an offset of 2. RebuildBody and WriteBack use
        // it to find the collider again wherever the body has gone.
        e.attach = Bt(bt->position(), bt->rotation()).inverse() * frame;
        b->colliders.push_back(&e);
        if (c->isTrigger()) MakeOwnObject(e, frame);
    } else {
        MakeOwnObject(e, frame);
    }
}

// Removes the collider's own object and its link to a body but keeps the entry and its shape. It
// returns the former body, whose Bullet shape may still refer to this collider, so the caller has
// to rebuild or drop that body.
PhysicsBodyEntry* PhysicsWorldImpl::Detach(PhysicsColliderEntry& e) {
    if (e.object) {
        if (!e.body) WakeBodiesNear(e.object.get());  // whatever rested on it must fall
        world.removeCollisionObject(e.object.get());
        e.object.reset();
    }
    PhysicsBodyEntry* b = e.body;
    if (b) b->colliders.erase(std::remove(b->colliders.begin(), b->colliders.end(), &e), b->colliders.end());
    e.body = nullptr;
    e.childIndex = -1;
    return b;
}

void PhysicsWorldImpl::RemoveCollider(Collider* c) {
    PhysicsColliderEntry* e = c->entry_;
    if (!e || c->world_ != owner) return;
    const bool solid = !c->isTrigger();
    // The rebuild comes before the entry is freed further down, because until then the body still
    // points at its shape. Triggers were never part of the body's shape and need no rebuild.
    if (PhysicsBodyEntry* b = Detach(*e); b && solid) RebuildBody(*b);
    const uint64_t id = e->id;
    // Forgetting the touching pairs means that a collider which is enabled again while still in
    // contact gets a fresh report.
    for (auto it = touching_.begin(); it != touching_.end();)
        it = (it->a == id || it->b == id) ? touching_.erase(it) : std::next(it);
    c->entry_ = nullptr;
    c->world_ = nullptr;
    auto it = std::find_if(colliders.begin(), colliders.end(), [e](auto& p) { return p.get() == e; });
    // Swapping with the last entry avoids shifting the list, at the price of its order. Loops over
    // the list therefore must not call this directly; DropDestroying gathers its victims first.
    if (it != colliders.end()) {
        std::swap(*it, colliders.back());
        colliders.pop_back();
    }
}

void PhysicsWorldImpl::RefreshCollider(Collider* c) {
    PhysicsColliderEntry* e = c->entry_;
    if (!e) return;
    // The trigger flag may have changed, so rebuild the old body either way.
    if (PhysicsBodyEntry* old = Detach(*e)) RebuildBody(*old);
    // The owner is searched anew, as the collider may have come under a different body since it
    // was placed.
    PhysicsBodyEntry* b = FindBodyFor(c, nullptr);
    Place(*e, b);
    if (b) RebuildBody(*b);
}

// Updates friction and bounciness in place, without a rebuild. For a solid collider on a body the
// change shows only if it is the one that supplies the body's material.
void PhysicsWorldImpl::RefreshMaterial(Collider* c) {
    PhysicsColliderEntry* e = c->entry_;
    if (!e) return;
    if (e->object) {
        e->object->setFriction(c->friction());
        e->object->setRestitution(c->bounciness());
    }
    if (e->body && e->body->body) {
        // A body carries one material: its first solid collider's.
        for (PhysicsColliderEntry* s : e->body->colliders)
            if (!s->collider->isTrigger()) {
                e->body->body->setFriction(s->collider->friction());
                e->body->body->setRestitution(s->collider->bounciness());
                break;
            }
    }
}

// Sleeping bodies do not notice when a static collider moves or vanishes, so they are woken by a
// bounding box query. The test is coarse and may also wake a body that is merely close.
void PhysicsWorldImpl::WakeBodiesNear(btCollisionObject* obj) {
    struct Cb : btBroadphaseAabbCallback {
        bool process(const btBroadphaseProxy* p) override {
            auto* o = static_cast<btCollisionObject*>(p->m_clientObject);
            if (o->getUserIndex() == kTagBody) o->activate(true);
            return true;
        }
    } cb;
    btVector3 lo, hi;
    obj->getCollisionShape()->getAabb(obj->getWorldTransform(), lo, hi);
    // The padding of 0.05 on each side catches bodies that rest on the surface with a small gap.
    const btVector3 pad(0.05f, 0.05f, 0.05f);
    broadphase.aabbTest(lo - pad, hi + pad, cb);
}

// ---------------------------------------------------------------- bodies

void PhysicsWorldImpl::AddBody(Rigidbody* rb) {
    if (rb->entry_) return;
    auto b = std::make_unique<PhysicsBodyEntry>();
    b->rb = rb;
    b->id = rb->InstanceId();
    b->tag = nextTag_++;
    // The entry is linked before the search below, since FindBodyFor only accepts a body that has
    // one.
    rb->entry_ = b.get();
    rb->world_ = owner;
    PhysicsBodyEntry& ref = *b;
    bodies.push_back(std::move(b));
    // Take over the colliders of this object and of children without a closer body.
    std::vector<Collider*> take;
    rb->gameObject()->Visit(
        [&](GameObject* g) {
            for (auto& comp : g->components())
                if (auto* c = ComponentCast<Collider>(comp.get()); c && c->entry_ && c->world_ == owner)
                    if (FindBodyFor(c, nullptr) == &ref) take.push_back(c);
            return true;
        },
        false);
    std::vector<PhysicsBodyEntry*> losers;
    // Colliders are gathered before any is moved. Former owners are rebuilt once all moves are
    // done; one that lost several colliders appears several times and is simply rebuilt again. The
    // final RebuildBody runs even without colliders, because other methods use the Bullet body
    // without a null check.
    for (Collider* c : take) {
        PhysicsColliderEntry& e = *c->entry_;
        if (PhysicsBodyEntry* old = Detach(e)) losers.push_back(old);
        Place(e, &ref);
    }
    for (PhysicsBodyEntry* old : losers) RebuildBody(*old);
    RebuildBody(ref);
}

void PhysicsWorldImpl::RemoveBody(Rigidbody* rb) {
    PhysicsBodyEntry* b = rb->entry_;
    if (!b || rb->world_ != owner) return;
    // The velocities go back to the component, so a body that is disabled and enabled again
    // carries on with its motion.
    rb->velocity_ = Gl(b->body->getLinearVelocity());
    rb->angularVelocity_ = Gl(b->body->getAngularVelocity());
    world.removeRigidBody(b->body.get());
    rb->entry_ = nullptr;
    rb->world_ = nullptr;
    // Detach erases from the body's own list, so the loop needs a copy.
    std::vector<PhysicsColliderEntry*> orphans = b->colliders;
    for (PhysicsColliderEntry* e : orphans) Detach(*e);
    // The body's shapes may belong to the orphans: drop it before they are rebuilt.
    b->body.reset();
    b->compound.reset();
    std::unique_ptr<PhysicsBodyEntry> keep;
    auto it = std::find_if(bodies.begin(), bodies.end(), [b](auto& p) { return p.get() == b; });
    if (it != bodies.end()) {
        keep = std::move(*it);
        std::swap(*it, bodies.back());
        bodies.pop_back();
    }
    // Each orphan looks for the next body further up and becomes static if there is none. The
    // entry pointer was cleared above, so the body being removed cannot be found again.
    for (PhysicsColliderEntry* e : orphans) {
        Collider* c = e->collider;
        if (c->IsDestroying() || !c->isActiveAndEnabled()) {
            RemoveCollider(c);  // its own OnDisable is on the way
            continue;
        }
        PhysicsBodyEntry* nb = FindBodyFor(c, nullptr);
        Place(*e, nb);
        if (nb) RebuildBody(*nb);
    }
}

void PhysicsWorldImpl::ApplyDamping(PhysicsBodyEntry& b) {
    // The solver scales speed by (1 - d)^dt per step; pick d so a step scales it by
    // 1 / (1 + drag * dt).
    const float dt = dampingDt_ > 0 ? dampingDt_ : 0.02f;
    // With drag 1 and dt 0.02 a step should scale the speed by 1 / 1.02 = 0.9804. Raised to the
    // power 1 / 0.02 = 50 this is about 0.37, so d is about 0.63. The negated comparison also
    // turns a NaN drag into no damping.
    auto conv = [dt](float drag) {
        if (!(drag > 0)) return 0.0f;
        const float perStep = 1.0f / (1.0f + drag * dt);
        return std::clamp(1.0f - std::pow(perStep, 1.0f / dt), 0.0f, 1.0f);
    };
    b.body->setDamping(conv(b.rb->drag()), conv(b.rb->angularDrag()));
}

// Must run after the body has been added to the world, since adding it applies the world's gravity
// unless the flag set below is already there.
void PhysicsWorldImpl::ApplyBodySettings(PhysicsBodyEntry& b) {
    Rigidbody* rb = b.rb;
    btRigidBody* body = b.body.get();
    const int c = rb->constraints();
    namespace RC = RigidbodyConstraints;
    body->setLinearFactor(btVector3((c & RC::FreezePositionX) ? 0 : 1, (c & RC::FreezePositionY) ? 0 : 1,
                                    (c & RC::FreezePositionZ) ? 0 : 1));
    body->setAngularFactor(btVector3((c & RC::FreezeRotationX) ? 0 : 1, (c & RC::FreezeRotationY) ? 0 : 1,
                                     (c & RC::FreezeRotationZ) ? 0 : 1));
    ApplyDamping(b);
    int flags = body->getFlags();
    if (rb->useGravity()) {
        body->setFlags(flags & ~BT_DISABLE_WORLD_GRAVITY);
        body->setGravity(Bt(gravity_));
    } else {
        body->setFlags(flags | BT_DISABLE_WORLD_GRAVITY);
        body->setGravity(btVector3(0, 0, 0));
    }
    body->setSleepingThresholds(0.1f, 0.1f);
    if (rb->isKinematic())
        body->forceActivationState(DISABLE_DEACTIVATION);
    else {
        // Forcing the state is needed for a body that was kinematic before: Bullet's ordinary
        // state change does not leave DISABLE_DEACTIVATION.
        body->forceActivationState(ACTIVE_TAG);
        body->activate(true);
    }
}

// Assembles the Bullet body from the current solid colliders and settings, then puts it back at
// the object's pose. The body leaves the world first because shape, mass and filter are read when
// it is added. Velocities come from the live body, or from the component when the body is built
// for the first time.
void PhysicsWorldImpl::RebuildBody(PhysicsBodyEntry& b) {
    Rigidbody* rb = b.rb;
    btVector3 lv = Bt(rb->velocity_), av = Bt(rb->angularVelocity_);
    if (b.body) {
        lv = b.body->getLinearVelocity();
        av = b.body->getAngularVelocity();
        world.removeRigidBody(b.body.get());
    }
    std::vector<PhysicsColliderEntry*> solids;
    for (PhysicsColliderEntry* e : b.colliders) {
        e->childIndex = -1;
        if (e->collider->isTrigger()) continue;
        e->local.setIdentity();
        // Only a concave mesh on a dynamic body wants a hull. The shape is rebuilt just when this
        // differs from what it has now, for instance after the body was switched to or from
        // kinematic.
        const bool wantHull = !rb->isKinematic() && e->kind == ShapeKind::Mesh;
        if (wantHull != e->hullForced) BuildShape(*e, wantHull);
        if (e->shape) solids.push_back(e);
    }
    for (PhysicsColliderEntry* e : solids)
        if (e->hullForced)
            CoreWarnOnce("MeshCollider on '" + e->collider->gameObject()->name +
                         "': a non-convex mesh on a dynamic body is simulated by its convex hull "
                         "(mark it convex or make the body kinematic)");

    Transform* t = rb->transform();
    const btTransform objPose = Bt(t->position(), t->rotation());
    std::unique_ptr<btCompoundShape> compound;
    btCollisionShape* shape = nullptr;
    b.children.clear();
    b.single = nullptr;
    if (solids.size() == 1) {
        b.single = solids[0];
        // The Bullet body sits at its centre of mass, not at the object's origin, and shapeOffset
        // leads from the object to it. With one collider the body takes over that collider's
        // frame, rotation included, and needs no compound.
        b.shapeOffset = solids[0]->attach;
        shape = solids[0]->shape.get();
    } else if (solids.size() > 1) {
        // The centre of mass is the average of the collider origins weighted by volume. Volumes 1
        // and 3 at x = 0 and x = 4 give x = 3, and the children then sit at -3 and +1 relative to
        // it.
        btVector3 com(0, 0, 0);
        btScalar total = 0;
        for (PhysicsColliderEntry* e : solids) {
            const float w = Volume(*e);
            com += e->attach.getOrigin() * w;
            total += w;
        }
        b.shapeOffset = btTransform(btQuaternion::getIdentity(), com / total);
        compound = std::make_unique<btCompoundShape>(false, static_cast<int>(solids.size()));
        for (PhysicsColliderEntry* e : solids) {
            e->local = b.shapeOffset.inverse() * e->attach;
            // The child index must match the position in b.children, because Resolve uses it to
            // turn a contact on the compound back into a collider.
            e->childIndex = compound->getNumChildShapes();
            compound->addChildShape(e->local, e->shape.get());
            b.children.push_back(e);
        }
        shape = compound.get();
    } else {
        // Bullet needs a shape for each body, and a dynamic one gets its inertia from it. The
        // small sphere fills that role without touching anything, as collides becomes false below.
        if (!b.placeholder) b.placeholder = std::make_unique<btSphereShape>(0.05f);
        b.shapeOffset.setIdentity();
        shape = b.placeholder.get();
    }
    b.collides = !solids.empty() && rb->detectCollisions();

    const btScalar mass = rb->isKinematic() ? 0 : rb->mass();
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    if (!b.body) {
        // No motion state is given; SyncIn and WriteBack carry the poses in both directions.
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        b.body = std::make_unique<btRigidBody>(info);
    } else {
        b.body->setCollisionShape(shape);
        b.body->setMassProps(mass, inertia);
    }
    b.compound = std::move(compound);  // the old compound goes only now that the body let go of it
    int flags = b.body->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    // Zero mass makes the solver flag a body static; a kinematic one is flagged kinematic only.
    if (rb->isKinematic()) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    // The flags must be right before the body is added, because the world sorts bodies into static
    // and non-static at that point.
    b.body->setCollisionFlags(flags);
    const btTransform pose = objPose * b.shapeOffset;
    b.body->setWorldTransform(pose);
    b.body->setInterpolationWorldTransform(pose);
    b.body->setUserIndex(kTagBody);
    b.body->setUserPointer(&b);
    b.body->setUserIndex2(b.tag);
    b.body->setFriction(solids.empty() ? 0.6f : solids[0]->collider->friction());
    b.body->setRestitution(solids.empty() ? 0.0f : solids[0]->collider->bounciness());
    // The world-space inertia depends on the orientation, so it is refreshed after the new pose is
    // set.
    b.body->updateInertiaTensor();
    const int group = !b.collides ? 0 : rb->isKinematic() ? int(btBroadphaseProxy::KinematicFilter) : int(btBroadphaseProxy::DefaultFilter);
    const int mask = b.collides ? int(btBroadphaseProxy::AllFilter) : 0;
    world.addRigidBody(b.body.get(), group, mask);
    ApplyBodySettings(b);
    if (rb->isKinematic()) {
        b.body->setLinearVelocity(btVector3(0, 0, 0));
        b.body->setAngularVelocity(btVector3(0, 0, 0));
        b.body->setInterpolationLinearVelocity(btVector3(0, 0, 0));
        b.body->setInterpolationAngularVelocity(btVector3(0, 0, 0));
    } else {
        // Multiplying by the factors removes any speed along frozen axes that the body had before.
        b.body->setLinearVelocity(lv * b.body->getLinearFactor());
        b.body->setAngularVelocity(av * b.body->getAngularFactor());
    }
    // Recording the pose keeps the next SyncIn from taking it for a move by hand.
    b.writtenPos = t->position();
    b.writtenRot = t->rotation();
    for (PhysicsColliderEntry* e : b.colliders)
        if (e->collider->isTrigger()) MakeOwnObject(*e, objPose * e->attach);
}

// ---------------------------------------------------------------- stepping

void PhysicsWorldImpl::DropDestroying() {
    // Both lists are filled before anything is removed, since removal reorders the vectors. The
    // colliders are collected only after the bodies are gone, because RemoveBody may already have
    // removed some of them.
    std::vector<Rigidbody*> deadBodies;
    for (auto& b : bodies)
        if (b->rb->IsDestroying()) deadBodies.push_back(b->rb);
    for (Rigidbody* rb : deadBodies) RemoveBody(rb);
    std::vector<Collider*> dead;
    for (auto& e : colliders)
        if (e->collider->IsDestroying()) dead.push_back(e->collider);
    for (Collider* c : dead) RemoveCollider(c);
}

// Carries changes made on the game side into Bullet. Moves requested through movePos and moveRot
// are consumed only while stepping; otherwise only gravity, scales and poses set by hand are
// brought up to date.
void PhysicsWorldImpl::SyncIn(float dt, bool stepping) {
    if (gravity_ != Physics::gravity && Finite(Physics::gravity)) {
        gravity_ = Physics::gravity;
        world.setGravity(Bt(gravity_));
        // Each dynamic body that uses gravity is set and woken individually, as one that sleeps
        // would not react to the new value.
        for (auto& b : bodies)
            if (b->rb->useGravity() && !b->rb->isKinematic()) {
                b->body->setGravity(Bt(gravity_));
                b->body->activate(true);
            }
    }
    // Colliders: scale changes rebuild, static ones follow their transform.
    std::vector<Collider*> rescaled;
    for (auto& ep : colliders) {
        PhysicsColliderEntry& e = *ep;
        Transform* t = e.collider->transform();
        if (t->lossyScale() != e.builtScale) {
            rescaled.push_back(e.collider);
            continue;
        }
        if (e.body || !e.object) continue;
        const Vector3 p = t->position();
        const Quaternion q = t->rotation();
        if (!Moved(p, q, e.lastPos, e.lastRot)) continue;
        e.lastPos = p;
        e.lastRot = q;
        const btTransform frame = Bt(p, q) * CenterOffset(e.collider, e.builtScale);
        e.object->setWorldTransform(frame);
        e.object->setInterpolationWorldTransform(frame);
        // The world does not refresh the boxes of inactive objects by itself, so a moved static
        // collider would otherwise be tested at its old place.
        world.updateSingleAabb(e.object.get());
        WakeBodiesNear(e.object.get());
    }
    for (Collider* c : rescaled) RefreshCollider(c);

    for (auto& bp : bodies) {
        PhysicsBodyEntry& b = *bp;
        Rigidbody* rb = b.rb;
        btRigidBody* body = b.body.get();
        Transform* t = rb->transform();
        const Vector3 p = t->position();
        const Quaternion q = t->rotation();
        const bool byHand = Moved(p, q, b.writtenPos, b.writtenRot);
        const bool pending = stepping && (b.movePending || b.rotPending);
        const Vector3 tp = pending && b.movePending ? b.movePos : p;
        const Quaternion tq = pending && b.rotPending ? b.moveRot : q;
        const btTransform target = Bt(tp, tq) * b.shapeOffset;
        if (rb->isKinematic()) {
            // Taking the shape offset off again gives the object's origin, so it can be compared
            // with tp.
            const Vector3 current = Gl((body->getWorldTransform() * b.shapeOffset.inverse()).getOrigin());
            if (pending) {
                // The world derives the push velocity from this move.
                body->setWorldTransform(target);
                // Only the world transform changed above; the interpolation transform still holds
                // the old pose, and Bullet gets the push velocity from the difference. A move from
                // x = 1 to x = 1.1 in 0.02 seconds counts as a speed of 5.
                b.preVelocity = dt > 0 ? (tp - current) / dt : Vector3(0);
            } else {
                if (byHand) {
                    // Setting both transforms makes this a teleport: there is no difference
                    // between them, and bodies in the way are not hit with a velocity.
                    body->setWorldTransform(target);
                    body->setInterpolationWorldTransform(target);
                    world.updateSingleAabb(body);
                }
                b.preVelocity = Vector3(0);
            }
        } else {
            if (pending || byHand) {
                body->setWorldTransform(target);
                body->setInterpolationWorldTransform(target);
                body->activate(true);
                world.updateSingleAabb(body);
            }
            // The speed before the solver acts, which CollectContacts uses for impact reports.
            b.preVelocity = Gl(body->getLinearVelocity());
        }
        // During a step WriteBack records the pose. Outside of one it has to happen here, or the
        // same move would be applied again on the next call.
        if (!stepping && byHand) {
            b.writtenPos = p;
            b.writtenRot = q;
        }
    }
}

void PhysicsWorldImpl::WriteBack() {
    for (auto& bp : bodies) {
        PhysicsBodyEntry& b = *bp;
        Rigidbody* rb = b.rb;
        btRigidBody* body = b.body.get();
        Transform* t = rb->transform();
        // A kinematic object gets exactly the requested target, with no detour through Bullet's
        // transform. A sleeping dynamic body is not written at all, so its Transform does not
        // drift.
        if (rb->isKinematic()) {
            if (b.movePending) t->SetPosition(b.movePos);
            if (b.rotPending) t->SetRotation(b.moveRot);
        } else if (body->isActive()) {
            const btTransform pose = body->getWorldTransform() * b.shapeOffset.inverse();
            t->SetPosition(Gl(pose.getOrigin()));
            // A body with all rotation frozen keeps its rotation bit for bit.
            if ((rb->constraints() & RigidbodyConstraints::FreezeRotation) != RigidbodyConstraints::FreezeRotation)
                t->SetRotation(Gl(pose.getRotation()));
        }
        b.movePending = b.rotPending = false;
        // Read back from the Transform rather than from the pose, so rounding in the conversion is
        // not mistaken for a move by hand.
        b.writtenPos = t->position();
        b.writtenRot = t->rotation();
        // Triggers on a body are separate Bullet objects and do not follow it on their own. Solid
        // colliders have no object and are skipped.
        for (PhysicsColliderEntry* e : b.colliders)
            if (e->object) {
                const btTransform frame = body->getWorldTransform() * b.shapeOffset.inverse() * e->attach;
                e->object->setWorldTransform(frame);
                e->object->setInterpolationWorldTransform(frame);
                world.updateSingleAabb(e->object.get());
            }
    }
}

void PhysicsWorldImpl::Step(float dt) {
    // The negated comparison also rejects NaN.
    if (!(dt > 0) || !std::isfinite(dt)) {
        CoreWarnOnce("PhysicsWorld: step skipped, dt must be a positive number");
        return;
    }
    if (dt != dampingDt_) {
        dampingDt_ = dt;
        for (auto& b : bodies) ApplyDamping(*b);
    }
    // Destroyed components leave before SyncIn reads their transforms. With 0 as the maximum of
    // substeps Bullet performs a single step of exactly dt. Contacts are only queued at the end;
    // callbacks run later in Dispatch, when the world may be changed.
    DropDestroying();
    SyncIn(dt, true);
    world.stepSimulation(dt, 0, dt);
    WriteBack();
    CollectContacts();
}

// ---------------------------------------------------------------- contacts

PhysicsColliderEntry* PhysicsWorldImpl::Resolve(const btCollisionObject* obj, int childIndex) const {
    // Turns one side of a Bullet contact into a collider entry. The child index counts only for a
    // compound; with a single shape it is ignored. Objects that carry neither tag give null, and
    // their contacts are skipped.
    if (obj->getUserIndex() == kTagCollider) return static_cast<PhysicsColliderEntry*>(obj->getUserPointer());
    if (obj->getUserIndex() != kTagBody) return nullptr;
    auto* b = static_cast<PhysicsBodyEntry*>(obj->getUserPointer());
    if (b->single) return b->single;
    if (childIndex >= 0 && childIndex < static_cast<int>(b->children.size())) return b->children[size_t(childIndex)];
    return b->children.empty() ? nullptr : b->children.front();
}

void PhysicsWorldImpl::CollectContacts() {
    // Contact points are merged per pair of colliders, not per manifold, since one manifold
    // between two compounds may hold points of several pairs and one pair may be spread over
    // several manifolds.
    struct Accum {
        PhysicsColliderEntry* a;
        PhysicsColliderEntry* b;
        Vector3 point{0}, normal{0};  // normal from b towards a
        int count = 0;
        bool touch = false;
    };
    std::vector<Accum> acc;
    std::unordered_map<PhysicsPairKey, size_t, PhysicsPairKeyHash> index;
    const int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const int points = m->getNumContacts();
        if (points == 0) continue;
        for (int j = 0; j < points; ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            PhysicsColliderEntry* ea = Resolve(m->getBody0(), pt.m_index0);
            PhysicsColliderEntry* eb = Resolve(m->getBody1(), pt.m_index1);
            if (!ea || !eb || ea == eb) continue;
            // Sorting the ids makes the key the same whichever side Bullet lists first.
            const PhysicsPairKey key{std::min(ea->id, eb->id), std::max(ea->id, eb->id)};
            auto [it, added] = index.try_emplace(key, acc.size());
            if (added) acc.push_back({ea, eb});
            Accum& a = acc[it->second];
            const Vector3 normal = Gl(pt.m_normalWorldOnB);  // from body1 towards body0
            // The pair keeps the order in which it was first seen. If a later manifold lists the
            // sides the other way round, its normal is flipped so that the sum does not cancel
            // out.
            a.normal += a.a == ea ? normal : -normal;
            a.point += Gl((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * btScalar(0.5));
            ++a.count;
            // Bullet also keeps points for shapes that are near but not yet touching, so the
            // distance decides whether the pair really meets.
            if (pt.getDistance() <= kTouchDistance) a.touch = true;
        }
    }
    std::unordered_set<PhysicsPairKey, PhysicsPairKeyHash> now;
    std::unordered_map<PhysicsPairKey, Approach, PhysicsPairKeyHash> approachingNow;
    auto velocityOf = [](const PhysicsColliderEntry* e) { return e->body ? e->body->preVelocity : Vector3(0); };
    for (size_t i = 0; i < acc.size(); ++i) {
        const Accum& a = acc[i];
        const bool aFirst = a.a->id < a.b->id;
        const PhysicsPairKey key{std::min(a.a->id, a.b->id), std::max(a.a->id, a.b->id)};
        // A pair that already touches stays in the set as long as it has contact points, even if
        // they have drifted beyond the touch distance. This keeps a slightly trembling contact
        // from being reported over and over.
        const bool was = touching_.count(key) > 0;
        auto seen = approaching_.find(key);
        // Near but not touching: the velocities from the first such step are kept, since the
        // solver may slow the bodies before they meet. They are stored in id order because the
        // order of a and b can differ in a later step.
        if (!was && !a.touch) {
            approachingNow[key] = seen != approaching_.end()
                                      ? seen->second
                                      : Approach{velocityOf(aFirst ? a.a : a.b), velocityOf(aFirst ? a.b : a.a)};
            continue;
        }
        now.insert(key);
        if (was) continue;
        PendingContact p;
        p.a = Ref<Collider>(a.a->collider);
        p.b = Ref<Collider>(a.b->collider);
        p.trigger = a.a->collider->isTrigger() || a.b->collider->isTrigger();
        p.point = a.point / float(a.count);
        const float len = glm::length(a.normal);
        // Normals that cancel each other out leave no direction to normalise, so straight up is
        // used.
        p.normal = len > 1e-12f ? a.normal / len : Vector3(0, 1, 0);
        if (seen != approaching_.end()) {
            p.velocityA = aFirst ? seen->second.a : seen->second.b;
            p.velocityB = aFirst ? seen->second.b : seen->second.a;
        } else {
            p.velocityA = velocityOf(a.a);
            p.velocityB = velocityOf(a.b);
        }
        pending_.push_back(p);
    }
    // Pairs without any contact point this step are in neither new set, so the next time they meet
    // counts as a new contact.
    touching_ = std::move(now);
    approaching_ = std::move(approachingNow);
}

namespace {
// Components of the collider's object, and of its body's object when that is another one.
std::vector<Ref<Component>> Receivers(Collider* c) {
    // The handles are copied because a callback may add or remove components while the list is
    // being worked through.
    std::vector<Ref<Component>> out;
    for (auto& comp : c->gameObject()->components()) out.emplace_back(comp.get());
    if (Rigidbody* rb = c->attachedRigidbody(); rb && rb->gameObject() != c->gameObject())
        for (auto& comp : rb->gameObject()->components()) out.emplace_back(comp.get());
    return out;
}
}  // namespace

void PhysicsWorldImpl::Dispatch() {
    // Callbacks may destroy, disable or add anything: work from a copy and look every
    // handle up again before each call.
    std::vector<PendingContact> list = std::move(pending_);
    pending_.clear();
    for (const PendingContact& p : list) {
        for (int side = 0; side < 2; ++side) {
            Collider* self = (side == 0 ? p.a : p.b).get();
            Collider* other = (side == 0 ? p.b : p.a).get();
            // A collider switched off by an earlier callback gets no more reports.
            if (!self || !other || !self->registered() || !other->registered()) break;
            Collision col;
            if (!p.trigger) {
                col.collider = other;
                col.gameObject = other->gameObject();
                col.rigidbody = other->attachedRigidbody();
                col.point = p.point;
                // The stored normal points from b towards a, so each side receives it pointing
                // towards itself.
                col.normal = side == 0 ? p.normal : -p.normal;
                // The velocity of the other side as seen from this one. A ball falling at -5 onto
                // a static floor is told +5, and the floor is told -5.
                col.relativeVelocity = side == 0 ? p.velocityB - p.velocityA : p.velocityA - p.velocityB;
            }
            for (const Ref<Component>& r : Receivers(self)) {
                Component* comp = r.get();
                if (!comp || comp->IsDestroying()) continue;
                // A previous receiver may have destroyed one of the two colliders, and the
                // callbacks below need both.
                if (!(side == 0 ? p.a : p.b) || !(side == 0 ? p.b : p.a)) break;
                if (p.trigger)
                    comp->OnTriggerEnter(*other);
                else
                    comp->OnCollisionEnter(col);
            }
        }
    }
}

// ---------------------------------------------------------------- system

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<PhysicsWorldImpl>(this)) {
    // Pick up what was enabled before the system was added: bodies first, so their
    // colliders attach to them.
    World* w = World::CurrentOrNull();
    if (!w) return;
    std::vector<Rigidbody*> rbs;
    std::vector<Collider*> cols;
    for (auto& go : w->objects()) {
        if (go->IsDestroying() || !go->activeInHierarchy()) continue;
        for (auto& comp : go->components()) {
            // Components that have not awoken or are disabled are left out here. Those with an
            // entry are already registered and would be ignored anyway.
            if (!comp->awoken() || !comp->isActiveAndEnabled()) continue;
            if (auto* rb = ComponentCast<Rigidbody>(comp.get()); rb && !rb->entry_) rbs.push_back(rb);
            if (auto* c = ComponentCast<Collider>(comp.get()); c && !c->entry_) cols.push_back(c);
        }
    }
    for (Rigidbody* rb : rbs) impl_->AddBody(rb);
    for (Collider* c : cols) impl_->AddCollider(c);
}

PhysicsWorld::~PhysicsWorld() = default;

// FixedStep fills the queue of new contacts and AfterFixedStep delivers it, so the second has to
// follow the first for callbacks to arrive in the same step.
void PhysicsWorld::FixedStep(float dt) { impl_->Step(dt); }
void PhysicsWorld::AfterFixedStep() { impl_->Dispatch(); }
int PhysicsWorld::colliderCount() const { return static_cast<int>(impl_->colliders.size()); }
int PhysicsWorld::bodyCount() const { return static_cast<int>(impl_->bodies.size()); }
