// Scene queries: rays, swept spheres and overlaps. The broadphase picks candidates;
// spheres, capsules and boxes are then swept exactly in their shape frame, non-convex
// meshes through their TriangleBvh, and convex meshes by the solver's convex cast.
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Diagnostics.h"
#include "engine/core/Math.h"
#include "engine/physics/PhysicsInternal.h"

using namespace physics_detail;

namespace {

// Answers ray, swept-sphere and overlap queries against the registered colliders. The Physics
// functions look up the current world's implementation and call Cast or Overlap, a ray being a
// sweep of radius 0. Both collect broad candidates, filter them through Queryable, and run an
// exact test per shape. Spheres, capsules, boxes and meshes are tested in their own shape frame,
// and Cast turns the resulting LocalHit back into world space; hulls are tested in world space
// through Bullet. The shape frame is rigid, so distances need no conversion between the two.
struct LocalHit {
    float t = 0;
    Vector3 point{0}, normal{0};
};

// Entry time of the ray o + t d (|d| = 1, t >= 0) into the sphere (c, R); the origin
// is known to be outside.
bool RaySphere(const Vector3& o, const Vector3& d, const Vector3& c, float R, float& t) {
    const Vector3 m = o - c;
    // With a unit d, the hit solves t² + 2bt + cc = 0, so the roots are -b ± sqrt(b² - cc). From
    // (-5, 0, 0) along +x towards a unit sphere at the origin, b = -5, cc = 24 and disc = 1, which
    // gives t = 4.
    const float b = glm::dot(m, d);
    const float cc = glm::dot(m, m) - R * R;
    // Outside the sphere and heading away from it, both roots lie behind the origin.
    if (cc > 0 && b > 0) return false;
    const float disc = b * b - cc;
    if (disc < 0) return false;
    // Rounding can push the root slightly below zero when the start is almost on the surface.
    t = std::max(0.0f, -b - std::sqrt(disc));
    return true;
}

Vector3 ClosestOnSegment(const Vector3& p, const Vector3& a, const Vector3& b) {
    const Vector3 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    // A segment of no length, such as a capsule with a zero half segment, would divide by zero
    // below.
    if (len2 <= 1e-20f) return a;
    return a + ab * std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f);
}

// Entry time into the capsule around segment ab of radius R, from outside. Double
// precision for the cylinder: grazing rays lose the root in float.
bool RayCapsule(const Vector3& o, const Vector3& d, const Vector3& a, const Vector3& b, float R, float& t) {
    // The capsule is the union of two end spheres and a cylinder side, so the earliest entry into
    // a part is the entry into the whole.
    float best = std::numeric_limits<float>::infinity();
    float ts;
    if (RaySphere(o, d, a, R, ts)) best = std::min(best, ts);
    if (RaySphere(o, d, b, R, ts)) best = std::min(best, ts);
    const glm::dvec3 ab = glm::dvec3(b) - glm::dvec3(a);
    const double len = glm::length(ab);
    if (len > 1e-9) {
        const glm::dvec3 u = ab / len;
        const glm::dvec3 ao = glm::dvec3(o) - glm::dvec3(a);
        const glm::dvec3 dd(d);
        // Removing the part along the axis from both offset and direction reduces the cylinder to
        // a circle seen end-on, which the quadratic below solves.
        const glm::dvec3 op = ao - glm::dot(ao, u) * u;
        const glm::dvec3 dp = dd - glm::dot(dd, u) * u;
        const double qa = glm::dot(dp, dp), qb = glm::dot(op, dp), qc = glm::dot(op, op) - double(R) * R;
        // A ray parallel to the axis never crosses the side, so it can enter just through an end
        // sphere.
        if (qa > 1e-18) {
            const double disc = qb * qb - qa * qc;
            if (disc >= 0) {
                const double tc = (-qb - std::sqrt(disc)) / qa;
                if (tc >= 0) {
                    // The quadratic treats the cylinder as endless; s is the position along the
                    // axis. On a segment of length 2, a crossing at s = 2.5 is dropped and left to
                    // the end spheres.
                    const double s = glm::dot(ao + tc * dd, u);
                    if (s >= 0 && s <= len) best = std::min(best, float(tc));
                }
            }
        }
    }
    if (!std::isfinite(best)) return false;
    t = best;
    return true;
}

// Entry time into the box [-e, e] from outside (slab test).
bool RayBox(const Vector3& o, const Vector3& d, const Vector3& e, float& t) {
    // Starting tmin at 0 discards boxes behind the origin, since their tmax turns negative and
    // falls below it.
    float tmin = 0, tmax = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 3; ++i) {
        // A ray parallel to this pair of faces never crosses them, so it misses unless it already
        // runs between them. Dividing by a direction this small would give unusable times.
        if (std::fabs(d[i]) < 1e-12f) {
            if (o[i] < -e[i] || o[i] > e[i]) return false;
            continue;
        }
        const float inv = 1.0f / d[i];
        float t1 = (-e[i] - o[i]) * inv, t2 = (e[i] - o[i]) * inv;
        // A negative direction reaches the far face first, so the times are swapped to keep entry
        // before exit.
        if (t1 > t2) std::swap(t1, t2);
        // The ray is inside once it has entered each slab and before it leaves the first. From
        // (-5, 0, 0) along +x into a unit half-size box, x gives 4 to 6 and the entry time is 4.
        tmin = std::max(tmin, t1);
        tmax = std::min(tmax, t2);
        if (tmin > tmax) return false;
    }
    t = tmin;
    return true;
}

// Sweeps of a sphere of radius r (0 = ray) against the primitives, in their shape
// frame. A start overlap reports t = 0 for a sphere; a ray starting inside a solid
// reports nothing.
bool SweepSphereShape(const Vector3& o, const Vector3& d, float r, float R, float maxT, LocalHit& h) {
    const float dist = glm::length(o);
    if (dist <= R + r) {
        if (r <= 0) return false;
        h.t = 0;
        // If the sweep's centre is outside the solid, the contact is the nearest surface point;
        // otherwise it is the centre itself. With R = 2, r = 1 and o = (0, 0, 3), the point is (0,
        // 0, 2).
        h.point = dist > R ? o * (R / dist) : o;
        // A start overlap has no entry point to take a normal from, so the normal opposes the
        // motion.
        h.normal = -d;
        return true;
    }
    float t;
    // Growing the target by r lets the moving sphere be treated as a point. With R = 2 and r = 1
    // the centre stops 3 from the middle, and the contact is then placed at 2, on the real
    // surface.
    if (!RaySphere(o, d, Vector3(0), R + r, t) || t > maxT) return false;
    const Vector3 p = o + d * t;
    h.t = t;
    h.normal = glm::normalize(p);
    h.point = h.normal * R;
    return true;
}

bool SweepCapsuleShape(const Vector3& o, const Vector3& d, float r, float R, float half, int axis, float maxT,
                       LocalHit& h) {
    Vector3 a(0), b(0);
    a[axis] = -half;
    b[axis] = half;
    // Distance to the central segment decides the overlap, covering side and caps with one test.
    const Vector3 q = ClosestOnSegment(o, a, b);
    const float dist = glm::length(o - q);
    if (dist <= R + r) {
        if (r <= 0) return false;
        h.t = 0;
        h.point = dist > R ? q + (o - q) * (R / dist) : o;
        h.normal = -d;
        return true;
    }
    float t;
    if (!RayCapsule(o, d, a, b, R + r, t) || t > maxT) return false;
    const Vector3 p = o + d * t;
    const Vector3 c = ClosestOnSegment(p, a, b);
    h.t = t;
    h.normal = Vec3::Normalized(p - c);
    h.point = c + h.normal * R;
    return true;
}

bool SweepBoxShape(const Vector3& o, const Vector3& d, float r, const Vector3& e, float maxT, LocalHit& h) {
    // Clamping gives the box point nearest to the start; for a start inside it is the start
    // itself, at distance 0.
    const Vector3 q = glm::clamp(o, -e, e);
    const float dist = glm::length(o - q);
    if (dist <= r) {
        if (r <= 0) return false;
        h.t = 0;
        h.point = q;
        h.normal = -d;
        return true;
    }
    // The swept volume's boundary is the box grown by r: three slabs grown along one
    // axis each, plus capsules around the twelve edges. The first entry into their
    // union is the earliest of their entries.
    float best = std::numeric_limits<float>::infinity();
    float t;
    // A ray grows nothing, so the three passes would test the same box; one is enough.
    for (int i = 0; i < (r > 0 ? 3 : 1); ++i) {
        Vector3 grown = e;
        if (r > 0) grown[i] += r;
        if (RayBox(o, d, grown, t)) best = std::min(best, t);
    }
    if (r > 0) {
        for (int i = 0; i < 3; ++i) {
            // Axis i runs along the edge while j and k pick its corner. Three axes with four sign
            // pairs each give the twelve edges.
            const int j = (i + 1) % 3, k = (i + 2) % 3;
            for (int sj = -1; sj <= 1; sj += 2)
                for (int sk = -1; sk <= 1; sk += 2) {
                    Vector3 a(0), b(0);
                    a[j] = b[j] = float(sj) * e[j];
                    a[k] = b[k] = float(sk) * e[k];
                    a[i] = -e[i];
                    b[i] = e[i];
                    if (RayCapsule(o, d, a, b, r, t)) best = std::min(best, t);
                }
        }
    }
    // With no entry found, best is still infinity and fails here; writing the test negated makes
    // NaN fail too.
    if (!(best <= maxT)) return false;
    const Vector3 p = o + d * best;
    h.t = best;
    // At contact, the nearest box point is the touch point and the offset to the sphere's centre
    // gives the normal. With half extents of 1 and p = (1.5, 0, 0), they are (1, 0, 0) and (1, 0,
    // 0); near an edge the normal comes out slanted.
    h.point = glm::clamp(p, -e, e);
    const Vector3 n = p - h.point;
    if (glm::length(n) > 1e-6f) {
        h.normal = glm::normalize(n);
    } else {
        // A ray on the face: the face whose plane p lies on, nearest to the ray's side.
        int axis = 0;
        float bestGap = std::numeric_limits<float>::infinity();
        for (int i = 0; i < 3; ++i) {
            // The smallest gap marks the face that was hit. For p = (-1, 0.2, 0) and half extents
            // of 1, the gaps are 0, 0.8 and 1, so the normal is -x.
            const float gap = e[i] - std::fabs(p[i]);
            if (gap < bestGap) {
                bestGap = gap;
                axis = i;
            }
        }
        h.normal = Vector3(0);
        h.normal[axis] = p[axis] >= 0 ? 1.0f : -1.0f;
    }
    return true;
}

// Signed distance from a sphere to a convex shape; negative when they overlap.
float ConvexSphereDistance(const btConvexShape* shape, const btTransform& w, const Vector3& c, float r) {
    btSphereShape sphere(std::max(r, 0.0f));
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver epa;
    // GJK measures the gap between separated shapes, and the EPA solver supplies the depth once
    // they overlap.
    btGjkPairDetector gjk(&sphere, shape, &simplex, &epa);
    btGjkPairDetector::ClosestPointInput in;
    in.m_transformA = btTransform(btQuaternion::getIdentity(), Bt(c));
    in.m_transformB = w;
    btPointCollector out;
    gjk.getClosestPoints(in, out, nullptr);
    // No result counts as infinitely far, so callers treat the pair as not overlapping.
    return out.m_hasResult ? out.m_distance : std::numeric_limits<float>::infinity();
}

}  // namespace

bool PhysicsWorldImpl::Queryable(const PhysicsColliderEntry& e, int layerMask) const {
    const Collider* c = e.collider;
    if (e.kind == ShapeKind::None || c->IsDestroying()) return false;
    // Masking with 31 keeps the shift within the int: layer 3 tests bit 3, and layer 33 would test
    // bit 1.
    if (!((layerMask >> (c->gameObject()->layer & 31)) & 1)) return false;
    if (c->isTrigger() && !Physics::queriesHitTriggers) return false;
    if (e.body && !e.body->rb->detectCollisions()) return false;
    // Cast hands the carrier to Bullet without checking it again, so an entry without one has to
    // be turned away here.
    return Carrier(e) != nullptr;
}

void PhysicsWorldImpl::AddCandidates(const btCollisionObject* obj, std::vector<PhysicsColliderEntry*>& out) const {
    // The tag says which type the user pointer holds, so it must be checked before the cast.
    // Objects with another tag are ignored.
    if (obj->getUserIndex() == kTagCollider) {
        out.push_back(static_cast<PhysicsColliderEntry*>(obj->getUserPointer()));
    } else if (obj->getUserIndex() == kTagBody) {
        auto* b = static_cast<PhysicsBodyEntry*>(obj->getUserPointer());
        // A body hit by the broadphase offers its solid colliders regardless of which one is near;
        // the exact tests sort them out. Its triggers have their own objects and arrive through
        // the branch above.
        if (b->single) out.push_back(b->single);
        for (PhysicsColliderEntry* e : b->children) out.push_back(e);
    }
}

void PhysicsWorldImpl::Candidates(const Vector3& from, const Vector3& to, float radius,
                                  std::vector<PhysicsColliderEntry*>& out) {
    std::vector<const btCollisionObject*> objs;
    const btVector3 pad(radius, radius, radius);
    // A query that does not move has no direction to normalise, so it uses a box test in place of
    // the ray walk.
    if (glm::length(to - from) <= 1e-6f) {
        struct Cb : btBroadphaseAabbCallback {
            std::vector<const btCollisionObject*>* objs;
            bool process(const btBroadphaseProxy* p) override {
                objs->push_back(static_cast<const btCollisionObject*>(p->m_clientObject));
                return true;
            }
        } cb;
        cb.objs = &objs;
        broadphase.aabbTest(Bt(from) - pad, Bt(from) + pad, cb);
    } else {
        struct Cb : btBroadphaseRayCallback {
            std::vector<const btCollisionObject*>* objs;
            bool process(const btBroadphaseProxy* p) override {
                objs->push_back(static_cast<const btCollisionObject*>(p->m_clientObject));
                return true;
            }
        } cb;
        cb.objs = &objs;
        const btVector3 f = Bt(from), t = Bt(to);
        btVector3 dir = t - f;
        dir.normalize();
        for (int i = 0; i < 3; ++i) {
            // A zero component gets a huge finite inverse to avoid a division by zero.
            cb.m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
            cb.m_signs[i] = cb.m_rayDirectionInverse[i] < 0;
        }
        // This is the length of the segment, which keeps the walk from running on past its end.
        cb.m_lambda_max = dir.dot(t - f);
        // Padding the bounds by the radius lets a thin ray stand for the swept sphere. Corners are
        // covered too generously, which costs extra candidates but loses none.
        broadphase.rayTest(f, t, cb, -pad, pad);
    }
    for (const btCollisionObject* o : objs) AddCandidates(o, out);
}

void PhysicsWorldImpl::Cast(const Vector3& origin, const Vector3& direction, float radius, float maxDistance,
                            int layerMask, bool closestOnly, std::vector<RaycastHit>& hits) {
    hits.clear();
    // Writing the tests as !(x >= 0) also rejects NaN. An infinite maxDistance is allowed and is
    // capped below. The hits are already cleared, so an ignored query leaves an empty list.
    if (!Finite(origin) || !Finite(direction) || !(radius >= 0) || !std::isfinite(radius) || !(maxDistance >= 0)) {
        CoreWarnOnce("Physics query ignored: origin, direction and radius must be finite, distances >= 0");
        return;
    }
    const float len = glm::length(direction);
    // The fallback axis keeps d a unit vector, so the -d normal reported for a start overlap stays
    // valid.
    const Vector3 d = len > 1e-12f ? direction / len : Vector3(0, 0, 1);
    // No direction: only what overlaps the start can be met.
    const float maxT = len > 1e-12f ? std::min(maxDistance, kMaxQueryDistance) : 0.0f;
    std::vector<PhysicsColliderEntry*> cands;
    Candidates(origin, origin + d * maxT, radius, cands);
    for (PhysicsColliderEntry* e : cands) {
        if (!Queryable(*e, layerMask)) continue;
        const btTransform w = ShapeWorld(*e);
        bool hit = false;
        LocalHit h;
        if (e->kind == ShapeKind::Hull) {
            const auto* shape = static_cast<const btConvexShape*>(e->shape.get());
            // The hull casts below are for separated starts, so overlap is settled first: a ray
            // from inside is skipped and a sphere reports t = 0.
            const float startGap = ConvexSphereDistance(shape, w, origin, radius);
            if (startGap <= 0) {
                if (radius <= 0) continue;  // a ray from inside a solid
                hit = true;
                h.t = 0;
                // Here the point is the sphere's centre, not a point on the hull's surface.
                h.point = origin;
                h.normal = -d;
            } else if (maxT > 0) {
                const btTransform from(btQuaternion::getIdentity(), Bt(origin));
                const btTransform to(btQuaternion::getIdentity(), Bt(origin + d * maxT));
                btCollisionObject* carrier = Carrier(*e);
                if (radius <= 0) {
                    btCollisionWorld::ClosestRayResultCallback cb(from.getOrigin(), to.getOrigin());
                    btCollisionWorld::rayTestSingle(from, to, carrier, shape, w, cb);
                    if (cb.hasHit()) {
                        hit = true;
                        // Bullet reports a fraction of the path, so 0.25 of a 40-unit cast is a
                        // distance of 10.
                        h.t = cb.m_closestHitFraction * maxT;
                        h.point = Gl(cb.m_hitPointWorld);
                        h.normal = Gl(cb.m_hitNormalWorld.normalized());
                    }
                } else {
                    btSphereShape sphere(radius);
                    btCollisionWorld::ClosestConvexResultCallback cb(from.getOrigin(), to.getOrigin());
                    btCollisionWorld::objectQuerySingle(&sphere, from, to, carrier, shape, w, cb, 0);
                    if (cb.hasHit()) {
                        hit = true;
                        h.t = cb.m_closestHitFraction * maxT;
                        h.point = Gl(cb.m_hitPointWorld);
                        h.normal = Gl(cb.m_hitNormalWorld.normalized());
                    }
                }
            }
        } else {
            const btTransform inv = w.inverse();
            const Vector3 lo = Gl(inv * Bt(origin));
            // A direction takes just the rotation; the full transform would add the collider's
            // position to it.
            const Vector3 ld = Gl(inv.getBasis() * Bt(d));
            switch (e->kind) {
                case ShapeKind::Sphere: hit = SweepSphereShape(lo, ld, radius, e->radius, maxT, h); break;
                case ShapeKind::Capsule:
                    hit = SweepCapsuleShape(lo, ld, radius, e->radius, e->halfSegment, e->axis, maxT, h);
                    break;
                case ShapeKind::Box: hit = SweepBoxShape(lo, ld, radius, e->halfExtents, maxT, h); break;
                case ShapeKind::Mesh: {
                    SphereSweepHit sh;
                    if (e->bvh.SweepSphere(lo, ld, radius, maxT, &sh)) {
                        hit = true;
                        // A start overlap is reported as in the other shapes: distance 0 and a
                        // normal against the motion.
                        h.t = sh.startsInside ? 0.0f : sh.distance;
                        h.point = sh.point;
                        h.normal = sh.startsInside ? ld * -1.0f : sh.normal;
                    }
                    break;
                }
                default: break;
            }
            if (hit) {
                // Hull hits are already in world space, so this conversion has to stay inside the
                // branch for the other shapes.
                h.point = Gl(w * Bt(h.point));
                h.normal = Gl(w.getBasis() * Bt(h.normal));
            }
        }
        if (!hit) continue;
        RaycastHit r;
        r.collider = e->collider;
        r.transform = e->collider->transform();
        r.rigidbody = e->body ? e->body->rb : nullptr;
        r.point = h.point;
        r.normal = h.normal;
        // For a swept sphere this is how far its centre travels, not the distance from the origin
        // to the contact point.
        r.distance = h.t;
        hits.push_back(r);
    }
    // Ties, such as several start overlaps at distance 0, stay in candidate order.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    // The closest-only flag trims the result after the full search, so it does not shorten the
    // work.
    if (closestOnly && hits.size() > 1) hits.resize(1);
}

void PhysicsWorldImpl::Overlap(const Vector3& center, float radius, int layerMask, std::vector<Collider*>& out) {
    out.clear();
    // Bad input gives an empty result without the warning that Cast issues.
    if (!Finite(center) || !(radius >= 0) || !std::isfinite(radius)) return;
    std::vector<PhysicsColliderEntry*> cands;
    // Passing the same point twice selects the box test in Candidates.
    Candidates(center, center, radius, cands);
    for (PhysicsColliderEntry* e : cands) {
        if (!Queryable(*e, layerMask)) continue;
        const btTransform w = ShapeWorld(*e);
        const Vector3 c = Gl(w.inverse() * Bt(center));
        bool touch = false;
        switch (e->kind) {
            // Exact contact counts as touching in each of these tests, since they compare with <=.
            case ShapeKind::Sphere: touch = glm::length(c) <= e->radius + radius; break;
            case ShapeKind::Capsule: {
                Vector3 a(0), b(0);
                a[e->axis] = -e->halfSegment;
                b[e->axis] = e->halfSegment;
                touch = glm::length(c - ClosestOnSegment(c, a, b)) <= e->radius + radius;
                break;
            }
            case ShapeKind::Box:
                touch = glm::length(c - glm::clamp(c, -e->halfExtents, e->halfExtents)) <= radius;
                break;
            case ShapeKind::Mesh: touch = e->bvh.OverlapSphere(c, radius); break;
            case ShapeKind::Hull:
                // The hull test takes the world transform and world centre, not the local c the
                // other shapes use.
                touch = ConvexSphereDistance(static_cast<const btConvexShape*>(e->shape.get()), w, center, radius) <= 0;
                break;
            default: break;
        }
        if (touch) out.push_back(e->collider);
    }
}

// ---------------------------------------------------------------- facade

namespace {
// Returns null when there is no world or no PhysicsWorld in it; the callers turn that into a miss
// or an empty list.
PhysicsWorldImpl* CurrentImpl() {
    World* w = World::CurrentOrNull();
    PhysicsWorld* pw = w ? w->GetSystem<PhysicsWorld>() : nullptr;
    if (!pw) {
        CoreWarnOnce("Physics query with no PhysicsWorld: add one with world.AddSystem<PhysicsWorld>()");
        return nullptr;
    }
    return &pw->impl();
}
}  // namespace

namespace Physics {

bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance, int layerMask) {
    PhysicsWorldImpl* impl = CurrentImpl();
    if (!impl) return false;
    std::vector<RaycastHit> hits;
    impl->Cast(origin, direction, 0, maxDistance, layerMask, true, hits);
    // On a miss the caller's hit is left as it was, so it should be read just when the result is
    // true.
    if (hits.empty()) return false;
    hit = hits.front();
    return true;
}

bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask) {
    RaycastHit hit;
    return Raycast(origin, direction, hit, maxDistance, layerMask);
}

bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, int layerMask) {
    return Raycast(ray.origin, ray.direction, hit, maxDistance, layerMask);
}

std::vector<RaycastHit> RaycastAll(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask) {
    std::vector<RaycastHit> hits;
    if (PhysicsWorldImpl* impl = CurrentImpl()) impl->Cast(origin, direction, 0, maxDistance, layerMask, false, hits);
    return hits;
}

std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance, int layerMask) {
    return RaycastAll(ray.origin, ray.direction, maxDistance, layerMask);
}

bool SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit, float maxDistance,
                int layerMask) {
    PhysicsWorldImpl* impl = CurrentImpl();
    if (!impl) return false;
    std::vector<RaycastHit> hits;
    // With a radius above 0, a collider overlapping the start is a hit at distance 0, where a ray
    // starting inside a sphere, capsule, box or hull skips it.
    impl->Cast(origin, direction, radius, maxDistance, layerMask, true, hits);
    if (hits.empty()) return false;
    hit = hits.front();
    return true;
}

std::vector<RaycastHit> SphereCastAll(const Vector3& origin, float radius, const Vector3& direction, float maxDistance,
                                      int layerMask) {
    std::vector<RaycastHit> hits;
    if (PhysicsWorldImpl* impl = CurrentImpl()) impl->Cast(origin, direction, radius, maxDistance, layerMask, false, hits);
    return hits;
}

std::vector<Collider*> OverlapSphere(const Vector3& center, float radius, int layerMask) {
    std::vector<Collider*> out;
    if (PhysicsWorldImpl* impl = CurrentImpl()) impl->Overlap(center, radius, layerMask, out);
    return out;
}

bool CheckSphere(const Vector3& center, float radius, int layerMask) {
    // Builds the full overlap list just to test whether it is empty, so it costs as much as
    // OverlapSphere.
    return !OverlapSphere(center, radius, layerMask).empty();
}

void SyncTransforms() {
    // The zero time and the false flag tell SyncIn that this call is not part of a simulation
    // step.
    if (PhysicsWorldImpl* impl = CurrentImpl()) impl->SyncIn(0, false);
}

}  // namespace Physics
