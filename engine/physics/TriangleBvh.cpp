#include "engine/physics/TriangleBvh.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

namespace {

constexpr uint32_t kLeafSize = 4;
constexpr int kMaxDepth = 48;  // leaves are forced past this, so traversal stacks stay small
constexpr int kBins = 12;

bool Finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

struct Box {
    glm::vec3 lo{1e30f}, hi{-1e30f};
    void Add(glm::vec3 p) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    void Add(const Box& b) {
        lo = glm::min(lo, b.lo);
        hi = glm::max(hi, b.hi);
    }
    float Area() const {
        const glm::vec3 e = glm::max(hi - lo, glm::vec3(0.0f));
        return e.x * e.y + e.y * e.z + e.z * e.x;
    }
};

// Closest point on triangle abc to p (the region walk from Ericson's Real-Time
// Collision Detection, 5.1.5).
glm::vec3 ClosestOnTriangle(glm::vec3 p, glm::vec3 a, glm::vec3 b, glm::vec3 c) {
    const glm::vec3 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return a;
    const glm::vec3 bp = p - b;
    const float d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return b;
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    const glm::vec3 cp = p - c;
    const float d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const float denom = 1.0f / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

// Is p (on the plane of abc with normal n) inside the triangle, edges included?
bool InsideTriangle(glm::vec3 p, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 n) {
    return glm::dot(glm::cross(b - a, p - a), n) >= 0 && glm::dot(glm::cross(c - b, p - b), n) >= 0 &&
           glm::dot(glm::cross(a - c, p - c), n) >= 0;
}

// Entry time of the ray o + t d (|d| = 1) into the cylinder of radius r around segment
// p0p1, counting only contacts along the segment itself. The caller starts the ray
// near the triangle, so the products of squared lengths stay small enough for float.
bool EdgeEntry(glm::vec3 o, glm::vec3 d, float r, glm::vec3 p0, glm::vec3 p1, float& t, glm::vec3& contact) {
    const glm::vec3 e = p1 - p0, m = o - p0;
    const float ee = glm::dot(e, e), md = glm::dot(m, e), nd = glm::dot(d, e);
    const float a = ee - nd * nd;  // ee * |d|^2 - (d.e)^2
    if (a < 1e-7f * ee) return false;  // parallel to the edge: the end spheres decide
    const float b = ee * glm::dot(m, d) - nd * md;
    const float c = ee * (glm::dot(m, m) - r * r) - md * md;
    const float disc = b * b - a * c;
    if (disc < 0) return false;
    const float tt = (-b - std::sqrt(disc)) / a;
    if (tt < 0) return false;
    const float s = md + tt * nd;
    if (s < 0 || s > ee) return false;
    t = tt;
    contact = p0 + e * (s / ee);
    return true;
}

bool VertexEntry(glm::vec3 o, glm::vec3 d, float r, glm::vec3 v, float& t) {
    const glm::vec3 m = o - v;
    const float b = glm::dot(m, d), c = glm::dot(m, m) - r * r;
    if (c <= 0 || b >= 0) return false;  // started inside, or moving away
    const float disc = b * b - c;
    if (disc < 0) return false;
    t = -b - std::sqrt(disc);
    return t >= 0;
}

struct Query {
    glm::vec3 o, d;
    float r;
};

// Earliest time in [0, best] the swept sphere touches the triangle. The set of centres
// touching it is the triangle grown by r: a slab over the face, a cylinder along each
// edge and a sphere at each corner; the first contact lies on one of those surfaces.
bool SweepTriangle(const Query& q, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 n, float best,
                   SphereSweepHit& out) {
    float s = glm::dot(q.o - a, n);
    if (std::fabs(s) <= q.r) {
        const glm::vec3 cp = ClosestOnTriangle(q.o, a, b, c);
        const glm::vec3 off = q.o - cp;
        const float d2 = glm::dot(off, off);
        if (d2 <= q.r * q.r) {
            out.distance = 0.0f;
            out.point = cp;
            const float len = std::sqrt(d2);
            out.normal = len > 1e-7f ? off / len : (glm::dot(n, q.d) > 0 ? -n : n);
            out.startsInside = true;
            return true;
        }
    }
    glm::vec3 facing = n;
    if (s < 0) {
        s = -s;
        facing = -n;
    }
    const float dn = glm::dot(q.d, facing);
    if (s > q.r) {
        if (dn >= 0) return false;  // outside the slab and leaving it
        const float t = (s - q.r) / -dn;
        if (t > best) return false;  // the slab is entered first, so nothing of it comes sooner
        const glm::vec3 p = q.o + q.d * t - facing * q.r;
        if (InsideTriangle(p, a, b, c, n)) {
            out.distance = t;
            out.point = p;
            out.normal = facing;
            out.startsInside = false;
            return true;
        }
    }
    if (q.r <= 0) return false;  // a ray touches the border only through the face test

    bool found = false;
    float tBest = best;
    glm::vec3 pBest{0.0f};
    const glm::vec3 corner[3] = {a, b, c};
    for (int e = 0; e < 3; ++e) {
        float t;
        glm::vec3 cp;
        if (EdgeEntry(q.o, q.d, q.r, corner[e], corner[(e + 1) % 3], t, cp) && t <= tBest) {
            tBest = t;
            pBest = cp;
            found = true;
        }
        if (VertexEntry(q.o, q.d, q.r, corner[e], t) && t <= tBest) {
            tBest = t;
            pBest = corner[e];
            found = true;
        }
    }
    if (!found) return false;
    out.distance = tBest;
    out.point = pBest;
    out.normal = glm::normalize(q.o + q.d * tBest - pBest);
    out.startsInside = false;
    return true;
}

// Entry distance of the ray into the node's box grown by r, or a negative value on a miss.
inline float SlabEntry(const float* lo, const float* hi, glm::vec3 o, glm::vec3 inv, float r, float best) {
    float tmin = 0.0f, tmax = best;
    for (int k = 0; k < 3; ++k) {
        const float t1 = (lo[k] - r - o[k]) * inv[k];
        const float t2 = (hi[k] + r - o[k]) * inv[k];
        tmin = std::max(tmin, std::min(t1, t2));
        tmax = std::min(tmax, std::max(t1, t2));
    }
    return tmin <= tmax ? tmin : -1.0f;
}

// Entry into a triangle's box grown by the radius (and a hair, for rounding with a far
// origin); false when the path misses it before best.
inline bool BoxEntry(const glm::vec3& lo, const glm::vec3& hi, const Query& q, glm::vec3 inv, float best,
                     float& enter) {
    const float pad = q.r + 1e-4f;
    float tmin = 0.0f, tmax = best;
    for (int k = 0; k < 3; ++k) {
        const float t1 = (lo[k] - pad - q.o[k]) * inv[k];
        const float t2 = (hi[k] + pad - q.o[k]) * inv[k];
        tmin = std::max(tmin, std::min(t1, t2));
        tmax = std::min(tmax, std::max(t1, t2));
    }
    enter = tmin;
    return tmin <= tmax;
}

}  // namespace

void TriangleBvh::Clear() {
    nodes_.clear();
    tris_.clear();
}

bool TriangleBvh::Build(std::span<const glm::vec3> vertices, std::span<const uint32_t> indices, std::string* error) {
    Clear();
    auto fail = [&](std::string msg) {
        if (error) *error = "TriangleBvh::Build: " + std::move(msg);
        return false;
    };
    if (indices.size() % 3 != 0)
        return fail(std::to_string(indices.size()) + " indices is not a whole number of triangles");
    for (size_t i = 0; i < vertices.size(); ++i)
        if (!Finite(vertices[i])) return fail("vertex " + std::to_string(i) + " is not finite");
    for (size_t i = 0; i < indices.size(); ++i)
        if (indices[i] >= vertices.size())
            return fail("index " + std::to_string(i) + " points at vertex " + std::to_string(indices[i]) + " of " +
                        std::to_string(vertices.size()));

    std::vector<glm::vec3> centroids;
    for (size_t t = 0; t < indices.size() / 3; ++t) {
        const glm::vec3 a = vertices[indices[3 * t]], b = vertices[indices[3 * t + 1]], c = vertices[indices[3 * t + 2]];
        const glm::vec3 cr = glm::cross(b - a, c - a);
        const float len = glm::length(cr);
        if (!(len > 1e-12f)) continue;
        tris_.push_back({a, b, c, cr / len, glm::min(a, glm::min(b, c)), glm::max(a, glm::max(b, c)),
                         static_cast<int>(t)});
        centroids.push_back((a + b + c) * (1.0f / 3.0f));
    }
    if (tris_.empty()) return true;
    nodes_.reserve(2 * tris_.size());
    nodes_.push_back({});
    BuildNode(0, 0, static_cast<uint32_t>(tris_.size()), 0, centroids);
    return true;
}

void TriangleBvh::BuildNode(uint32_t node, uint32_t first, uint32_t count, int depth,
                            std::vector<glm::vec3>& centroids) {
    Box bounds, cbounds;
    for (uint32_t i = first; i < first + count; ++i) {
        bounds.Add(tris_[i].a);
        bounds.Add(tris_[i].b);
        bounds.Add(tris_[i].c);
        cbounds.Add(centroids[i]);
    }
    auto makeLeaf = [&] {
        Node& nd = nodes_[node];
        for (int k = 0; k < 3; ++k) {
            nd.lo[k] = bounds.lo[k];
            nd.hi[k] = bounds.hi[k];
        }
        nd.first = first;
        nd.count = count;
    };
    if (count <= kLeafSize || depth >= kMaxDepth) return makeLeaf();

    // Binned surface-area split over the widest centroid axis.
    const glm::vec3 ext = cbounds.hi - cbounds.lo;
    const int axis = ext.x >= ext.y && ext.x >= ext.z ? 0 : (ext.y >= ext.z ? 1 : 2);
    uint32_t mid = first + count / 2;
    if (ext[axis] > 0) {
        Box binBox[kBins];
        uint32_t binCount[kBins] = {};
        const float scale = kBins / ext[axis];
        auto binOf = [&](uint32_t i) {
            return std::min(kBins - 1, static_cast<int>((centroids[i][axis] - cbounds.lo[axis]) * scale));
        };
        for (uint32_t i = first; i < first + count; ++i) {
            const int b = binOf(i);
            ++binCount[b];
            binBox[b].Add(tris_[i].a);
            binBox[b].Add(tris_[i].b);
            binBox[b].Add(tris_[i].c);
        }
        float bestCost = 1e30f;
        int bestSplit = -1;
        for (int split = 1; split < kBins; ++split) {
            Box l, r;
            uint32_t nl = 0, nr = 0;
            for (int b = 0; b < split; ++b) {
                if (binCount[b]) l.Add(binBox[b]);
                nl += binCount[b];
            }
            for (int b = split; b < kBins; ++b) {
                if (binCount[b]) r.Add(binBox[b]);
                nr += binCount[b];
            }
            if (nl == 0 || nr == 0) continue;
            const float cost = l.Area() * nl + r.Area() * nr;
            if (cost < bestCost) {
                bestCost = cost;
                bestSplit = split;
            }
        }
        if (bestSplit > 0) {
            uint32_t lo = first, hi = first + count;
            while (lo < hi) {
                if (binOf(lo) < bestSplit) {
                    ++lo;
                } else {
                    --hi;
                    std::swap(tris_[lo], tris_[hi]);
                    std::swap(centroids[lo], centroids[hi]);
                }
            }
            mid = lo;
        }
    }
    if (mid == first || mid == first + count) {
        // All centroids in one bin: split by order along the axis instead.
        mid = first + count / 2;
        std::vector<uint32_t> order(count);
        for (uint32_t i = 0; i < count; ++i) order[i] = first + i;
        std::nth_element(order.begin(), order.begin() + count / 2, order.end(),
                         [&](uint32_t x, uint32_t y) { return centroids[x][axis] < centroids[y][axis]; });
        std::vector<Tri> t(count);
        std::vector<glm::vec3> c(count);
        for (uint32_t i = 0; i < count; ++i) {
            t[i] = tris_[order[i]];
            c[i] = centroids[order[i]];
        }
        std::copy(t.begin(), t.end(), tris_.begin() + first);
        std::copy(c.begin(), c.end(), centroids.begin() + first);
    }

    const uint32_t left = static_cast<uint32_t>(nodes_.size());
    nodes_.push_back({});
    nodes_.push_back({});
    {
        Node& nd = nodes_[node];
        for (int k = 0; k < 3; ++k) {
            nd.lo[k] = bounds.lo[k];
            nd.hi[k] = bounds.hi[k];
        }
        nd.first = left;
        nd.count = 0;
    }
    BuildNode(left, first, mid - first, depth + 1, centroids);
    BuildNode(left + 1, mid, first + count - mid, depth + 1, centroids);
}

glm::vec3 TriangleBvh::BoundsMin() const {
    return nodes_.empty() ? glm::vec3(0.0f) : glm::vec3(nodes_[0].lo[0], nodes_[0].lo[1], nodes_[0].lo[2]);
}

glm::vec3 TriangleBvh::BoundsMax() const {
    return nodes_.empty() ? glm::vec3(0.0f) : glm::vec3(nodes_[0].hi[0], nodes_[0].hi[1], nodes_[0].hi[2]);
}

bool TriangleBvh::SweepSphere(glm::vec3 origin, glm::vec3 direction, float radius, float maxDistance,
                              SphereSweepHit* hit) const {
    if (nodes_.empty() || !Finite(origin) || !Finite(direction) || !std::isfinite(radius) || radius < 0 ||
        std::isnan(maxDistance) || maxDistance < 0)
        return false;
    const float len = glm::length(direction);
    Query q{origin, len > 1e-12f ? direction / len : glm::vec3(0.0f), radius};
    if (len <= 1e-12f) maxDistance = 0.0f;
    glm::vec3 inv;
    for (int k = 0; k < 3; ++k) inv[k] = std::fabs(q.d[k]) > 1e-30f ? 1.0f / q.d[k] : std::copysign(1e30f, q.d[k]);

    SphereSweepHit best, candidate;
    bool found = false;
    float bestT = maxDistance;
    struct Entry {
        uint32_t node;
        float t;  // where the sweep enters the node's grown box
    };
    Entry stack[2 * kMaxDepth + 4];
    int top = 0;
    const float t0 = SlabEntry(nodes_[0].lo, nodes_[0].hi, q.o, inv, q.r, bestT);
    if (t0 < 0) return false;
    stack[top++] = {0, t0};
    while (top > 0) {
        const Entry e = stack[--top];
        if (e.t > bestT) continue;  // a hit found since it was pushed comes sooner
        const Node& nd = nodes_[e.node];
        if (nd.count > 0) {
            for (uint32_t i = nd.first; i < nd.first + nd.count; ++i) {
                const Tri& t = tris_[i];
                // Start the exact test from the grown triangle box's entry: it is cheap
                // to reject from, and near the triangle the float numbers stay small.
                float enter = 0.0f;
                if (!BoxEntry(t.lo, t.hi, q, inv, bestT, enter)) continue;
                const float shift = std::max(0.0f, enter - 1e-3f);
                const Query near{q.o + q.d * shift, q.d, q.r};
                if (!SweepTriangle(near, t.a, t.b, t.c, t.n, bestT - shift, candidate)) continue;
                if (shift > 0) {
                    candidate.distance += shift;
                    candidate.startsInside = false;  // touching right where the path came in
                }
                // Earlier wins; among starting overlaps the deepest (closest point) wins,
                // so once one is found the search narrows to boxes around the origin.
                const bool better =
                    !found || candidate.distance < bestT ||
                    (candidate.startsInside && best.startsInside &&
                     glm::dot(q.o - candidate.point, q.o - candidate.point) < glm::dot(q.o - best.point, q.o - best.point));
                if (better) {
                    best = candidate;
                    best.triangle = t.source;
                    bestT = candidate.distance;
                    found = true;
                }
            }
            continue;
        }
        // Visit the nearer child first so later boxes are cut by the hit found there.
        const Node& l = nodes_[nd.first];
        const Node& r = nodes_[nd.first + 1];
        const float tl = SlabEntry(l.lo, l.hi, q.o, inv, q.r, bestT);
        const float tr = SlabEntry(r.lo, r.hi, q.o, inv, q.r, bestT);
        if (tl >= 0 && tr >= 0) {
            if (tl <= tr) {
                stack[top++] = {nd.first + 1, tr};
                stack[top++] = {nd.first, tl};
            } else {
                stack[top++] = {nd.first, tl};
                stack[top++] = {nd.first + 1, tr};
            }
        } else if (tl >= 0) {
            stack[top++] = {nd.first, tl};
        } else if (tr >= 0) {
            stack[top++] = {nd.first + 1, tr};
        }
    }
    if (found && hit) *hit = best;
    return found;
}

bool TriangleBvh::OverlapSphere(glm::vec3 centre, float radius) const {
    if (nodes_.empty() || !Finite(centre) || !std::isfinite(radius) || radius < 0) return false;
    uint32_t stack[2 * kMaxDepth + 4];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const Node& nd = nodes_[stack[--top]];
        bool touches = true;
        for (int k = 0; k < 3; ++k)
            if (centre[k] + radius < nd.lo[k] || centre[k] - radius > nd.hi[k]) touches = false;
        if (!touches) continue;
        if (nd.count > 0) {
            for (uint32_t i = nd.first; i < nd.first + nd.count; ++i) {
                const Tri& t = tris_[i];
                const glm::vec3 off = centre - ClosestOnTriangle(centre, t.a, t.b, t.c);
                if (glm::dot(off, off) <= radius * radius) return true;
            }
        } else {
            stack[top++] = nd.first;
            stack[top++] = nd.first + 1;
        }
    }
    return false;
}
