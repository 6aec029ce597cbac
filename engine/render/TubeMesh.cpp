/*
 * Builds the triangle mesh of a round tube along a polyline, with one helper that smooths the
 * polyline beforehand and another that works out striped colours for the finished vertices.
 * BuildTube filters its points, gives each a tangent and a normal, places a ring of corners round
 * it in that frame and joins neighbouring rings with triangles. StrandColours relies on the
 * resulting vertex order, ring after ring with the end caps last, so the two must change together.
 */
#include "engine/render/TubeMesh.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

namespace {

bool Finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

glm::vec3 AnyPerpendicular(glm::vec3 t) {
    // The helper axis must not be nearly parallel to t, or the cross product shrinks towards zero
    // and cannot be normalized. With |t.y| below 0.9 its length stays above about 0.43.
    const glm::vec3 axis = std::fabs(t.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    return glm::normalize(glm::cross(axis, t));
}

// Rotates v about unit axis by angle (radians).
glm::vec3 Rotate(glm::vec3 v, glm::vec3 axis, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return v * c + glm::cross(axis, v) * s + axis * (glm::dot(axis, v) * (1.0f - c));
}

}  // namespace

TubeMesh BuildTube(std::span<const glm::vec3> points, float radius, int sides, bool closed) {
    std::vector<float> radii(points.size(), radius);
    return BuildTube(points, radii, sides, closed);
}

TubeMesh BuildTube(std::span<const glm::vec3> input, std::span<const float> inputRadii, int sides, bool closed) {
    TubeMesh mesh;
    if (inputRadii.size() != input.size()) return mesh;
    sides = std::clamp(sides, 3, 64);

    std::vector<glm::vec3> p;
    std::vector<float> rad;
    for (size_t i = 0; i < input.size(); ++i) {
        if (!Finite(input[i]) || !std::isfinite(inputRadii[i]) || !(inputRadii[i] > 0)) continue;
        // Measured against the last point kept, not the last one read, so normalize never meets a
        // zero-length segment below.
        if (!p.empty() && glm::length(input[i] - p.back()) < 1e-6f) continue;
        p.push_back(input[i]);
        rad.push_back(inputRadii[i]);
    }
    // A loop given with its first point repeated at the end, such as a square in five points,
    // drops the repeat; the wrap-around segment would otherwise have no length.
    if (closed && p.size() > 1 && glm::length(p.back() - p.front()) < 1e-6f) {
        p.pop_back();
        rad.pop_back();
    }
    const size_t n = p.size();
    if (n < (closed ? 3u : 2u)) return mesh;

    // Tangents: the mean of the adjoining segment directions.
    std::vector<glm::vec3> tan(n);
    for (size_t i = 0; i < n; ++i) {
        // An open end has one neighbour, so the missing side adds a zero vector and the tangent is
        // the direction of the one segment there.
        const bool hasPrev = closed || i > 0, hasNext = closed || i + 1 < n;
        const glm::vec3 in = hasPrev ? glm::normalize(p[i] - p[(i + n - 1) % n]) : glm::vec3(0.0f);
        const glm::vec3 out = hasNext ? glm::normalize(p[(i + 1) % n] - p[i]) : glm::vec3(0.0f);
        glm::vec3 t = in + out;
        const float len = glm::length(t);
        tan[i] = len > 1e-6f ? t / len : (hasNext ? out : in);  // a full reversal keeps the outgoing direction
    }

    // Carry a normal along the path by projecting the previous one onto each new plane.
    std::vector<glm::vec3> nrm(n);
    nrm[0] = AnyPerpendicular(tan[0]);
    for (size_t i = 1; i < n; ++i) {
        glm::vec3 v = nrm[i - 1] - tan[i] * glm::dot(nrm[i - 1], tan[i]);
        const float len = glm::length(v);
        // After a sharp bend the previous normal can lie along the new tangent, leaving nothing to
        // project; then a new normal is picked.
        nrm[i] = len > 1e-5f ? v / len : AnyPerpendicular(tan[i]);
    }
    if (closed) {
        // The normal carried round to the start generally misses the first one by an
        // angle; unwind it gradually so the seam does not show.
        glm::vec3 back = nrm[n - 1] - tan[0] * glm::dot(nrm[n - 1], tan[0]);
        if (glm::length(back) > 1e-5f) {
            back = glm::normalize(back);
            const float angle = std::atan2(glm::dot(glm::cross(back, nrm[0]), tan[0]), glm::dot(back, nrm[0]));
            // Point i takes i/n of the angle: with n = 4 and 40 degrees the turns are 10, 20 and
            // 30, and the closing segment makes up the last 10. Point 0 is the reference and stays
            // put.
            for (size_t i = 1; i < n; ++i)
                nrm[i] = Rotate(nrm[i], tan[i], angle * static_cast<float>(i) / static_cast<float>(n));
        }
    }

    const uint32_t ring = static_cast<uint32_t>(sides);
    mesh.vertices.reserve(n * ring + (closed ? 0 : 2 * (ring + 1)));
    for (size_t i = 0; i < n; ++i) {
        // Both inputs are unit and perpendicular, so nrm, b and the tangent form a right-handed
        // frame; the triangle winding below depends on this order.
        const glm::vec3 b = glm::cross(tan[i], nrm[i]);
        for (int k = 0; k < sides; ++k) {
            const float a = 6.28318530718f * static_cast<float>(k) / static_cast<float>(sides);
            const glm::vec3 dir = nrm[i] * std::cos(a) + b * std::sin(a);
            mesh.vertices.push_back(p[i] + dir * rad[i]);
            mesh.normals.push_back(dir);
        }
    }
    const size_t segs = closed ? n : n - 1;
    for (size_t i = 0; i < segs; ++i) {
        const uint32_t r0 = static_cast<uint32_t>(i) * ring, r1 = static_cast<uint32_t>((i + 1) % n) * ring;
        for (uint32_t k = 0; k < ring; ++k) {
            const uint32_t k1 = (k + 1) % ring;
            // Ring corners turn counter-clockwise about the tangent, so this winding faces out.
            mesh.indices.insert(mesh.indices.end(), {r0 + k, r0 + k1, r1 + k, r0 + k1, r1 + k1, r1 + k});
        }
    }
    if (!closed) {
        for (int end = 0; end < 2; ++end) {
            const size_t i = end == 0 ? 0 : n - 1;
            const glm::vec3 out = end == 0 ? -tan[i] : tan[i];
            const uint32_t centre = static_cast<uint32_t>(mesh.vertices.size());
            mesh.vertices.push_back(p[i]);
            mesh.normals.push_back(out);
            for (uint32_t k = 0; k < ring; ++k) {
                // Caps get their own copies of the ring's corners, because a shared vertex could
                // not hold both the side's radial normal and the cap's flat one.
                mesh.vertices.push_back(mesh.vertices[i * ring + k]);
                mesh.normals.push_back(out);
            }
            for (uint32_t k = 0; k < ring; ++k) {
                const uint32_t a = centre + 1 + k, b = centre + 1 + (k + 1) % ring;
                // The first cap faces against the tangent, so its triangles run the other way
                // round.
                if (end == 0)
                    mesh.indices.insert(mesh.indices.end(), {centre, b, a});
                else
                    mesh.indices.insert(mesh.indices.end(), {centre, a, b});
            }
        }
    }
    return mesh;
}

std::vector<glm::vec4> StrandColours(std::span<const glm::vec3> points, size_t vertexCount, int sides, glm::vec4 colour,
                                     float pitch, int strands, float shade) {
    std::vector<glm::vec4> out(vertexCount, colour);
    if (!(pitch > 0) || strands <= 0) return out;
    // Must match the clamp in BuildTube, or the colours land on the wrong corners.
    const int ring = std::clamp(sides, 3, 64);
    // The caps' vertices also count in vertexCount: 10 points with 8 sides give 80 + 18 = 98, and
    // 98 / 8 = 12, so the point count is what keeps the loop off the caps.
    const size_t rings = std::min(points.size(), vertexCount / static_cast<size_t>(ring));
    float along = 0;
    for (size_t i = 0; i < rings; ++i) {
        if (i > 0) along += glm::length(points[i] - points[i - 1]);
        for (int c = 0; c < ring; ++c) {
            const float u =
                static_cast<float>(strands) * (static_cast<float>(c) / static_cast<float>(ring) + along / pitch);
            // Darkest where u is a whole number. The fourth power keeps the groove narrow: a
            // quarter of a strand away it is already down to 0.0625.
            const float groove = std::pow(0.5f + 0.5f * std::cos(6.28318530718f * u), 4.0f);
            const float k = 1.0f - std::clamp(shade, 0.0f, 1.0f) * groove;
            out[i * static_cast<size_t>(ring) + static_cast<size_t>(c)] =
                glm::vec4(colour.r * k, colour.g * k, colour.b * k, colour.a);
        }
    }
    return out;
}

void SmoothPolyline(std::vector<glm::vec3>& p, std::vector<float>& r, int extra) {
    if (extra <= 0 || p.size() < 3) return;
    std::vector<glm::vec3> out;
    std::vector<float> outR;
    const size_t n = p.size();
    out.reserve(n * static_cast<size_t>(extra + 1));
    outR.reserve(out.capacity());
    for (size_t i = 0; i + 1 < n; ++i) {
        // The curve needs a neighbour on either side of the segment; at the two ends the end point
        // stands in for the missing one.
        const glm::vec3 p0 = p[i > 0 ? i - 1 : 0], p1 = p[i], p2 = p[i + 1], p3 = p[i + 2 < n ? i + 2 : n - 1];
        out.push_back(p1);
        outR.push_back(r[i]);
        for (int k = 1; k <= extra; ++k) {
            const float t = static_cast<float>(k) / static_cast<float>(extra + 1), t2 = t * t, t3 = t2 * t;
            out.push_back(0.5f * ((2.0f * p1) + (-p0 + p2) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                                  (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t3));
            // Radii are blended linearly, not along the curve, so they never overshoot the two
            // values they lie between. r needs one entry per point.
            outR.push_back(r[i] + (r[i + 1] - r[i]) * t);
        }
    }
    out.push_back(p.back());
    outR.push_back(r.back());
    p.swap(out);
    r.swap(outR);
}
