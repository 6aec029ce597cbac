#pragma once
// CPU-side triangle meshes and the procedural shapes the game is built from.
//
// Winding: seen from outside, a triangle (a, b, c) has cross(b - a, c - a) pointing
// out of the surface. In the left-handed world with a look-at-LH view that is
// clockwise on screen, which the GL back-end treats as front-facing.
#include "engine/core/Math.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct MeshBounds {
    Vector3 min{0, 0, 0};
    Vector3 max{0, 0, 0};
    Vector3 Center() const { return (min + max) * 0.5f; }
    Vector3 Extents() const { return (max - min) * 0.5f; }
};

struct Mesh {
    std::vector<Vector3> positions;
    std::vector<Vector3> normals;   // empty or one per position
    std::vector<Vector2> uvs;       // empty or one per position
    std::vector<Color> colors;      // empty (white) or one per position
    std::vector<uint32_t> indices;  // triangle list

    size_t VertexCount() const { return positions.size(); }
    size_t TriangleCount() const { return indices.size() / 3; }
    // Empties every array but keeps their memory, for meshes rebuilt each frame.
    void Clear();
    // Smooth normals from the triangles (area weighted).
    void RecalculateNormals();
    // Sets every vertex colour.
    void SetColor(const Color& c);
    MeshBounds CalculateBounds() const;
    // Appends `other` transformed by `transform` (normals by its inverse transpose).
    void Append(const Mesh& other, const Matrix4& transform = Matrix4(1.0f));
    // False with a reason when attribute sizes disagree, an index is out of range,
    // the index count is not a multiple of 3 or a position is not finite.
    bool Validate(std::string* error = nullptr) const;
};

// Generators. All shapes are centred on the origin unless said otherwise; counts are
// clamped to sane minimums (3 segments, 1 subdivision) so bad tuning never yields
// an invalid mesh.
namespace MeshGen {
// Axis-aligned box with hard edges; size is the full extent.
Mesh Box(const Vector3& size = Vector3(1, 1, 1));
Mesh Sphere(float radius = 0.5f, int segments = 24, int rings = 16);
// Capsule along y; height is the full height including both caps (as with a
// capsule collider), at least 2 * radius.
Mesh Capsule(float radius = 0.5f, float height = 2.0f, int segments = 24, int capRings = 8);
// Cylinder along y, centred; caps optional.
Mesh Cylinder(float radius = 0.5f, float height = 1.0f, int segments = 24, bool caps = true);
// Cone along y: base disc at y = -height / 2, apex at y = +height / 2.
Mesh Cone(float radius = 0.5f, float height = 1.0f, int segments = 24, bool cap = true);
// Plane on xz facing +y, subdivided into subdivX * subdivZ cells; uv 0..1.
Mesh Plane(float width = 1.0f, float depth = 1.0f, int subdivX = 1, int subdivZ = 1);

struct TubeDesc {
    float radius = 0.05f;
    int sides = 8;         // clamped to 3..64
    bool closed = false;   // joins the last point back to the first (no caps)
    bool capEnds = true;   // flat discs on an open tube's ends
};
// Tube along a polyline, built by the rope module's BuildTube so the drawn rope and
// any other tube share one shape: twist-free rings of `sides` vertices, u around the
// tube (it wraps without a seam vertex), v along it in metres. Non-finite and repeated
// points are skipped; fewer than 2 distinct points (3 for a loop) or radius <= 0 give
// an empty mesh.
Mesh Tube(std::span<const Vector3> points, const TubeDesc& desc = {});
// Same, into `out`, reusing its memory (for a tube rebuilt every frame).
void Tube(std::span<const Vector3> points, const TubeDesc& desc, Mesh& out);
}  // namespace MeshGen
