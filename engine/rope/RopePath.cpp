/*
 * Places particles along a polyline and records which of them belong to each control point. Input
 * is repaired first, so the spacing arithmetic sees finite positions and positive thickness and
 * mass. Normally a segment gets a whole number of intervals, with a particle on its starting
 * point; if the total exceeds the cap, one common factor thins all segments. When even one
 * interval per segment is too many, particles are spread evenly along the arc instead and control
 * points take the nearest.
 */
#include "engine/rope/RopePath.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

namespace {

constexpr float kMinThickness = 0.001f;
constexpr float kDefaultMass = 0.1f;
constexpr float kSameSpot = 1e-6f;  // shorter segments are a repeated point

bool Finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Copies the path, repairing what a broken input device or file can produce.
std::vector<RopeControlPoint> Sanitised(std::span<const RopeControlPoint> points, std::vector<std::string>& warnings) {
    std::vector<RopeControlPoint> out(points.begin(), points.end());
    int badPos = 0, badThick = 0, badMass = 0;
    int firstGood = -1;
    for (size_t i = 0; i < out.size(); ++i)
        if (Finite(out[i].position)) {
            firstGood = static_cast<int>(i);
            break;
        }
    for (size_t i = 0; i < out.size(); ++i) {
        RopeControlPoint& p = out[i];
        // Leading bad points take the first good position; a later one copies its predecessor,
        // which this forward loop has already repaired. With no good point at all, every position
        // becomes the origin and the path collapses to a single particle.
        if (!Finite(p.position)) {
            ++badPos;
            p.position = firstGood < 0 ? glm::vec3(0.0f)
                         : static_cast<int>(i) < firstGood ? out[firstGood].position
                                                           : out[i - 1].position;
        }
        if (!std::isfinite(p.thickness) || p.thickness < kMinThickness) {
            ++badThick;
            p.thickness = kMinThickness;
        }
        if (!std::isfinite(p.mass) || !(p.mass > 0)) {
            ++badMass;
            p.mass = kDefaultMass;
        }
    }
    if (badPos)
        warnings.push_back(std::to_string(badPos) +
                           " control point(s) had a non-finite position; they take a neighbour's position");
    if (badThick)
        warnings.push_back(std::to_string(badThick) + " control point(s) had a thickness below " +
                           std::to_string(kMinThickness) + " m or not finite; raised to it");
    if (badMass)
        warnings.push_back(std::to_string(badMass) + " control point(s) had a non-positive mass; set to " +
                           std::to_string(kDefaultMass) + " kg");
    return out;
}

void Emit(RopeParticles& r, const RopeControlPoint& a, const RopeControlPoint& b, float t) {
    r.positions.push_back(a.position + (b.position - a.position) * t);
    r.radii.push_back(a.thickness + (b.thickness - a.thickness) * t);
    r.masses.push_back(a.mass + (b.mass - a.mass) * t);
}

// Far more control points than the cap: spread the cap evenly along the arc and hand
// each control point the particle nearest to it.
void BuildShared(RopeParticles& r, const std::vector<RopeControlPoint>& pts, int cap) {
    std::vector<double> arc(pts.size(), 0.0);
    for (size_t j = 1; j < pts.size(); ++j) arc[j] = arc[j - 1] + glm::length(pts[j].position - pts[j - 1].position);
    const double total = arc.back();
    const int count = total > 0 ? cap : 1;
    // Moves only forward, since s grows with i, and stops at the second-last point so that seg + 1
    // stays valid; this relies on the caller passing at least two points.
    size_t seg = 0;
    for (int i = 0; i < count; ++i) {
        const double s = count > 1 ? total * i / (count - 1) : 0.0;
        while (seg + 2 < pts.size() && arc[seg + 1] < s) ++seg;
        const double len = arc[seg + 1] - arc[seg];
        const float t = len > 0 ? static_cast<float>(std::clamp((s - arc[seg]) / len, 0.0, 1.0)) : 0.0f;
        Emit(r, pts[seg], pts[seg + 1], t);
    }
    for (size_t j = 0; j < pts.size(); ++j) {
        // With a cap of 5 on a 10 m path, particles sit 2.5 m apart; a control point at 3.6 m
        // gives 3.6 / 10 * 4 = 1.44, so particle 1. Nearby control points may get the same one.
        const int q = total > 0 ? static_cast<int>(std::lround(arc[j] / total * (count - 1))) : 0;
        r.groups.push_back({std::clamp(q, 0, count - 1), 1});
    }
}

}  // namespace

RopeParticles BuildRopeParticles(std::span<const RopeControlPoint> input, float resolution, int maxParticles) {
    RopeParticles r;
    if (input.empty()) {
        r.warnings.push_back("empty path: no particles");
        return r;
    }
    if (!std::isfinite(resolution)) resolution = 1.0f;
    resolution = std::clamp(resolution, 0.01f, 10.0f);
    const int cap = std::max(maxParticles, 1);
    const std::vector<RopeControlPoint> pts = Sanitised(input, r.warnings);
    const size_t n = pts.size();
    if (n == 1) {
        Emit(r, pts[0], pts[0], 0.0f);
        r.groups.push_back({0, 1});
        return r;
    }

    // Wanted intervals per segment: one particle per 2*thickness/resolution of length.
    std::vector<double> wanted(n - 1);
    int segments = 0;
    for (size_t j = 0; j + 1 < n; ++j) {
        const float len = glm::length(pts[j + 1].position - pts[j].position);
        // Thickness 0.1 at both ends and resolution 1 give a spacing of 0.2 m, so a 1 m segment
        // wants 5 intervals.
        const float spacing = (pts[j].thickness + pts[j + 1].thickness) / resolution;
        wanted[j] = len > kSameSpot ? len / spacing : 0.0;
        if (len > kSameSpot) ++segments;
    }
    // One interval per segment already needs segments + 1 particles, so past this point no wider
    // spacing can fit the cap.
    if (segments > cap - 1) {
        r.shared = true;
        r.capped = true;
        BuildShared(r, pts, cap);
        return r;
    }

    // Intervals per segment at a spacing widened by 1/k; every real segment keeps one.
    auto intervals = [&](double k, std::vector<int>* out) {
        long long total = 0;
        for (size_t j = 0; j + 1 < n; ++j) {
            int m = 0;
            // The 1e-6 keeps rounding noise just above a whole number from adding an interval, and
            // the 1e9 limit keeps the cast within int range.
            if (wanted[j] > 0) m = static_cast<int>(std::min(std::max(1.0, std::ceil(k * wanted[j] - 1e-6)), 1e9));
            if (out) (*out)[j] = m;
            total += m;
        }
        return total;
    };
    std::vector<int> m(n - 1);
    if (intervals(1.0, nullptr) + 1 > cap) {
        r.capped = true;
        // Bisects for the largest k that fits, as the total never falls when k grows. Segments
        // wanting 10 and 5 under a cap of 10 settle near k = 0.6, giving 6 + 3 intervals and 10
        // particles. lo only takes values that fit, so it, not hi, is used at the end.
        double lo = 0.0, hi = 1.0;  // intervals(lo) always fits
        for (int it = 0; it < 60; ++it) {
            const double mid = 0.5 * (lo + hi);
            (intervals(mid, nullptr) + 1 <= cap ? lo : hi) = mid;
        }
        intervals(lo, &m);
    } else {
        intervals(1.0, &m);
    }

    std::vector<int> start(n);
    for (size_t j = 0; j + 1 < n; ++j) {
        start[j] = static_cast<int>(r.positions.size());
        // The far end is left to the next segment or the final Emit, so a joint gets one particle,
        // not two.
        for (int i = 0; i < m[j]; ++i) Emit(r, pts[j], pts[j + 1], static_cast<float>(i) / static_cast<float>(m[j]));
    }
    start[n - 1] = static_cast<int>(r.positions.size());
    Emit(r, pts[n - 1], pts[n - 1], 0.0f);
    const int total = static_cast<int>(r.positions.size());
    for (size_t j = 0; j < n; ++j) {
        // A repeated point shares the particle of the point it repeats.
        const int first = std::min(start[j], total - 1);
        const int next = j + 1 < n ? start[j + 1] : total;
        // Points A, A, B with 5 intervals between the last two start at 0, 0 and 5, giving groups
        // (0, 1), (0, 5) and (5, 1).
        r.groups.push_back({first, std::max(1, next - first)});
    }
    return r;
}
