#include "engine/rope/RopeSolver.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The hot loops below are written for GCC's auto-vectoriser at the baseline x86-64
// ISA (SSE2): separate float arrays, __restrict pointers, no branches in the body,
// and ivdep because even and odd particles never alias. This file is compiled with
// -O3 -fno-math-errno -fno-trapping-math (engine/rope/module.cmake) so sqrt,
// division and compare-selects vectorise; results are the same IEEE operations.

RopeColliderShape RopeColliderShape::Sphere(glm::vec3 centre, float radius) {
    RopeColliderShape s;
    s.type = RopeShapeType::Sphere;
    s.a = centre;
    s.radius = radius;
    return s;
}

RopeColliderShape RopeColliderShape::Capsule(glm::vec3 a, glm::vec3 b, float radius) {
    RopeColliderShape s;
    s.type = RopeShapeType::Capsule;
    s.a = a;
    s.b = b;
    s.radius = radius;
    return s;
}

RopeColliderShape RopeColliderShape::Box(glm::vec3 centre, glm::vec3 halfExtents, const glm::mat3& rotation) {
    RopeColliderShape s;
    s.type = RopeShapeType::Box;
    s.a = centre;
    s.halfExtents = halfExtents;
    s.rotation = rotation;
    return s;
}

namespace {

constexpr int kChunk = 32;        // particles per collision culling box
constexpr float kMinLen2 = 1e-30f;  // keeps coincident particles from dividing by zero

bool Finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

struct Arrays {
    float* x;
    float* y;
    float* z;
    const float* px;  // the particle at the start of the substep, for friction
    const float* py;
    const float* pz;
};

// A Step starts by turning the stored velocities into previous positions one
// substep back, so every substep predicts the same way: x + (x - prev) * damp + g h^2.
void RewindPrevious(const float* __restrict x, const float* __restrict y, const float* __restrict z,
                    float* __restrict px, float* __restrict py, float* __restrict pz, const float* __restrict vx,
                    const float* __restrict vy, const float* __restrict vz, int n, float h) {
#pragma GCC ivdep
    for (int i = 0; i < n; ++i) {
        px[i] = x[i] - vx[i] * h;
        py[i] = y[i] - vy[i] * h;
        pz[i] = z[i] - vz[i] * h;
    }
}

// Verlet prediction: the velocity is the last substep's displacement over h, so it is
// only stored when the Step ends. g2 is gravity times h squared, added first so the two
// halves of the sum run side by side.
void Predict(float* __restrict x, float* __restrict y, float* __restrict z, float* __restrict px,
                          float* __restrict py, float* __restrict pz, int n, float damp, float g2x, float g2y,
                          float g2z) {
#pragma GCC ivdep
    for (int i = 0; i < n; ++i) {
        const float cx = x[i], cy = y[i], cz = z[i];
        x[i] = (cx + g2x) + (cx - px[i]) * damp;
        y[i] = (cy + g2y) + (cy - py[i]) * damp;
        z[i] = (cz + g2z) + (cz - pz[i]) * damp;
        px[i] = cx;
        py[i] = cy;
        pz[i] = cz;
    }
}

void FinishVelocities(const float* __restrict x, const float* __restrict y, const float* __restrict z,
                      const float* __restrict px, const float* __restrict py, const float* __restrict pz,
                      float* __restrict vx, float* __restrict vy, float* __restrict vz, int n, float invH,
                      float sleep2) {
#pragma GCC ivdep
    for (int i = 0; i < n; ++i) {
        const float ux = (x[i] - px[i]) * invH, uy = (y[i] - py[i]) * invH, uz = (z[i] - pz[i]) * invH;
        const float keep = ux * ux + uy * uy + uz * uz < sleep2 ? 0.0f : 1.0f;
        vx[i] = ux * keep;
        vy[i] = uy * keep;
        vz[i] = uz * keep;
    }
}

// One colour of distance constraints: pair k joins a[k] and b[k], and no two pairs
// share a particle, so this is a plain vector loop (Jacobi within a colour,
// Gauss-Seidel between the two). ca/cb are each end's share of the correction, the
// inverse masses and compliance already folded in. The tiny addend keeps coincident
// particles from dividing by zero at the cost of one add instead of a compare-select.
// These loops are bound by the latency of one pair's chain of operations, not by
// throughput, so the length terms are summed as a tree and rest / len is taken as
// rest / len^2 * len: the division and the root run side by side instead of one
// after the other (about 15% faster; it differs from rest / len by an ulp).
void SweepPairs(float* __restrict ax, float* __restrict ay, float* __restrict az, float* __restrict bx,
                float* __restrict by, float* __restrict bz, const float* __restrict rest,
                const float* __restrict ca, const float* __restrict cb, int n, float scale) {
#pragma GCC ivdep
    for (int k = 0; k < n; ++k) {
        const float dx = bx[k] - ax[k], dy = by[k] - ay[k], dz = bz[k] - az[k];
        const float len2 = (dx * dx + dy * dy) + (dz * dz + kMinLen2);
        const float f = 1.0f - rest[k] * scale / len2 * std::sqrt(len2);
        const float fa = f * ca[k], fb = f * cb[k];
        ax[k] += fa * dx;
        ay[k] += fa * dy;
        az[k] += fa * dz;
        bx[k] -= fb * dx;
        by[k] -= fb * dy;
        bz[k] -= fb * dz;
    }
}

// The same for a run of pairs whose ends all weigh the same: both ends take the share
// c, so the weights fold into scalars and the loop saves two loads and four products.
// cs is c times the stretching scale.
void SweepPairsUniform(float* __restrict ax, float* __restrict ay, float* __restrict az, float* __restrict bx,
                       float* __restrict by, float* __restrict bz, const float* __restrict rest, int n, float c,
                       float cs) {
#pragma GCC ivdep
    for (int k = 0; k < n; ++k) {
        const float ax0 = ax[k], ay0 = ay[k], az0 = az[k], bx0 = bx[k], by0 = by[k], bz0 = bz[k];
        const float dx = bx0 - ax0, dy = by0 - ay0, dz = bz0 - az0;
        const float len2 = (dx * dx + dy * dy) + (dz * dz + kMinLen2);
        const float f = c - rest[k] * cs / len2 * std::sqrt(len2);
        const float gx = f * dx, gy = f * dy, gz = f * dz;
        ax[k] = ax0 + gx;
        ay[k] = ay0 + gy;
        az[k] = az0 + gz;
        bx[k] = bx0 - gx;
        by[k] = by0 - gy;
        bz[k] = bz0 - gz;
    }
}

// The common substep start, fused: predict both ends of every even pair (which covers
// every particle but an odd last one), then solve the pair, all equally weighted. One
// pass instead of two saves a load and a store of every position. Instantiated without
// damping and for gravity straight down, the usual case, so those cost nothing.
template <bool Damped, bool Upright>
void PredictSweepUniformT(float* __restrict ax, float* __restrict ay, float* __restrict az, float* __restrict apx,
                          float* __restrict apy, float* __restrict apz, float* __restrict bx, float* __restrict by,
                          float* __restrict bz, float* __restrict bpx, float* __restrict bpy, float* __restrict bpz,
                          const float* __restrict rest, int n, float damp, float g2x, float g2y, float g2z, float c,
                          float cs) {
    // x + g + velocity, grouped as (x + g) + (x - prev) so the two halves run side by
    // side: these loops are bound by the chain's latency (see SweepPairs).
    auto ahead = [damp](float x, float prev, float g) {
        if constexpr (Damped)
            return (x + g) + (x - prev) * damp;
        else
            return (x + g) + (x - prev);
    };
    auto coast = [damp](float x, float prev) {
        if constexpr (Damped)
            return x + (x - prev) * damp;
        else
            return x + (x - prev);
    };
#pragma GCC ivdep
    for (int k = 0; k < n; ++k) {
        const float ax0 = ax[k], ay0 = ay[k], az0 = az[k], bx0 = bx[k], by0 = by[k], bz0 = bz[k];
        float ax1, az1, bx1, bz1;
        if constexpr (Upright) {
            ax1 = coast(ax0, apx[k]);
            az1 = coast(az0, apz[k]);
            bx1 = coast(bx0, bpx[k]);
            bz1 = coast(bz0, bpz[k]);
        } else {
            ax1 = ahead(ax0, apx[k], g2x);
            az1 = ahead(az0, apz[k], g2z);
            bx1 = ahead(bx0, bpx[k], g2x);
            bz1 = ahead(bz0, bpz[k], g2z);
        }
        const float ay1 = ahead(ay0, apy[k], g2y), by1 = ahead(by0, bpy[k], g2y);
        apx[k] = ax0;
        apy[k] = ay0;
        apz[k] = az0;
        bpx[k] = bx0;
        bpy[k] = by0;
        bpz[k] = bz0;
        const float dx = bx1 - ax1, dy = by1 - ay1, dz = bz1 - az1;
        const float len2 = (dx * dx + dy * dy) + (dz * dz + kMinLen2);
        const float f = c - rest[k] * cs / len2 * std::sqrt(len2);
        const float gx = f * dx, gy = f * dy, gz = f * dz;
        ax[k] = ax1 + gx;
        ay[k] = ay1 + gy;
        az[k] = az1 + gz;
        bx[k] = bx1 - gx;
        by[k] = by1 - gy;
        bz[k] = bz1 - gz;
    }
}

using PredictSweepFn = decltype(&PredictSweepUniformT<true, true>);

PredictSweepFn PickPredictSweep(float damp, glm::vec3 g2) {
    const bool damped = damp != 1.0f, upright = g2.x == 0.0f && g2.z == 0.0f;
    if (damped) return upright ? PredictSweepUniformT<true, true> : PredictSweepUniformT<true, false>;
    return upright ? PredictSweepUniformT<false, true> : PredictSweepUniformT<false, false>;
}

// Scalar twin of the prediction above, for the few particles handled one by one.
inline glm::vec3 Predicted(glm::vec3 x, glm::vec3 prev, float damp, glm::vec3 g2) {
    return {(x.x + g2.x) + (x.x - prev.x) * damp, (x.y + g2.y) + (x.y - prev.y) * damp,
            (x.z + g2.z) + (x.z - prev.z) * damp};
}

// Collision kernels, branch-free so they vectorise like the sweeps: every particle of
// a chunk is pushed out along its contact normal by its depth (0 when not touching),
// then Coulomb friction acts on this substep's slide along the surface, position
// based (the depth stands in for the normal impulse): held when the slide is within
// mu * depth, else shortened by that much.
template <bool Friction>
inline void Contact(float& x, float& y, float& z, float px, float py, float pz, float nx, float ny, float nz,
                    float depth, float mu) {
    x += nx * depth;
    y += ny * depth;
    z += nz * depth;
    if constexpr (Friction) {
        const float mx = x - px, my = y - py, mz = z - pz;
        const float along = mx * nx + my * ny + mz * nz;
        const float tx = mx - nx * along, ty = my - ny * along, tz = mz - nz * along;
        const float slide = std::sqrt(tx * tx + ty * ty + tz * tz);
        const float grip = mu * depth;
        const float cut = slide > grip ? grip / slide : 1.0f;  // share of the slide friction removes
        x -= tx * cut;
        y -= ty * cut;
        z -= tz * cut;
    }
}

// Particles against a sphere of radius around c (a particle dead on the centre leaves
// along `fallback`).
template <bool Friction>
void CollideSphere(float* __restrict x, float* __restrict y, float* __restrict z, const float* __restrict px,
                   const float* __restrict py, const float* __restrict pz, const float* __restrict r, int n,
                   glm::vec3 c, float radius, glm::vec3 fallback, float mu) {
#pragma GCC ivdep
    for (int i = 0; i < n; ++i) {
        const float dx = x[i] - c.x, dy = y[i] - c.y, dz = z[i] - c.z;
        const float d2 = dx * dx + dy * dy + dz * dz;
        const float reach = radius + r[i];
        const float d = std::sqrt(d2);
        const bool centred = d2 <= 1e-12f;
        const float inv = 1.0f / (centred ? 1.0f : d);
        const float nx = centred ? fallback.x : dx * inv, ny = centred ? fallback.y : dy * inv,
                    nz = centred ? fallback.z : dz * inv;
        const float depth = d2 < reach * reach ? reach - d : 0.0f;
        Contact<Friction>(x[i], y[i], z[i], px[i], py[i], pz[i], nx, ny, nz, depth, mu);
    }
}

template <bool Friction>
void CollideCapsule(float* __restrict x, float* __restrict y, float* __restrict z, const float* __restrict px,
                    const float* __restrict py, const float* __restrict pz, const float* __restrict r, int n,
                    glm::vec3 a, glm::vec3 ab, float invLen2, float radius, glm::vec3 side, float mu) {
#pragma GCC ivdep
    for (int i = 0; i < n; ++i) {
        float t = ((x[i] - a.x) * ab.x + (y[i] - a.y) * ab.y + (z[i] - a.z) * ab.z) * invLen2;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        const float dx = x[i] - (a.x + ab.x * t), dy = y[i] - (a.y + ab.y * t), dz = z[i] - (a.z + ab.z * t);
        const float d2 = dx * dx + dy * dy + dz * dz;
        const float reach = radius + r[i];
        const float d = std::sqrt(d2);
        const bool centred = d2 <= 1e-12f;
        const float inv = 1.0f / (centred ? 1.0f : d);
        const float nx = centred ? side.x : dx * inv, ny = centred ? side.y : dy * inv,
                    nz = centred ? side.z : dz * inv;
        const float depth = d2 < reach * reach ? reach - d : 0.0f;
        Contact<Friction>(x[i], y[i], z[i], px[i], py[i], pz[i], nx, ny, nz, depth, mu);
    }
}

// Boxes: the vector loop handles particles whose centre is outside the box (the
// usual case: resting on it, touching its side) and counts the ones inside, which a
// scalar pass then moves out through the nearest face. Axis-aligned boxes (the
// ground) skip the rotation.
template <bool Friction, bool Aligned>
int CollideBoxOutside(float* __restrict x, float* __restrict y, float* __restrict z, const float* __restrict px,
                      const float* __restrict py, const float* __restrict pz, const float* __restrict r, int n,
                      glm::vec3 c, const glm::mat3& m, glm::vec3 h, float mu) {
    const glm::vec3 u = m[0], v = m[1], w = m[2];  // the box's axes
    int inside = 0;
#pragma GCC ivdep
    for (int i = 0; i < n; ++i) {
        const float dx = x[i] - c.x, dy = y[i] - c.y, dz = z[i] - c.z;
        float lx = dx, ly = dy, lz = dz;
        if constexpr (!Aligned) {
            lx = dx * u.x + dy * u.y + dz * u.z;
            ly = dx * v.x + dy * v.y + dz * v.z;
            lz = dx * w.x + dy * w.y + dz * w.z;
        }
        const float qx = lx < -h.x ? -h.x : (lx > h.x ? h.x : lx);
        const float qy = ly < -h.y ? -h.y : (ly > h.y ? h.y : ly);
        const float qz = lz < -h.z ? -h.z : (lz > h.z ? h.z : lz);
        const float ox = lx - qx, oy = ly - qy, oz = lz - qz;
        const float o2 = ox * ox + oy * oy + oz * oz;
        const float rad = r[i];
        inside += o2 <= 0.0f;
        const float o = std::sqrt(o2);
        const float inv = 1.0f / (o2 > 0.0f ? o : 1.0f);
        const float depth = o2 > 0.0f && o2 < rad * rad ? rad - o : 0.0f;
        float nx = ox * inv, ny = oy * inv, nz = oz * inv;
        if constexpr (!Aligned) {
            const float ax = nx, ay = ny, az = nz;
            nx = u.x * ax + v.x * ay + w.x * az;
            ny = u.y * ax + v.y * ay + w.y * az;
            nz = u.z * ax + v.z * ay + w.z * az;
        }
        Contact<Friction>(x[i], y[i], z[i], px[i], py[i], pz[i], nx, ny, nz, depth, mu);
    }
    return inside;
}

void CollideBoxInside(const RopeColliderShape& s, float* x, float* y, float* z, const float* px, const float* py,
                      const float* pz, const float* r, int n) {
    const glm::mat3& m = s.rotation;
    const glm::vec3 h = s.halfExtents;
    for (int i = 0; i < n; ++i) {
        const glm::vec3 d(x[i] - s.a.x, y[i] - s.a.y, z[i] - s.a.z);
        const glm::vec3 l(glm::dot(d, m[0]), glm::dot(d, m[1]), glm::dot(d, m[2]));
        if (std::fabs(l.x) > h.x || std::fabs(l.y) > h.y || std::fabs(l.z) > h.z) continue;
        const float gx = h.x - std::fabs(l.x), gy = h.y - std::fabs(l.y), gz = h.z - std::fabs(l.z);
        int axis = 0;
        float gap = gx;
        if (gy < gap) axis = 1, gap = gy;
        if (gz < gap) axis = 2, gap = gz;
        const glm::vec3 nrm = m[axis] * (l[axis] < 0.0f ? -1.0f : 1.0f);
        if (s.friction > 0.0f)
            Contact<true>(x[i], y[i], z[i], px[i], py[i], pz[i], nrm.x, nrm.y, nrm.z, gap + r[i], s.friction);
        else
            Contact<false>(x[i], y[i], z[i], px[i], py[i], pz[i], nrm.x, nrm.y, nrm.z, gap + r[i], 0.0f);
    }
}

// Bounds of a chunk of particles and its largest radius. GCC does not vectorise float
// min/max reductions without -ffinite-math-only (which would also turn the input
// checks' isfinite into "true"), so on SSE2 this is spelled out; elsewhere it is the
// plain loop.
void ChunkBounds(const float* __restrict x, const float* __restrict y, const float* __restrict z,
                 const float* __restrict r, int n, float* lo, float* hi, float& rmax) {
    int i = 0;
    lo[0] = hi[0] = x[0];
    lo[1] = hi[1] = y[0];
    lo[2] = hi[2] = z[0];
    rmax = r[0];
#if defined(__SSE2__)
    if (n >= 4) {
        __m128 lx = _mm_loadu_ps(x), ux = lx, ly = _mm_loadu_ps(y), uy = ly, lz = _mm_loadu_ps(z), uz = lz;
        __m128 rm = _mm_loadu_ps(r);
        for (i = 4; i + 4 <= n; i += 4) {
            const __m128 vx = _mm_loadu_ps(x + i), vy = _mm_loadu_ps(y + i), vz = _mm_loadu_ps(z + i);
            lx = _mm_min_ps(lx, vx);
            ux = _mm_max_ps(ux, vx);
            ly = _mm_min_ps(ly, vy);
            uy = _mm_max_ps(uy, vy);
            lz = _mm_min_ps(lz, vz);
            uz = _mm_max_ps(uz, vz);
            rm = _mm_max_ps(rm, _mm_loadu_ps(r + i));
        }
        alignas(16) float t[7][4];
        _mm_store_ps(t[0], lx);
        _mm_store_ps(t[1], ly);
        _mm_store_ps(t[2], lz);
        _mm_store_ps(t[3], ux);
        _mm_store_ps(t[4], uy);
        _mm_store_ps(t[5], uz);
        _mm_store_ps(t[6], rm);
        for (int j = 0; j < 4; ++j) {
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], t[k][j]);
                hi[k] = std::max(hi[k], t[3 + k][j]);
            }
            rmax = std::max(rmax, t[6][j]);
        }
    }
#endif
    for (; i < n; ++i) {
        lo[0] = std::min(lo[0], x[i]);
        hi[0] = std::max(hi[0], x[i]);
        lo[1] = std::min(lo[1], y[i]);
        hi[1] = std::max(hi[1], y[i]);
        lo[2] = std::min(lo[2], z[i]);
        hi[2] = std::max(hi[2], z[i]);
        rmax = std::max(rmax, r[i]);
    }
}

// Runs one shape's kernel over particles [begin, end) of one half.
void CollideRange(const RopeColliderShape& s, Arrays p, const float* r, int begin, int end) {
    float *x = p.x + begin, *y = p.y + begin, *z = p.z + begin;
    const float *px = p.px + begin, *py = p.py + begin, *pz = p.pz + begin, *rr = r + begin;
    const int n = end - begin;
    const bool friction = s.friction > 0.0f;
    switch (s.type) {
    case RopeShapeType::Sphere:
        (friction ? CollideSphere<true> : CollideSphere<false>)(x, y, z, px, py, pz, rr, n, s.a, s.radius,
                                                               glm::vec3(0, 1, 0), s.friction);
        break;
    case RopeShapeType::Capsule: {
        const glm::vec3 ab = s.b - s.a;
        const float len2 = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
        const float inv = len2 > 1e-12f ? 1.0f / len2 : 0.0f;
        // A particle exactly on the axis leaves sideways.
        glm::vec3 side = std::fabs(ab.y) > std::fabs(ab.x) ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
        if (len2 > 1e-12f) {
            side -= ab * ((side.x * ab.x + side.y * ab.y + side.z * ab.z) * inv);
            side /= std::sqrt(side.x * side.x + side.y * side.y + side.z * side.z);
        }
        (friction ? CollideCapsule<true> : CollideCapsule<false>)(x, y, z, px, py, pz, rr, n, s.a, ab, inv, s.radius,
                                                                 side, s.friction);
        break;
    }
    case RopeShapeType::Box: {
        const glm::mat3& m = s.rotation;
        const bool aligned = m[0] == glm::vec3(1, 0, 0) && m[1] == glm::vec3(0, 1, 0) && m[2] == glm::vec3(0, 0, 1);
        auto kernel = friction ? (aligned ? CollideBoxOutside<true, true> : CollideBoxOutside<true, false>)
                               : (aligned ? CollideBoxOutside<false, true> : CollideBoxOutside<false, false>);
        if (kernel(x, y, z, px, py, pz, rr, n, s.a, m, s.halfExtents, s.friction) > 0)
            CollideBoxInside(s, x, y, z, px, py, pz, rr, n);
        break;
    }
    }
}

void ShapeBounds(const RopeColliderShape& s, float* box) {
    glm::vec3 lo, hi;
    switch (s.type) {
    case RopeShapeType::Sphere:
        lo = s.a - glm::vec3(s.radius);
        hi = s.a + glm::vec3(s.radius);
        break;
    case RopeShapeType::Capsule:
        lo = glm::min(s.a, s.b) - glm::vec3(s.radius);
        hi = glm::max(s.a, s.b) + glm::vec3(s.radius);
        break;
    default: {
        const glm::mat3& m = s.rotation;
        const glm::vec3 e(std::fabs(m[0].x) * s.halfExtents.x + std::fabs(m[1].x) * s.halfExtents.y +
                              std::fabs(m[2].x) * s.halfExtents.z,
                          std::fabs(m[0].y) * s.halfExtents.x + std::fabs(m[1].y) * s.halfExtents.y +
                              std::fabs(m[2].y) * s.halfExtents.z,
                          std::fabs(m[0].z) * s.halfExtents.x + std::fabs(m[1].z) * s.halfExtents.y +
                              std::fabs(m[2].z) * s.halfExtents.z);
        lo = s.a - e;
        hi = s.a + e;
        break;
    }
    }
    box[0] = lo.x;
    box[1] = lo.y;
    box[2] = lo.z;
    box[3] = hi.x;
    box[4] = hi.y;
    box[5] = hi.z;
}

bool ShapeUsable(const RopeColliderShape& s) {
    if (!s.enabled || !Finite(s.a) || !std::isfinite(s.friction) || s.friction < 0) return false;
    switch (s.type) {
    case RopeShapeType::Sphere: return std::isfinite(s.radius) && s.radius >= 0.0f;
    case RopeShapeType::Capsule: return Finite(s.b) && std::isfinite(s.radius) && s.radius >= 0.0f;
    case RopeShapeType::Box:
        return Finite(s.halfExtents) && s.halfExtents.x >= 0 && s.halfExtents.y >= 0 && s.halfExtents.z >= 0 &&
               Finite(s.rotation[0]) && Finite(s.rotation[1]) && Finite(s.rotation[2]);
    }
    return false;
}

}  // namespace

RopeSolver::RopeSolver(const RopeSolverDesc& desc) { SetDesc(desc); }

void RopeSolver::SetDesc(const RopeSolverDesc& desc) {
    desc_ = desc;
    desc_.substeps = std::clamp(desc_.substeps, 1, 64);
    if (!std::isfinite(desc_.stretchCompliance) || desc_.stretchCompliance < 0) desc_.stretchCompliance = 0;
    if (!std::isfinite(desc_.bendCompliance) || desc_.bendCompliance < 0) desc_.bendCompliance = 0;
    if (!std::isfinite(desc_.damping) || desc_.damping < 0) desc_.damping = 0;
    if (!std::isfinite(desc_.sleepThreshold) || desc_.sleepThreshold < 0) desc_.sleepThreshold = 0;
    if (!Finite(desc_.gravity)) desc_.gravity = glm::vec3(0.0f);
    cachedH_ = -1.0f;  // constraint shares depend on compliance
}

bool RopeSolver::SetParticles(std::span<const glm::vec3> positions, std::span<const float> radii,
                              std::span<const float> masses, std::string* error) {
    auto fail = [&](std::string msg) {
        if (error) *error = "RopeSolver::SetParticles: " + std::move(msg) + "; rope left unchanged";
        return false;
    };
    const size_t n = positions.size();
    if (radii.size() != n || masses.size() != n)
        return fail("positions, radii and masses differ in size (" + std::to_string(n) + ", " +
                    std::to_string(radii.size()) + ", " + std::to_string(masses.size()) + ")");
    if (n > static_cast<size_t>(std::max(desc_.maxParticles, 0)))
        return fail(std::to_string(n) + " particles exceed the cap of " + std::to_string(desc_.maxParticles) +
                    " (resample the path first)");
    for (size_t i = 0; i < n; ++i) {
        if (!Finite(positions[i])) return fail("particle " + std::to_string(i) + " has a non-finite position");
        if (!std::isfinite(radii[i]) || radii[i] < 0)
            return fail("particle " + std::to_string(i) + " has a negative or non-finite radius");
        if (!std::isfinite(masses[i]) || !(masses[i] > 0))
            return fail("particle " + std::to_string(i) + " needs a positive finite mass");
    }

    count_ = static_cast<int>(n);
    // Odd multiple of 128 bytes (32 floats), at least one half long plus one spare
    // float for the odd colour's b+1 reads.
    size_t blocks = ((n + 1) / 2 + 1 + 31) / 32;
    if (blocks % 2 == 0) ++blocks;
    stride_ = blocks * 32;
    data_.assign(stride_ * (2 * kFields + 2 * kConstraintFields), 0.0f);
    for (int i = 0; i < count_; ++i) {
        At(i, kX) = At(i, kPX) = positions[i].x;
        At(i, kY) = At(i, kPY) = positions[i].y;
        At(i, kZ) = At(i, kPZ) = positions[i].z;
        At(i, kM) = masses[i];
        At(i, kW) = 1.0f / masses[i];
        At(i, kR) = radii[i];
    }
    restTotal_ = 0.0;
    for (int c = 0; c + 1 < count_; ++c) {
        const float dx = positions[c + 1].x - positions[c].x, dy = positions[c + 1].y - positions[c].y,
                    dz = positions[c + 1].z - positions[c].z;
        const float len = std::sqrt((dx * dx + dy * dy) + (dz * dz + kMinLen2));
        C(c & 1, kRest)[c >> 1] = len;
        restTotal_ += len;
    }
    pinOf_.assign(n, -1);
    pins_.clear();
    scale_ = prevScale_ = 1.0f;
    settle_ = true;
    RefreshAllConstraints();
    return true;
}

void RopeSolver::Set(int i, glm::vec3 p) {
    At(i, kX) = p.x;
    At(i, kY) = p.y;
    At(i, kZ) = p.z;
}

void RopeSolver::RefreshConstraint(int c) {
    if (c < 0 || c + 1 >= count_) return;
    const float wa = At(c, kW), wb = At(c + 1, kW);
    const float alphaTilde = cachedH_ > 0 ? desc_.stretchCompliance / (cachedH_ * cachedH_) : 0.0f;
    const float denom = wa + wb + alphaTilde;
    C(c & 1, kCA)[c >> 1] = denom > 0 ? wa / denom : 0.0f;
    C(c & 1, kCB)[c >> 1] = denom > 0 ? wb / denom : 0.0f;
    planDirty_ = true;
}

void RopeSolver::RefreshAllConstraints() {
    for (int c = 0; c + 1 < count_; ++c) RefreshConstraint(c);
}

void RopeSolver::RefreshInverseMass(int i) {
    const int p = pinOf_[i];
    const bool hard = p >= 0 && pins_[p].compliance == 0.0f;
    const float w = hard ? 0.0f : 1.0f / At(i, kM);
    if (w == At(i, kW)) return;  // moving a pin's target changes no weight
    At(i, kW) = w;
    RefreshConstraint(i - 1);
    RefreshConstraint(i);
}

void RopeSolver::SetStretchingScale(float scale) {
    if (!std::isfinite(scale)) return;
    scale_ = std::max(scale, 0.0f);
}

void RopeSolver::SetPin(int particle, glm::vec3 target, float compliance) {
    if (particle < 0 || particle >= count_ || !Finite(target)) return;
    if (!std::isfinite(compliance) || compliance < 0) compliance = 0;
    int p = pinOf_[particle];
    if (p < 0) {
        p = static_cast<int>(pins_.size());
        pins_.push_back({});
        pins_[p].particle = particle;
        // A new pin starts where the particle is, so it slides to the target over a Step.
        pins_[p].prevTarget = Get(particle);
        pinOf_[particle] = p;
    } else {
        pins_[p].prevTarget = pins_[p].target;
    }
    pins_[p].target = target;
    pins_[p].compliance = compliance;
    RefreshInverseMass(particle);
}

void RopeSolver::ClearPin(int particle) {
    if (particle < 0 || particle >= count_ || pinOf_[particle] < 0) return;
    const int p = pinOf_[particle];
    const int last = static_cast<int>(pins_.size()) - 1;
    if (p != last) {
        pins_[p] = pins_[last];
        pinOf_[pins_[p].particle] = p;
    }
    pins_.pop_back();
    pinOf_[particle] = -1;
    planDirty_ = true;  // special pairs refer to pins by index, and one may have moved
    RefreshInverseMass(particle);
}

bool RopeSolver::IsPinned(int particle) const {
    return particle >= 0 && particle < count_ && pinOf_[particle] >= 0;
}

glm::vec3 RopeSolver::PinForce(int particle) const {
    if (!IsPinned(particle)) return glm::vec3(0.0f);
    return pins_[pinOf_[particle]].force;
}

void RopeSolver::RefreshSweepPlan() {
    // The weight most particles share: the free particles' inverse mass if they agree.
    float w0 = -1.0f;
    for (int i = 0; i < count_ && w0 < 0; ++i)
        if (At(i, kW) > 0) w0 = At(i, kW);
    const float alphaTilde = cachedH_ > 0 ? desc_.stretchCompliance / (cachedH_ * cachedH_) : 0.0f;
    uniformShare_ = w0 > 0 ? w0 / (2.0f * w0 + alphaTilde) : 0.0f;
    size_t odd = 0, pairs = 0;
    for (int colour = 0; colour < 2; ++colour) {
        const int n = ConstraintCount(colour);
        pairs += n;
        for (int k = 0; k < n; ++k) {
            const int c = 2 * k + colour;
            if (At(c, kW) != w0 || At(c + 1, kW) != w0) ++odd;
        }
    }
    // With many odd pairs the weighted sweeps are cheaper than solving each on its own.
    uniform_ = w0 > 0 && odd * 8 <= pairs;
    auto hardPin = [&](int i) { return At(i, kW) == 0.0f && pinOf_[i] >= 0 ? pinOf_[i] : -1; };
    for (int colour = 0; colour < 2; ++colour) {
        special_[colour].clear();
        const int n = ConstraintCount(colour);
        for (int k = 0; k < n; ++k) {
            const int ia = 2 * k + colour, ib = ia + 1;
            const float wa = At(ia, kW), wb = At(ib, kW);
            const bool pinned = wa == 0.0f || wb == 0.0f;  // its pin's reaction is measured there
            if (!pinned && !(uniform_ && (wa != w0 || wb != w0))) continue;
            Special sp;
            sp.offA = static_cast<size_t>((ia & 1) * kFields) * stride_ + (ia >> 1);
            sp.offB = static_cast<size_t>((ib & 1) * kFields) * stride_ + (ib >> 1);
            sp.rest = C(colour, kRest)[k];
            sp.ca = C(colour, kCA)[k];
            sp.cb = C(colour, kCB)[k];
            sp.ma = At(ia, kM);
            sp.mb = At(ib, kM);
            sp.pinA = hardPin(ia);
            sp.pinB = hardPin(ib);
            special_[colour].push_back(sp);
        }
    }
    saved_.resize(12 * std::max(special_[0].size(), special_[1].size()));
    planDirty_ = false;
}

void RopeSolver::SaveSpecials(int colour, bool withPrevious) {
    const float* d = data_.data();
    const size_t st = stride_;
    float* out = saved_.data();
    for (const Special& sp : special_[colour]) {
        for (int f = 0; f < (withPrevious ? 6 : 3); ++f) {
            out[f] = d[sp.offA + f * st];
            out[6 + f] = d[sp.offB + f * st];
        }
        out += 12;
    }
}

void RopeSolver::SolveSpecials(int colour, float scale, float h, const Prediction* predict) {
    float* d = data_.data();
    const size_t st = stride_;
    auto put = [&](size_t off, int field, glm::vec3 v) {
        d[off + field * st] = v.x;
        d[off + (field + 1) * st] = v.y;
        d[off + (field + 2) * st] = v.z;
    };
    const float* in = saved_.data();
    for (const Special& sp : special_[colour]) {
        // Start again from before the sweep touched the pair.
        glm::vec3 pa(in[0], in[1], in[2]), pb(in[6], in[7], in[8]);
        if (predict) {
            // The fused pass predicted these too; redo it, with pinned ends on their targets.
            const glm::vec3 prevA(in[3], in[4], in[5]), prevB(in[9], in[10], in[11]);
            put(sp.offA, kPX, pa);
            put(sp.offB, kPX, pb);
            pa = sp.pinA >= 0 ? PinTarget(pins_[sp.pinA], predict->t) : Predicted(pa, prevA, predict->damp, predict->g2);
            pb = sp.pinB >= 0 ? PinTarget(pins_[sp.pinB], predict->t) : Predicted(pb, prevB, predict->damp, predict->g2);
        }
        in += 12;
        const glm::vec3 delta = pb - pa;
        const float len2 = (delta.x * delta.x + delta.y * delta.y) + (delta.z * delta.z + kMinLen2);
        const float f = 1.0f - sp.rest * scale / len2 * std::sqrt(len2);
        const glm::vec3 na = pa + delta * (f * sp.ca), nb = pb - delta * (f * sp.cb);
        put(sp.offA, kX, na);
        put(sp.offB, kX, nb);
        // A hard pin takes the opposite of the impulse its free neighbour got.
        if (sp.pinA >= 0) pins_[sp.pinA].impulse -= (nb - pb) * (sp.mb / h);
        if (sp.pinB >= 0) pins_[sp.pinB].impulse -= (na - pa) * (sp.ma / h);
    }
}

void RopeSolver::SolveDistance(int colour, float scale, float h) {
    const int n = ConstraintCount(colour);
    if (n == 0) return;
    const int a = colour, b = colour ^ 1;  // colour 0: even k with odd k; colour 1: odd k with even k+1
    float *ax = P(a, kX), *ay = P(a, kY), *az = P(a, kZ);
    float *bx = P(b, kX) + colour, *by = P(b, kY) + colour, *bz = P(b, kZ) + colour;
    // Sweep every pair as if it were a plain one, then redo the special ones from where
    // they started: no other pair of this colour touches their particles, so the redo
    // is exact, and the vector loop runs whole and aligned.
    SaveSpecials(colour, false);
    if (uniform_)
        SweepPairsUniform(ax, ay, az, bx, by, bz, C(colour, kRest), n, uniformShare_, uniformShare_ * scale);
    else
        SweepPairs(ax, ay, az, bx, by, bz, C(colour, kRest), C(colour, kCA), C(colour, kCB), n, scale);
    SolveSpecials(colour, scale, h, nullptr);
}

void RopeSolver::PredictAndSolveEven(float scale, float h, const Prediction& pr) {
    const int n = ConstraintCount(0);
    SaveSpecials(0, true);
    PickPredictSweep(pr.damp, pr.g2)(P(0, kX), P(0, kY), P(0, kZ), P(0, kPX), P(0, kPY), P(0, kPZ), P(1, kX), P(1, kY),
                                     P(1, kZ), P(1, kPX), P(1, kPY), P(1, kPZ), C(0, kRest), n, pr.damp, pr.g2.x,
                                     pr.g2.y, pr.g2.z, uniformShare_, uniformShare_ * scale);
    SolveSpecials(0, scale, h, &pr);
    if (count_ & 1) {
        // An odd last particle is in no even pair.
        const int i = count_ - 1;
        const glm::vec3 x = Get(i), prev{At(i, kPX), At(i, kPY), At(i, kPZ)};
        Set(i, Predicted(x, prev, pr.damp, pr.g2));
        At(i, kPX) = x.x;
        At(i, kPY) = x.y;
        At(i, kPZ) = x.z;
    }
}

void RopeSolver::SolveBending(float alphaTilde) {
    // Each triple pulls its middle particle towards the triple's centroid. Triples
    // centred three apart share no particle; bending is optional, so this stays scalar.
    for (int colour = 0; colour < 3; ++colour) {
        for (int i = 1 + colour; i + 1 < count_; i += 3) {
            const glm::vec3 pa = Get(i - 1), pm = Get(i), pb = Get(i + 1);
            const glm::vec3 d = (pm * 2.0f - pa - pb) * (1.0f / 3.0f);
            const float c = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            if (c < 1e-9f) continue;
            const float wa = At(i - 1, kW), wm = At(i, kW), wb = At(i + 1, kW);
            const float wsum = (4.0f * wm + wa + wb) * (1.0f / 9.0f) + alphaTilde;
            if (!(wsum > 0)) continue;
            const float dl = -c / wsum;
            const glm::vec3 n = d / c;
            Set(i, pm + n * (wm * (2.0f / 3.0f) * dl));
            Set(i - 1, pa - n * (wa * (1.0f / 3.0f) * dl));
            Set(i + 1, pb - n * (wb * (1.0f / 3.0f) * dl));
        }
    }
}

void RopeSolver::SolveSoftPins(float h, float t) {
    for (Pin& pin : pins_) {
        if (pin.compliance == 0.0f) continue;
        const int i = pin.particle;
        const glm::vec3 target = PinTarget(pin, t);
        const glm::vec3 x = Get(i);
        const glm::vec3 d = x - target;
        const float c = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (c < 1e-9f) continue;
        const float w = At(i, kW);
        const float dl = -c / (w + pin.compliance / (h * h));
        const glm::vec3 n = d / c;
        Set(i, x + n * (w * dl));
        pin.impulse -= n * (dl / h);  // the particle got n*dl/h; its target takes the opposite
    }
}

void RopeSolver::SolveCollisions(std::span<const RopeColliderShape> shapes) {
    const float* boxes = shapeBox_.data();
    for (int parity = 0; parity < 2; ++parity) {
        const int n = HalfCount(parity);
        Arrays arr{P(parity, kX), P(parity, kY), P(parity, kZ), P(parity, kPX), P(parity, kPY), P(parity, kPZ)};
        const float* r = P(parity, kR);
        for (int begin = 0; begin < n; begin += kChunk) {
            const int end = std::min(n, begin + kChunk);
            float lo[3], hi[3], rmax;
            ChunkBounds(arr.x + begin, arr.y + begin, arr.z + begin, r + begin, end - begin, lo, hi, rmax);
            for (size_t s = 0; s < shapes.size(); ++s) {
                const float* b = boxes + 6 * s;
                if (lo[0] - rmax > b[3] || hi[0] + rmax < b[0] || lo[1] - rmax > b[4] || hi[1] + rmax < b[1] ||
                    lo[2] - rmax > b[5] || hi[2] + rmax < b[2])
                    continue;
                CollideRange(shapes[s], arr, r, begin, end);
            }
        }
    }
}

// A rope made across a shape would be shot out of it by the first substep's push (the
// push becomes velocity). Instead its particles are eased out in place, the chain kept
// together by plain distance projections, and the rope starts at rest where that left
// it: no energy comes from the overlap.
void RopeSolver::SettleOverlaps() {
    constexpr int kIterations = 24;
    for (int it = 0; it < kIterations; ++it) {
        for (const Pin& pin : pins_)
            if (pin.compliance == 0.0f) Set(pin.particle, pin.target);
        for (int c = 0; c + 1 < count_; ++c) {
            const float wa = At(c, kW), wb = At(c + 1, kW);
            if (wa + wb <= 0.0f) continue;
            const glm::vec3 a = Get(c), b = Get(c + 1), d = b - a;
            const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            if (!(len > 1e-9f)) continue;
            const float rest = C(c & 1, kRest)[c >> 1] * scale_;
            const glm::vec3 corr = d * ((len - rest) / (len * (wa + wb)));
            Set(c, a + corr * wa);
            Set(c + 1, b - corr * wb);
        }
        for (int i = 0; i < count_; ++i) {
            At(i, kPX) = At(i, kX);
            At(i, kPY) = At(i, kY);
            At(i, kPZ) = At(i, kZ);
        }
        SolveCollisions(shapes_);
    }
    for (const Pin& pin : pins_)
        if (pin.compliance == 0.0f) Set(pin.particle, pin.target);
    for (int i = 0; i < count_; ++i) {
        At(i, kPX) = At(i, kX);
        At(i, kPY) = At(i, kY);
        At(i, kPZ) = At(i, kZ);
        At(i, kVX) = At(i, kVY) = At(i, kVZ) = 0.0f;
    }
    // The rope is made in the shape it settled into: what stretch is left (the path
    // round a shape is longer than through it) would otherwise spring back as speed.
    const float scale = scale_ > 1e-6f ? scale_ : 1.0f;
    restTotal_ = 0.0;
    for (int c = 0; c + 1 < count_; ++c) {
        const glm::vec3 d = Get(c + 1) - Get(c);
        const float len = std::sqrt((d.x * d.x + d.y * d.y) + (d.z * d.z + kMinLen2)) / scale;
        C(c & 1, kRest)[c >> 1] = len;
        restTotal_ += len;
    }
    RefreshAllConstraints();
}

void RopeSolver::Step(float dt, std::span<const RopeColliderShape> colliders) {
    if (!(dt > 0.0f) || !std::isfinite(dt) || count_ == 0) return;
    const int substeps = desc_.substeps;
    const float h = dt / static_cast<float>(substeps);
    const float invH = 1.0f / h;
    if (h != cachedH_ || desc_.stretchCompliance != cachedCompliance_) {
        cachedH_ = h;
        cachedCompliance_ = desc_.stretchCompliance;
        RefreshAllConstraints();
    }
    const float damp = std::max(0.0f, 1.0f - desc_.damping * h);
    const glm::vec3 gh2 = desc_.gravity * (h * h);
    const float bendAlpha = desc_.bendCompliance / (h * h);
    if (planDirty_) RefreshSweepPlan();

    // Collision shapes for this Step, with their bounds for chunk culling.
    shapes_.clear();
    if (desc_.collisions) {
        for (const RopeColliderShape& s : colliders)
            if (ShapeUsable(s)) shapes_.push_back(s);
        shapeBox_.resize(shapes_.size() * 6);
        for (size_t s = 0; s < shapes_.size(); ++s) ShapeBounds(shapes_[s], shapeBox_.data() + 6 * s);
    }

    if (settle_) {
        settle_ = false;
        if (!shapes_.empty()) SettleOverlaps();
    }
    for (Pin& pin : pins_) pin.impulse = glm::vec3(0.0f);
    auto placeHardPins = [&](float t) {
        for (const Pin& pin : pins_)
            if (pin.compliance == 0.0f) Set(pin.particle, PinTarget(pin, t));
    };

    for (int parity = 0; parity < 2; ++parity)
        RewindPrevious(P(parity, kX), P(parity, kY), P(parity, kZ), P(parity, kPX), P(parity, kPY), P(parity, kPZ),
                       P(parity, kVX), P(parity, kVY), P(parity, kVZ), HalfCount(parity), h);
    for (int s = 0; s < substeps; ++s) {
        const float t = static_cast<float>(s + 1) / static_cast<float>(substeps);
        const float scale = prevScale_ + (scale_ - prevScale_) * t;
        if (uniform_) {
            PredictAndSolveEven(scale, h, {damp, gh2, t});
            placeHardPins(t);
        } else {
            for (int parity = 0; parity < 2; ++parity)
                Predict(P(parity, kX), P(parity, kY), P(parity, kZ), P(parity, kPX), P(parity, kPY), P(parity, kPZ),
                        HalfCount(parity), damp, gh2.x, gh2.y, gh2.z);
            placeHardPins(t);
            SolveDistance(0, scale, h);
        }
        SolveDistance(1, scale, h);
        if (desc_.bending) SolveBending(bendAlpha);
        SolveSoftPins(h, t);
        if (!shapes_.empty()) {
            SolveCollisions(shapes_);
            placeHardPins(t);  // a pinned particle stays on its target even inside a shape
        }
    }

    const float sleep2 = desc_.sleepThreshold * desc_.sleepThreshold;
    for (int parity = 0; parity < 2; ++parity)
        FinishVelocities(P(parity, kX), P(parity, kY), P(parity, kZ), P(parity, kPX), P(parity, kPY),
                         P(parity, kPZ), P(parity, kVX), P(parity, kVY), P(parity, kVZ), HalfCount(parity), invH,
                         sleep2);
    for (Pin& pin : pins_) {
        pin.force = pin.impulse / dt;
        if (pin.compliance == 0.0f) pin.force += desc_.gravity * At(pin.particle, kM);
        pin.prevTarget = pin.target;
    }
    prevScale_ = scale_;
}

glm::vec3 RopeSolver::Position(int i) const { return (i >= 0 && i < count_) ? Get(i) : glm::vec3(0.0f); }

glm::vec3 RopeSolver::Velocity(int i) const {
    if (i < 0 || i >= count_) return glm::vec3(0.0f);
    return {At(i, kVX), At(i, kVY), At(i, kVZ)};
}

float RopeSolver::Radius(int i) const { return (i >= 0 && i < count_) ? At(i, kR) : 0.0f; }

float RopeSolver::Mass(int i) const { return (i >= 0 && i < count_) ? At(i, kM) : 0.0f; }

void RopeSolver::CopyPositions(std::span<glm::vec3> out) const {
    const int n = std::min(count_, static_cast<int>(out.size()));
    for (int i = 0; i < n; ++i) out[i] = Get(i);
}

float RopeSolver::Length() const {
    double total = 0.0;
    for (int c = 0; c + 1 < count_; ++c) {
        const glm::vec3 d = Get(c + 1) - Get(c);
        total += std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
    }
    return static_cast<float>(total);
}

float RopeSolver::RestLength() const { return static_cast<float>(restTotal_); }
