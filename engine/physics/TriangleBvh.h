#pragma once
// Bounding-volume hierarchy over a triangle mesh with exact sphere sweeps. It backs
// mesh colliders in sphere casts (the rope's tube in the capture test), where a
// generic convex sweep per triangle is far too slow. Independent of the physics engine.
#include <glm/vec3.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct SphereSweepHit {
    float distance = 0.0f;      // along the normalised direction; 0 when it starts touching
    glm::vec3 point{0.0f};      // contact point on the mesh
    glm::vec3 normal{0.0f};     // unit, from the contact point towards the sphere's centre
    int triangle = -1;          // triangle number in the indices given to Build
    bool startsInside = false;  // the sphere already touched the mesh at the origin
};

class TriangleBvh {
public:
    // Builds over triangles (indices in threes). Zero-area triangles are left out.
    // Returns false, fills error and leaves the tree empty on non-finite vertices, an
    // index out of range or an index count that is not a multiple of three.
    [[nodiscard]] bool Build(std::span<const glm::vec3> vertices, std::span<const uint32_t> indices,
                             std::string* error = nullptr);
    void Clear();
    int TriangleCount() const { return static_cast<int>(tris_.size()); }
    bool Empty() const { return tris_.empty(); }
    glm::vec3 BoundsMin() const;  // zero when empty
    glm::vec3 BoundsMax() const;

    // Earliest contact of a sphere moving from origin along direction (normalised here)
    // for up to maxDistance; both faces of every triangle count. A sphere already
    // touching the mesh hits at distance 0 with the closest point. radius 0 casts a
    // ray. Returns false on no hit or invalid input (non-finite, negative distance or
    // radius); a zero direction only tests the start.
    bool SweepSphere(glm::vec3 origin, glm::vec3 direction, float radius, float maxDistance,
                     SphereSweepHit* hit = nullptr) const;
    bool Raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance, SphereSweepHit* hit = nullptr) const {
        return SweepSphere(origin, direction, 0.0f, maxDistance, hit);
    }
    // True when the sphere touches any triangle.
    bool OverlapSphere(glm::vec3 centre, float radius) const;

private:
    struct Node {
        float lo[3];
        uint32_t first;  // leaf: first triangle; inner: left child (right child follows it)
        float hi[3];
        uint32_t count;  // triangles in a leaf, 0 for an inner node
    };
    struct Tri {
        glm::vec3 a, b, c, n;  // n: unit normal
        glm::vec3 lo, hi;      // bounds
        int source;
    };
    void BuildNode(uint32_t node, uint32_t first, uint32_t count, int depth, std::vector<glm::vec3>& centroids);

    std::vector<Node> nodes_;
    std::vector<Tri> tris_;
};
