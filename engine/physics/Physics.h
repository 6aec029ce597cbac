#pragma once
// Rigid bodies, colliders, contacts and scene queries. The solver behind it stays in
// Physics.cpp; nothing here pulls in its headers.
//
// Stepping: PhysicsWorld is an engine system (world.AddSystem<PhysicsWorld>()). Each
// fixed step it copies moved transforms in, advances the simulation once by the fixed
// step, writes rigid-body poses back to their transforms, and after the step calls
// OnCollisionEnter / OnTriggerEnter once per pair of colliders that started touching.
//
// Queries see the colliders as of the last step (or the moment they were enabled or
// reshaped); call Physics::SyncTransforms() after moving objects by hand to query the
// new places before the next step.
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/World.h"

struct Mesh;
struct Ray;
class Rigidbody;
class PhysicsWorld;
class PhysicsWorldImpl;
struct PhysicsColliderEntry;
struct PhysicsBodyEntry;

// What OnCollisionEnter receives; every field describes the *other* side, except
// point and normal, which describe the contact.
struct Collision {
    Collider* collider = nullptr;    // the other collider
    GameObject* gameObject = nullptr;
    Rigidbody* rigidbody = nullptr;  // the other's body, null for a static collider
    Vector3 point{0, 0, 0};          // mean of the contact points, world space
    Vector3 normal{0, 0, 0};         // unit, from the other collider towards this one
    Vector3 relativeVelocity{0, 0, 0};  // other's velocity minus this one's, just before the step
};

struct RaycastHit {
    Collider* collider = nullptr;
    Transform* transform = nullptr;
    Rigidbody* rigidbody = nullptr;  // attached body, or null
    Vector3 point{0, 0, 0};          // on the collider's surface
    Vector3 normal{0, 0, 0};         // surface normal at point; -direction for a start overlap
    float distance = 0;              // travelled by the ray / sphere centre; 0 for a start overlap
};

enum class ForceMode {
    Force,           // N, spread over the step (uses mass)
    Acceleration,    // m/s^2, spread over the step (ignores mass)
    Impulse,         // N*s, at once (uses mass)
    VelocityChange,  // m/s, at once (ignores mass)
};

// Bits for Rigidbody::SetConstraints. Frozen axes are world axes.
namespace RigidbodyConstraints {
inline constexpr int None = 0;
inline constexpr int FreezePositionX = 1 << 1;
inline constexpr int FreezePositionY = 1 << 2;
inline constexpr int FreezePositionZ = 1 << 3;
inline constexpr int FreezeRotationX = 1 << 4;
inline constexpr int FreezeRotationY = 1 << 5;
inline constexpr int FreezeRotationZ = 1 << 6;
inline constexpr int FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ;
inline constexpr int FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ;
inline constexpr int FreezeAll = FreezePosition | FreezeRotation;
}  // namespace RigidbodyConstraints

// Base of the collider shapes. Without a Rigidbody on its object or a parent it is
// static: it follows its transform at each step but pushes nothing with a velocity.
// Position, rotation and lossy scale of the object are followed (scale changes
// rebuild the shape at the next step).
class Collider : public Component {
public:
    ~Collider() override;

    bool isTrigger() const { return isTrigger_; }
    void SetTrigger(bool on);
    // Surface material. friction >= 0 (typical 0.4..1), bounciness in [0, 1].
    float friction() const { return friction_; }
    void SetFriction(float f);
    float bounciness() const { return bounciness_; }
    void SetBounciness(float b);
    const Vector3& center() const { return center_; }  // in the object's local space
    void SetCenter(const Vector3& c);

    // The body this collider moves with (on its object or a parent), or null.
    Rigidbody* attachedRigidbody() const;
    // True while the physics world knows this collider (enabled, active, world present).
    bool registered() const { return entry_ != nullptr; }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

protected:
    Collider() = default;
    void ShapeChanged();  // derived setters call this to rebuild the shape

private:
    friend class PhysicsWorldImpl;
    friend class PhysicsWorld;
    bool isTrigger_ = false;
    float friction_ = 0.6f;
    float bounciness_ = 0.0f;
    Vector3 center_{0, 0, 0};
    PhysicsWorld* world_ = nullptr;
    PhysicsColliderEntry* entry_ = nullptr;
};

class SphereCollider : public Collider {
public:
    float radius() const { return radius_; }
    void SetRadius(float r);  // >= 0; scaled by the largest axis of the lossy scale

private:
    float radius_ = 0.5f;
};

class CapsuleCollider : public Collider {
public:
    float radius() const { return radius_; }
    void SetRadius(float r);
    // Full height including both caps; never less than 2 * radius in effect.
    float height() const { return height_; }
    void SetHeight(float h);
    // Axis of the capsule: 0 = x, 1 = y, 2 = z.
    int direction() const { return direction_; }
    void SetDirection(int axis);

private:
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int direction_ = 1;
};

class BoxCollider : public Collider {
public:
    const Vector3& size() const { return size_; }  // full extents, local space
    void SetSize(const Vector3& s);

private:
    Vector3 size_{1, 1, 1};
};

// A triangle mesh copied at the moment SetMesh is called; later changes to the source
// mesh are not seen. Each SetMesh rebuilds the solver mesh and the sweep tree (see
// BM_MeshColliderSetMesh_Tube500 for the cost). Sphere casts run against the tree in the
// collider's own frame with its lossy scale baked in: moving or turning the collider
// costs nothing, a scale change rebuilds at the next step. Non-convex meshes collide with bodies and are swept exactly in
// queries (both faces of each triangle); a non-convex mesh on a dynamic (non-kinematic)
// body is simulated by its convex hull. Convex meshes use the hull of the vertices.
class MeshCollider : public Collider {
public:
    // Copies positions and triangle indices. On bad data (index out of range, count not a
    // multiple of 3, non-finite position) logs why, keeps no mesh and returns false.
    bool SetMesh(const Mesh& mesh);
    bool SetMesh(std::span<const Vector3> vertices, std::span<const uint32_t> indices);
    void ClearMesh();
    size_t vertexCount() const { return vertices_.size(); }
    size_t triangleCount() const { return indices_.size() / 3; }
    const std::vector<Vector3>& vertices() const { return vertices_; }
    const std::vector<uint32_t>& indices() const { return indices_; }

    bool convex() const { return convex_; }
    void SetConvex(bool on);

private:
    friend class PhysicsWorldImpl;
    std::vector<Vector3> vertices_;
    std::vector<uint32_t> indices_;
    bool convex_ = false;
};

// A simulated body. Its colliders are the ones on its object and on children without a
// body of their own (their placement relative to the body is taken when they attach).
// The body writes its object's world position and rotation after every step.
class Rigidbody : public Component {
public:
    ~Rigidbody() override;

    float mass() const { return mass_; }
    void SetMass(float kg);  // clamped to [1e-7, 1e9]
    // Linear drag, 1/s: speed falls by 1 / (1 + drag * dt) per step (0 = none).
    float drag() const { return drag_; }
    void SetDrag(float d);
    float angularDrag() const { return angularDrag_; }
    void SetAngularDrag(float d);
    bool useGravity() const { return useGravity_; }
    void SetUseGravity(bool on);
    // Kinematic bodies are moved by MovePosition/MoveRotation (or their transform) and
    // push dynamic bodies with the velocity of that move; forces do not act on them.
    bool isKinematic() const { return isKinematic_; }
    void SetKinematic(bool on);
    // Off: the body still moves under gravity and velocity but touches nothing and is
    // not hit by queries.
    bool detectCollisions() const { return detectCollisions_; }
    void SetDetectCollisions(bool on);
    int constraints() const { return constraints_; }  // RigidbodyConstraints bits
    void SetConstraints(int bits);

    Vector3 velocity() const;  // m/s
    void SetVelocity(const Vector3& v);
    Vector3 angularVelocity() const;  // radians per second, world axes
    void SetAngularVelocity(const Vector3& w);

    // Pose of the body (its object's world pose, as of the last step).
    Vector3 position() const;
    Quaternion rotation() const;
    // Moves the body to p / q during the next step. A kinematic body travels there with
    // the matching velocity, so it pushes what is in the way and reports contacts; a
    // dynamic body is placed there and keeps its velocity.
    void MovePosition(const Vector3& p);
    void MoveRotation(const Quaternion& q);

    void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const Vector3& force, const Vector3& worldPoint, ForceMode mode = ForceMode::Force);
    // Pushes away from `explosionPosition` (lowered by upwardsModifier, which lifts the
    // push), falling off linearly to zero at `radius` (0 = no falloff, no limit).
    void AddExplosionForce(float force, const Vector3& explosionPosition, float radius, float upwardsModifier = 0,
                           ForceMode mode = ForceMode::Force);

    // A body at rest for a while sleeps (stops being simulated) until something
    // touches it, a force acts on it or WakeUp is called.
    bool IsSleeping() const;
    void WakeUp();
    void Sleep();

    Vector3 worldCenterOfMass() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class PhysicsWorldImpl;
    friend class PhysicsWorld;
    float mass_ = 1.0f;
    float drag_ = 0.0f;
    float angularDrag_ = 0.05f;
    bool useGravity_ = true;
    bool isKinematic_ = false;
    bool detectCollisions_ = true;
    int constraints_ = RigidbodyConstraints::None;
    // Kept here while the body is not in a physics world.
    Vector3 velocity_{0, 0, 0};
    Vector3 angularVelocity_{0, 0, 0};
    PhysicsWorld* world_ = nullptr;
    PhysicsBodyEntry* entry_ = nullptr;
};

// The simulation. Add one per World: world.AddSystem<PhysicsWorld>(). Colliders and
// bodies enabled without one log a warning once and do nothing.
class PhysicsWorld : public EngineSystem {
public:
    PhysicsWorld();
    ~PhysicsWorld() override;
    int order() const override { return 100; }
    void FixedStep(float dt) override;  // one simulation step of dt, no substeps
    void AfterFixedStep() override;     // contact callbacks of the last step

    // Counts, for diagnostics and tests.
    int colliderCount() const;
    int bodyCount() const;

    PhysicsWorldImpl& impl() { return *impl_; }

private:
    std::unique_ptr<PhysicsWorldImpl> impl_;
};

// Query facade over the current World's PhysicsWorld. Layer masks hold one bit per
// layer. Results hold raw pointers that are valid until the end of the frame.
namespace Physics {
inline constexpr int AllLayers = ~0;
inline constexpr int DefaultRaycastLayers = ~(1 << Layers::IgnoreRaycast);
inline constexpr float Infinity = std::numeric_limits<float>::infinity();

// Read at every step; change it at any time.
inline Vector3 gravity{0.0f, -9.81f, 0.0f};
// Whether queries report trigger colliders.
inline bool queriesHitTriggers = true;

// Closest hit of a ray. A ray starting inside a solid shape does not hit that shape
// (mesh colliders are surfaces and are hit from inside).
bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance = Infinity,
             int layerMask = DefaultRaycastLayers);
bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance = Infinity,
             int layerMask = DefaultRaycastLayers);
bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = Infinity, int layerMask = DefaultRaycastLayers);
// Every collider the ray meets (one hit each, its first), nearest first.
std::vector<RaycastHit> RaycastAll(const Vector3& origin, const Vector3& direction, float maxDistance = Infinity,
                                   int layerMask = DefaultRaycastLayers);
std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = Infinity, int layerMask = DefaultRaycastLayers);
// Closest collider met by a sphere swept from origin; a collider overlapping the start
// hits at distance 0.
bool SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                float maxDistance = Infinity, int layerMask = DefaultRaycastLayers);
// Every collider met by the swept sphere (one hit each, its first), nearest first;
// colliders already overlapping the sphere at the start come first at distance 0. A zero
// direction reports only those overlaps.
std::vector<RaycastHit> SphereCastAll(const Vector3& origin, float radius, const Vector3& direction,
                                      float maxDistance = Infinity, int layerMask = DefaultRaycastLayers);
// Colliders touching or inside the sphere, in no particular order.
std::vector<Collider*> OverlapSphere(const Vector3& center, float radius, int layerMask = AllLayers);
bool CheckSphere(const Vector3& center, float radius, int layerMask = DefaultRaycastLayers);
// Copies every collider's and kinematic body's transform into the simulation now.
void SyncTransforms();
}  // namespace Physics
