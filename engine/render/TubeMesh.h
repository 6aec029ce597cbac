#pragma once
// Tube around a polyline: the rope's rendered mesh and the triangle mesh the capture
// test sweeps against.
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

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

// Colours for a tube built by BuildTube over `points` (after its own skipping, so pass
// points without repeats): strands winding round the cord, `strands` of them, one turn
// every `pitch` metres, the grooves between them darkened by `shade` (0..1). One colour
// per vertex of the tube; the end caps get the plain colour.
std::vector<glm::vec4> StrandColours(std::span<const glm::vec3> points, size_t vertexCount, int sides, glm::vec4 colour,
                                     float pitch, int strands, float shade);

// Replaces the polyline by a Catmull-Rom curve through its points with `extra` points
// inserted in every segment (radii interpolated alike): particles a few centimetres to
// half a metre apart, drawn as a cord without corners. extra <= 0 leaves it as it is.
void SmoothPolyline(std::vector<glm::vec3>& points, std::vector<float>& radii, int extra);
