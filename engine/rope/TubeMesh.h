#pragma once
// Tube around a polyline: the rope's rendered mesh and the triangle mesh the capture
// test sweeps against.
#include <glm/vec3.hpp>

#include <cstdint>
#include <span>
#include <vector>

struct TubeMesh {
    std::vector<glm::vec3> vertices;
    std::vector<glm::vec3> normals;  // unit, one per vertex
    std::vector<uint32_t> indices;   // triangles; cross(b - a, c - a) points out of the tube
};

// Extrudes a circle of `sides` corners (clamped to 3..64) along points. closed joins the
// last point back to the first; an open tube gets flat end caps. Non-finite and repeated
// points are skipped; fewer than two distinct points (three when closed) or a radius
// that is not > 0 give an empty mesh. Frames are carried along the path so the tube
// does not twist, and a closed tube spreads any leftover turn evenly around the loop.
TubeMesh BuildTube(std::span<const glm::vec3> points, float radius, int sides, bool closed);

// Same, with one radius per point (radii.size() must equal points.size(), else empty);
// a point whose radius is not > 0 is skipped like a repeated one.
TubeMesh BuildTube(std::span<const glm::vec3> points, std::span<const float> radii, int sides, bool closed);
