// Collider and Rigidbody components: settings, and their link to the PhysicsWorld.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Diagnostics.h"
#include "engine/physics/PhysicsInternal.h"
#include "engine/render/Mesh.h"

using namespace physics_detail;

namespace {
// Keeps collider and rigidbody settings in the components and passes them on to the solver while
// the component is registered with a PhysicsWorld. OnEnable registers; OnDisable, OnDestroy and
// the destructor unregister. A setter filters its input, stores the result in a member, and then
// asks the world's implementation to refresh, because that call receives just the component or its
// entry. The link is the pair world_ and entry_: with no entry, the rigidbody setters just store,
// and pose reads fall back to the transform. Forces, velocities and sleep act directly on the
// Bullet body held by the entry.
PhysicsWorld* FindPhysicsWorld() {
    World* w = World::CurrentOrNull();
    PhysicsWorld* pw = w ? w->GetSystem<PhysicsWorld>() : nullptr;
    if (!pw) {
        CoreWarnOnce("collider or rigidbody enabled with no PhysicsWorld: it does nothing "
                     "(add one with world.AddSystem<PhysicsWorld>())");
    }
    return pw;
}

// Callers pass the current setting as the fallback, so NaN, infinity or a negative value leaves it
// as it was. With a drag of 0.5, SetDrag(-1) stores 0.5 again; zero is accepted.
float NonNegative(float v, float fallback) { return std::isfinite(v) && v >= 0 ? v : fallback; }
}  // namespace

// ---------------------------------------------------------------- Collider

Collider::~Collider() {
    // The solver-side entry holds a raw pointer to this collider, so it has to be removed before
    // the memory goes away.
    if (world_) world_->impl().RemoveCollider(this);
}

void Collider::OnEnable() {
    // An entry means the collider is already registered; adding it again would give one component
    // two records.
    if (entry_) return;
    if (PhysicsWorld* pw = FindPhysicsWorld()) pw->impl().AddCollider(this);
}

void Collider::OnDisable() {
    if (world_) world_->impl().RemoveCollider(this);
}

void Collider::OnDestroy() {
    if (world_) world_->impl().RemoveCollider(this);
}

Rigidbody* Collider::attachedRigidbody() const { return entry_ && entry_->body ? entry_->body->rb : nullptr; }

// Call this after the member is stored: the refresh receives just the collider pointer, so the new
// value has to be readable from it.
void Collider::ShapeChanged() {
    if (world_) world_->impl().RefreshCollider(this);
}

void Collider::SetTrigger(bool on) {
    if (on == isTrigger_) return;
    isTrigger_ = on;
    ShapeChanged();
}

void Collider::SetFriction(float f) {
    friction_ = NonNegative(f, friction_);
    // Friction and bounciness take the material path and leave the shape alone.
    if (world_) world_->impl().RefreshMaterial(this);
}

void Collider::SetBounciness(float b) {
    // The finite test comes first because std::clamp passes NaN through. A value of 1.5 becomes 1,
    // while infinity keeps the old value.
    bounciness_ = std::isfinite(b) ? std::clamp(b, 0.0f, 1.0f) : bounciness_;
    if (world_) world_->impl().RefreshMaterial(this);
}

void Collider::SetCenter(const Vector3& c) {
    if (!Finite(c) || c == center_) return;
    center_ = c;
    ShapeChanged();
}

void SphereCollider::SetRadius(float r) {
    // Bad input turns into the current radius here, so the equality test below also ends that case
    // without a shape refresh.
    r = NonNegative(r, radius_);
    if (r == radius_) return;
    radius_ = r;
    ShapeChanged();
}

void CapsuleCollider::SetRadius(float r) {
    r = NonNegative(r, radius_);
    if (r == radius_) return;
    radius_ = r;
    ShapeChanged();
}

void CapsuleCollider::SetHeight(float h) {
    h = NonNegative(h, height_);
    if (h == height_) return;
    height_ = h;
    ShapeChanged();
}

void CapsuleCollider::SetDirection(int axis) {
    // Out-of-range axes are pulled to the nearest valid one: 7 becomes 2 and -4 becomes 0.
    axis = std::clamp(axis, 0, 2);
    if (axis == direction_) return;
    direction_ = axis;
    ShapeChanged();
}

void BoxCollider::SetSize(const Vector3& s) {
    if (!Finite(s)) return;
    // Signs are dropped, so (-1, 2, 3) is stored as (1, 2, 3). The comparison uses the cleaned
    // value, and flipping a sign alone causes no refresh.
    const Vector3 a = glm::abs(s);
    if (a == size_) return;
    size_ = a;
    ShapeChanged();
}

bool MeshCollider::SetMesh(const Mesh& mesh) { return SetMesh(mesh.positions, mesh.indices); }

// Checks the whole input before touching the stored mesh, so a failure returns false with the old
// mesh intact. Empty spans pass the checks and store an empty mesh.
bool MeshCollider::SetMesh(std::span<const Vector3> vertices, std::span<const uint32_t> indices) {
    std::string why;
    if (indices.size() % 3 != 0) {
        why = std::to_string(indices.size()) + " indices is not a whole number of triangles";
    } else {
        // The why.empty() condition stops at the first bad index and also skips the vertex loop
        // after it. With 3 vertices, index 3 is already past the end.
        for (size_t i = 0; i < indices.size() && why.empty(); ++i)
            if (indices[i] >= vertices.size())
                why = "index " + std::to_string(indices[i]) + " at " + std::to_string(i) + " is past the " +
                      std::to_string(vertices.size()) + " vertices";
        for (size_t i = 0; i < vertices.size() && why.empty(); ++i)
            if (!Finite(vertices[i])) why = "vertex " + std::to_string(i) + " is not finite";
    }
    if (!why.empty()) {
        CoreWarn("MeshCollider on '" + (gameObject() ? gameObject()->name : std::string("?")) + "': " + why +
                 "; the previous mesh is kept");
        return false;
    }
    // Both arrays are replaced before ShapeChanged, so a refresh can't pair new vertices with old
    // indices that may point past them.
    vertices_.assign(vertices.begin(), vertices.end());
    indices_.assign(indices.begin(), indices.end());
    ShapeChanged();
    return true;
}

void MeshCollider::ClearMesh() {
    vertices_.clear();
    indices_.clear();
    ShapeChanged();
}

void MeshCollider::SetConvex(bool on) {
    if (on == convex_) return;
    convex_ = on;
    ShapeChanged();
}

// ---------------------------------------------------------------- Rigidbody

Rigidbody::~Rigidbody() {
    if (world_) world_->impl().RemoveBody(this);
}

void Rigidbody::OnEnable() {
    if (entry_) return;
    if (PhysicsWorld* pw = FindPhysicsWorld()) pw->impl().AddBody(this);
}

void Rigidbody::OnDisable() {
    if (world_) world_->impl().RemoveBody(this);
}

void Rigidbody::OnDestroy() {
    if (world_) world_->impl().RemoveBody(this);
}

void Rigidbody::SetMass(float kg) {
    if (!std::isfinite(kg)) return;
    // Keeps the mass above zero, since Bullet treats a mass of 0 as static and AddForce divides by
    // mass_. SetMass(0) stores 1e-7. NaN has to be turned away earlier because clamp would let it
    // through.
    mass_ = std::clamp(kg, 1e-7f, 1e9f);
    if (!entry_ || isKinematic_) return;
    btRigidBody* body = entry_->body.get();
    btVector3 inertia(0, 0, 0);
    // Inertia depends on both mass and shape, so it is recomputed with the new mass.
    // updateInertiaTensor then refreshes the world-space inverse that AddTorque reads.
    body->getCollisionShape()->calculateLocalInertia(mass_, inertia);
    body->setMassProps(mass_, inertia);
    body->updateInertiaTensor();
    body->activate(true);
}

void Rigidbody::SetDrag(float d) {
    drag_ = NonNegative(d, drag_);
    // Testing entry_ alone relies on world_ being set whenever entry_ is.
    if (entry_) world_->impl().ApplyDamping(*entry_);
}

void Rigidbody::SetAngularDrag(float d) {
    angularDrag_ = NonNegative(d, angularDrag_);
    if (entry_) world_->impl().ApplyDamping(*entry_);
}

void Rigidbody::SetUseGravity(bool on) {
    if (on == useGravity_) return;
    useGravity_ = on;
    if (entry_) world_->impl().ApplyBodySettings(*entry_);
}

void Rigidbody::SetKinematic(bool on) {
    if (on == isKinematic_) return;
    isKinematic_ = on;
    if (entry_) world_->impl().RebuildBody(*entry_);
}

void Rigidbody::SetDetectCollisions(bool on) {
    if (on == detectCollisions_) return;
    detectCollisions_ = on;
    if (entry_) world_->impl().RebuildBody(*entry_);
}

void Rigidbody::SetConstraints(int bits) {
    constraints_ = bits & RigidbodyConstraints::FreezeAll;
    if (!entry_) return;
    world_->impl().ApplyBodySettings(*entry_);
    btRigidBody* body = entry_->body.get();
    // A locked axis stops new impulses but not motion the body already has, so that part is
    // cancelled here. With a linear factor of (1, 0, 1), velocity (2, -3, 0) becomes (2, 0, 0).
    // The settings must be applied first, so that the factors read here are the new ones.
    body->setLinearVelocity(body->getLinearVelocity() * body->getLinearFactor());
    body->setAngularVelocity(body->getAngularVelocity() * body->getAngularFactor());
}

Vector3 Rigidbody::velocity() const { return entry_ ? Gl(entry_->body->getLinearVelocity()) : velocity_; }

void Rigidbody::SetVelocity(const Vector3& v) {
    if (!Finite(v)) return;
    velocity_ = v;
    // A kinematic body just has the value stored; while it is registered, velocity() still reports
    // what the solver body holds.
    if (!entry_ || isKinematic_) return;
    btRigidBody* body = entry_->body.get();
    body->setLinearVelocity(Bt(v) * body->getLinearFactor());
    // Setting a zero velocity does not wake a sleeping body.
    if (glm::dot(v, v) > 0) body->activate(true);
}

Vector3 Rigidbody::angularVelocity() const {
    return entry_ ? Gl(entry_->body->getAngularVelocity()) : angularVelocity_;
}

void Rigidbody::SetAngularVelocity(const Vector3& w) {
    if (!Finite(w)) return;
    angularVelocity_ = w;
    if (!entry_ || isKinematic_) return;
    btRigidBody* body = entry_->body.get();
    body->setAngularVelocity(Bt(w) * body->getAngularFactor());
    if (glm::dot(w, w) > 0) body->activate(true);
}

Vector3 Rigidbody::position() const {
    if (!entry_) return transform()->position();
    // The body frame is the object frame times shapeOffset, so multiplying by the inverse recovers
    // the object pose. Without rotation, a body at (0, 6, 0) with offset (0, 1, 0) gives (0, 5,
    // 0).
    return Gl((entry_->body->getWorldTransform() * entry_->shapeOffset.inverse()).getOrigin());
}

Quaternion Rigidbody::rotation() const {
    if (!entry_) return transform()->rotation();
    return Gl((entry_->body->getWorldTransform() * entry_->shapeOffset.inverse()).getRotation());
}

void Rigidbody::MovePosition(const Vector3& p) {
    if (!Finite(p)) return;
    if (!entry_) {
        transform()->SetPosition(p);
        return;
    }
    // Records a request and leaves the body where it is; another call before the request is
    // consumed replaces the target.
    entry_->movePending = true;
    entry_->movePos = p;
}

void Rigidbody::MoveRotation(const Quaternion& q) {
    if (!std::isfinite(q.w) || !std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z)) return;
    const float len = glm::length(q);
    // A quaternion this short has no usable direction, and dividing by its length would blow up.
    // Longer ones are normalised, so (2, 0, 0, 0) becomes (1, 0, 0, 0).
    if (len < 1e-6f) return;
    if (!entry_) {
        transform()->SetRotation(q / len);
        return;
    }
    entry_->rotPending = true;
    entry_->moveRot = q / len;
}

void Rigidbody::AddForce(const Vector3& f, ForceMode mode) {
    if (!Finite(f)) return;
    if (!entry_) {
        // Not simulated: only the instant modes can mean anything.
        if (mode == ForceMode::Impulse) velocity_ += f / mass_;
        // Mass plays no part here, unlike the impulse above: with a mass of 2, a value of 6 adds 6
        // here and 3 there.
        if (mode == ForceMode::VelocityChange) velocity_ += f;
        return;
    }
    if (isKinematic_) return;
    btRigidBody* body = entry_->body.get();
    switch (mode) {
        case ForceMode::Force: body->applyCentralForce(Bt(f)); break;
        // Bullet divides by the mass when it applies a force, so multiplying first cancels it: 10
        // on a mass of 2 is sent as 20 and accelerates at 10.
        case ForceMode::Acceleration: body->applyCentralForce(Bt(f * mass_)); break;
        case ForceMode::Impulse: body->applyCentralImpulse(Bt(f)); break;
        case ForceMode::VelocityChange: body->applyCentralImpulse(Bt(f * mass_)); break;
    }
    body->activate(true);
}

// Unlike AddForce, this keeps nothing for an unregistered body: the torque is dropped in each
// mode.
void Rigidbody::AddTorque(const Vector3& t, ForceMode mode) {
    if (!Finite(t) || !entry_ || isKinematic_) return;
    btRigidBody* body = entry_->body.get();
    switch (mode) {
        case ForceMode::Force: body->applyTorque(Bt(t)); break;
        case ForceMode::Impulse: body->applyTorqueImpulse(Bt(t)); break;
        case ForceMode::Acceleration:
        case ForceMode::VelocityChange: {
            // Scale by the inertia so the change does not depend on mass or shape.
            const btMatrix3x3& invI = body->getInvInertiaTensorWorld();
            // A near-singular inverse inertia, such as one with a zero axis, can't be inverted.
            // The break leaves just the switch, so the body is still woken.
            if (std::fabs(invI.determinant()) < 1e-30f) break;
            // The solver multiplies torque by the inverse inertia, which undoes this scaling. With
            // inertia 4 about an axis, a value of 3 is sent as 12 and turns into 3.
            const btVector3 scaled = invI.inverse() * Bt(t);
            if (mode == ForceMode::Acceleration)
                body->applyTorque(scaled);
            else
                body->applyTorqueImpulse(scaled);
            break;
        }
    }
    body->activate(true);
}

void Rigidbody::AddForceAtPosition(const Vector3& f, const Vector3& worldPoint, ForceMode mode) {
    if (!Finite(f) || !Finite(worldPoint)) return;
    if (!entry_ || isKinematic_) {
        // Without an entry just the linear part survives, as stored velocity; for a kinematic body
        // AddForce returns without effect.
        AddForce(f, mode);
        return;
    }
    btRigidBody* body = entry_->body.get();
    // The lever arm runs from the centre of mass in world axes. A point on the centre gives a zero
    // arm and therefore no spin.
    const btVector3 rel = Bt(worldPoint) - body->getCenterOfMassPosition();
    switch (mode) {
        case ForceMode::Force: body->applyForce(Bt(f), rel); break;
        case ForceMode::Acceleration: body->applyForce(Bt(f * mass_), rel); break;
        case ForceMode::Impulse: body->applyImpulse(Bt(f), rel); break;
        case ForceMode::VelocityChange: body->applyImpulse(Bt(f * mass_), rel); break;
    }
    body->activate(true);
}

void Rigidbody::AddExplosionForce(float force, const Vector3& explosionPosition, float radius, float upwardsModifier,
                                  ForceMode mode) {
    if (!std::isfinite(force) || !Finite(explosionPosition) || !std::isfinite(radius) || !std::isfinite(upwardsModifier))
        return;
    // Lowering the source tilts the push upwards, while range and falloff still use the real
    // position. With the explosion at the origin, centre (4, 0, 0), modifier 3 and radius 8, the
    // direction is (0.8, 0.6, 0) and the falloff 0.5, so force 100 becomes (40, 30, 0).
    const Vector3 from = explosionPosition - Vector3(0, upwardsModifier, 0);
    const Vector3 centre = worldCenterOfMass();
    const Vector3 delta = centre - from;
    const float dist = glm::length(delta);
    // A radius of zero or less means no range limit and no falloff.
    if (radius > 0 && glm::length(centre - explosionPosition) > radius) return;
    const float falloff = radius > 0 ? std::max(0.0f, 1.0f - glm::length(centre - explosionPosition) / radius) : 1.0f;
    // When the lowered source sits on the centre there is no direction to normalise, so the push
    // goes straight up.
    const Vector3 dir = dist > 1e-6f ? delta / dist : Vector3(0, 1, 0);
    AddForce(dir * (force * falloff), mode);
}

bool Rigidbody::IsSleeping() const {
    return entry_ && !isKinematic_ && entry_->body->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::WakeUp() {
    if (entry_ && !isKinematic_) entry_->body->activate(true);
}

void Rigidbody::Sleep() {
    if (!entry_ || isKinematic_) return;
    btRigidBody* body = entry_->body.get();
    // Velocities are cleared first so the body does not resume its old motion when it is woken.
    body->setLinearVelocity(btVector3(0, 0, 0));
    body->setAngularVelocity(btVector3(0, 0, 0));
    body->setActivationState(ISLAND_SLEEPING);
}

Vector3 Rigidbody::worldCenterOfMass() const {
    if (!entry_) return transform()->position();
    return Gl(entry_->body->getCenterOfMassPosition());
}
