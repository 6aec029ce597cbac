#pragma once
// Private to engine/physics: the solver-side records behind colliders and bodies.
//
// Frames: every collider has a "shape frame" = its object's world position and rotation
// moved by center * lossyScale. Shapes are built in that frame with the lossy scale
// baked in (a scale change rebuilds them), so every query runs in a rigid frame and a
// swept sphere stays a sphere. Mesh colliders keep their TriangleBvh in the shape
// frame too: a sweep is moved into it by the inverse rigid transform, never rebuilt
// because the collider moved.
//
// A static collider (no body) owns a btCollisionObject placed at its shape frame. The
// solid colliders of a body live in its btRigidBody: one collider directly (the body
// frame is that collider's shape frame), several through a btCompoundShape (the body
// frame sits at their volume-weighted centre). Trigger colliders of a body get their
// own kinematic-like object that rides along with the body.
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/physics/Physics.h"
#include "engine/physics/TriangleBvh.h"

namespace physics_detail {
inline constexpr int kTagCollider = 0x52430001;  // btCollisionObject::userIndex of a collider's own object
inline constexpr int kTagBody = 0x52430002;      // ... of a body
inline constexpr float kMaxQueryDistance = 1.0e5f;  // "infinite" casts stop here
// A new pair counts as touching once a contact point is this close; it stays touching
// while the solver keeps any point for it (up to its breaking distance, 2 cm).
inline constexpr float kTouchDistance = 0.005f;

inline btVector3 Bt(const Vector3& v) { return {v.x, v.y, v.z}; }
inline Vector3 Gl(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion Bt(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }
inline Quaternion Gl(const btQuaternion& q) { return Quaternion(q.w(), q.x(), q.y(), q.z()); }
inline btTransform Bt(const Vector3& p, const Quaternion& q) { return btTransform(Bt(q), Bt(p)); }
inline bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

enum class ShapeKind : uint8_t { None, Sphere, Capsule, Box, Mesh, Hull };
}  // namespace physics_detail

struct PhysicsColliderEntry {
    Collider* collider = nullptr;
    uint64_t id = 0;
    PhysicsBodyEntry* body = nullptr;  // the body it moves with, or null when static

    // Query geometry, in the shape frame (scale baked in).
    physics_detail::ShapeKind kind = physics_detail::ShapeKind::None;
    float radius = 0;        // sphere, capsule
    float halfSegment = 0;   // capsule: half the distance between the cap centres
    int axis = 1;            // capsule
    Vector3 halfExtents{0};  // box
    TriangleBvh bvh;         // non-convex mesh
    Vector3 builtScale{1};

    // Solver shape. A non-convex mesh on a dynamic body is simulated by its hull.
    std::unique_ptr<btCollisionShape> shape;
    std::vector<btScalar> meshVertices;
    std::vector<int> meshIndices;
    std::unique_ptr<btTriangleIndexVertexArray> meshArray;
    bool hullForced = false;

    std::unique_ptr<btCollisionObject> object;  // static collider, or a trigger riding a body
    btTransform attach = btTransform::getIdentity();  // shape frame in the body object's rigid frame
    btTransform local = btTransform::getIdentity();   // shape frame in its carrier object's frame
    int childIndex = -1;                              // in the body's compound

    Vector3 lastPos{0};  // owner pose last copied in (static colliders)
    Quaternion lastRot{1, 0, 0, 0};
};

struct PhysicsBodyEntry {
    Rigidbody* rb = nullptr;
    uint64_t id = 0;
    int tag = 0;  // userIndex2 of its objects: pairs within one body are skipped
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btSphereShape> placeholder;  // a body without solid colliders
    std::vector<PhysicsColliderEntry*> colliders;  // attached, solid and triggers
    std::vector<PhysicsColliderEntry*> children;   // compound child index -> collider
    PhysicsColliderEntry* single = nullptr;        // the one solid collider used directly
    bool collides = false;
    btTransform shapeOffset = btTransform::getIdentity();  // body frame in its object's rigid frame
    Vector3 writtenPos{0};  // object pose after the last write-back, to spot moves by hand
    Quaternion writtenRot{1, 0, 0, 0};
    bool movePending = false, rotPending = false;
    Vector3 movePos{0};
    Quaternion moveRot{1, 0, 0, 0};
    Vector3 preVelocity{0};  // linear velocity just before the step, for contact reports
};

struct PhysicsPairKey {
    uint64_t a, b;
    bool operator==(const PhysicsPairKey&) const = default;
};
struct PhysicsPairKeyHash {
    size_t operator()(const PhysicsPairKey& k) const { return std::hash<uint64_t>()(k.a * 0x9E3779B97F4A7C15ull ^ k.b); }
};

class PhysicsWorldImpl {
public:
    explicit PhysicsWorldImpl(PhysicsWorld* owner);
    ~PhysicsWorldImpl();

    void AddCollider(Collider* c);
    void RemoveCollider(Collider* c);
    void RefreshCollider(Collider* c);  // shape, trigger flag or center changed
    void RefreshMaterial(Collider* c);
    void AddBody(Rigidbody* rb);
    void RemoveBody(Rigidbody* rb);
    void RebuildBody(PhysicsBodyEntry& b);
    void ApplyBodySettings(PhysicsBodyEntry& b);
    void ApplyDamping(PhysicsBodyEntry& b);

    void Step(float dt);
    void Dispatch();
    void SyncIn(float dt, bool stepping);

    // Queries. hits come back sorted by distance.
    void Cast(const Vector3& origin, const Vector3& direction, float radius, float maxDistance, int layerMask,
              bool closestOnly, std::vector<RaycastHit>& hits);
    void Overlap(const Vector3& center, float radius, int layerMask, std::vector<Collider*>& out);

    btCollisionObject* Carrier(const PhysicsColliderEntry& e) const;
    btTransform ShapeWorld(const PhysicsColliderEntry& e) const;

    // Bullet's default pools hold 4096 contact manifolds and pair algorithms, a few MB
    // cleared at every world's start; a level has tens of bodies. A full pool falls back
    // to the heap, so this only sizes the up-front block.
    static btDefaultCollisionConstructionInfo SmallPools() {
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = 256;
        info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
        return info;
    }

    PhysicsWorld* owner;
    btDefaultCollisionConfiguration config{SmallPools()};
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};

    std::vector<std::unique_ptr<PhysicsColliderEntry>> colliders;
    std::vector<std::unique_ptr<PhysicsBodyEntry>> bodies;

private:
    struct PendingContact {
        Ref<Collider> a, b;
        bool trigger = false;
        Vector3 point{0}, normal{0};  // normal from b towards a
        Vector3 velocityA{0}, velocityB{0};
    };

    PhysicsBodyEntry* FindBodyFor(Collider* c, const PhysicsBodyEntry* exclude) const;
    void Place(PhysicsColliderEntry& e, PhysicsBodyEntry* b);
    PhysicsBodyEntry* Detach(PhysicsColliderEntry& e);
    void BuildShape(PhysicsColliderEntry& e, bool hull);
    void MakeOwnObject(PhysicsColliderEntry& e, const btTransform& frame);
    void WakeBodiesNear(btCollisionObject* obj);
    void DropDestroying();
    void WriteBack();
    void CollectContacts();
    PhysicsColliderEntry* Resolve(const btCollisionObject* obj, int childIndex) const;
    bool Queryable(const PhysicsColliderEntry& e, int layerMask) const;
    void Candidates(const Vector3& from, const Vector3& to, float radius, std::vector<PhysicsColliderEntry*>& out);
    void AddCandidates(const btCollisionObject* obj, std::vector<PhysicsColliderEntry*>& out) const;

    struct PairFilter : btOverlapFilterCallback {
        bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
    } filter_;
    int nextTag_ = 1;
    float dampingDt_ = 0;
    Vector3 gravity_{0, 0, 0};
    std::unordered_set<PhysicsPairKey, PhysicsPairKeyHash> touching_;
    // Pairs close enough for contact points but not touching yet, with the velocities
    // of (key.a, key.b) when they first came close: the solver slows a body before it
    // lands, so the report uses the speed it came in with.
    struct Approach {
        Vector3 a{0}, b{0};
    };
    std::unordered_map<PhysicsPairKey, Approach, PhysicsPairKeyHash> approaching_;
    std::vector<PendingContact> pending_;
};
