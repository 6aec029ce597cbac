/*
 * Edits, checks and builds triangle meshes held as parallel vertex arrays plus a list of indices,
 * three per triangle. Normals, uvs and colours are optional: an empty array means absent, and a
 * filled one must match the positions in count, which Append keeps up by padding and Validate
 * tests. Round shapes describe a profile of rings from top to bottom and hand it to Lathe, which
 * turns it around the y axis; boxes and planes write their corners directly. Tubes come from
 * BuildTube and get their texture coordinates here.
 */
#include "engine/render/Mesh.h"

#include "engine/core/Diagnostics.h"
#include "engine/render/TubeMesh.h"

#include <algorithm>
#include <cmath>

void Mesh::Clear() {
    positions.clear();
    normals.clear();
    uvs.clear();
    colors.clear();
    indices.clear();
}

// Adds up the face normals at the vertices they touch, then normalises. Vertices shared between
// faces come out smooth; a hard edge needs duplicated vertices, as in Box.
void Mesh::RecalculateNormals() {
    normals.assign(positions.size(), Vector3(0));
    // Writing the test as i + 2 < size skips an incomplete last triangle and does not wrap below
    // zero on an empty list.
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a >= positions.size() || b >= positions.size() || c >= positions.size()) continue;
        // Unnormalised cross product: its length is twice the area, so big faces weigh more.
        Vector3 n = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
        normals[a] += n;
        normals[b] += n;
        normals[c] += n;
    }
    for (Vector3& n : normals) {
        float len = glm::length(n);
        // Vertices without a usable face, or whose face normals cancel out, get +y instead of a
        // division by zero.
        n = len > 1e-12f ? n / len : Vector3(0, 1, 0);
    }
}

// Covers the vertices present now, so call it after the geometry is complete; positions added
// later by hand would leave the counts unequal.
void Mesh::SetColor(const Color& c) { colors.assign(positions.size(), c); }

MeshBounds Mesh::CalculateBounds() const {
    MeshBounds b;
    if (positions.empty()) return b;
    // Starting from a real point keeps the origin out of the box: x values 5 and 7 give 5..7, not
    // 0..7.
    b.min = b.max = positions[0];
    for (const Vector3& p : positions) {
        b.min = glm::min(b.min, p);
        b.max = glm::max(b.max, p);
    }
    return b;
}

// Adds a transformed copy of the other mesh behind the existing vertices. The other mesh must not
// be this one, because its arrays are read while these grow.
void Mesh::Append(const Mesh& other, const Matrix4& transform) {
    // Taken before anything is pushed, since it shifts the incoming indices: with 24 vertices
    // here, index 3 of the other mesh becomes 27.
    const uint32_t base = static_cast<uint32_t>(positions.size());
    // An empty mesh counts as having all attributes, because there are no earlier vertices to pad.
    const bool hadNormals = !normals.empty() || positions.empty();
    const bool hadUvs = !uvs.empty() || positions.empty();
    const bool hadColors = !colors.empty() || positions.empty();
    // Attributes that only one side has are filled with neutral values so sizes agree.
    if (!hadNormals && !other.normals.empty()) normals.assign(positions.size(), Vector3(0, 1, 0));
    if (!hadUvs && !other.uvs.empty()) uvs.assign(positions.size(), Vector2(0));
    if (!hadColors && !other.colors.empty()) colors.assign(positions.size(), Color::White());

    // Room once per call, still growing geometrically over many appends.
    auto grow = [](auto& v, size_t n) {
        // Reserving the exact size would reallocate on every append. With capacity 100 and 110
        // needed, this reserves 200, so the next appends fit.
        if (v.capacity() < n) v.reserve(std::max(n, v.capacity() * 2));
    };
    const size_t total = positions.size() + other.positions.size();
    grow(positions, total);
    if (!normals.empty() || !other.normals.empty()) grow(normals, total);
    if (!uvs.empty() || !other.uvs.empty()) grow(uvs, total);
    if (!colors.empty() || !other.colors.empty()) grow(colors, total);
    grow(indices, indices.size() + other.indices.size());
    // The inverse transpose keeps normals perpendicular to surfaces under uneven scale: stretching
    // x by 2 halves the normal's x. The transform must be invertible, so no axis may be scaled to
    // zero.
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(transform)));
    for (const Vector3& p : other.positions) positions.push_back(Vector3(transform * Vector4(p, 1.0f)));
    const size_t n = other.positions.size();
    if (!normals.empty() || !other.normals.empty()) {
        for (size_t i = 0; i < n; ++i) {
            // Covers a mesh without normals joining one that has them. The result is normalised
            // again because scale in the transform changes its length.
            Vector3 nr = i < other.normals.size() ? normalMatrix * other.normals[i] : Vector3(0, 1, 0);
            float len = glm::length(nr);
            normals.push_back(len > 1e-12f ? nr / len : Vector3(0, 1, 0));
        }
    }
    if (!uvs.empty() || !other.uvs.empty())
        for (size_t i = 0; i < n; ++i) uvs.push_back(i < other.uvs.size() ? other.uvs[i] : Vector2(0));
    if (!colors.empty() || !other.colors.empty())
        for (size_t i = 0; i < n; ++i) colors.push_back(i < other.colors.size() ? other.colors[i] : Color::White());
    for (uint32_t idx : other.indices) indices.push_back(base + idx);
}

// Stops at the first problem and writes its reason if error is not null; on success the string is
// left untouched. An empty mesh passes.
bool Mesh::Validate(std::string* error) const {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // The count checks come first, then each index is compared with this count, so a mesh that
    // passes can be indexed in all its filled arrays.
    const size_t n = positions.size();
    if (!normals.empty() && normals.size() != n) return fail("normal count differs from position count");
    if (!uvs.empty() && uvs.size() != n) return fail("uv count differs from position count");
    if (!colors.empty() && colors.size() != n) return fail("colour count differs from position count");
    if (indices.size() % 3 != 0) return fail("index count is not a multiple of 3");
    for (size_t i = 0; i < indices.size(); ++i)
        if (indices[i] >= n)
            return fail("index " + std::to_string(indices[i]) + " at " + std::to_string(i) +
                        " is out of range (" + std::to_string(n) + " vertices)");
    for (const Vector3& p : positions)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return fail("non-finite position");
    return true;
}

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

// One ring of a surface of revolution: radius r at height y, the profile normal
// (nr outward, ny up) and the texture v. `joinNext` false leaves a seam (hard edge).
struct ProfilePoint {
    // The normal need not have unit length, since Lathe normalises it. Two points at the same r
    // and y with different normals, the first with joinNext false, make a hard edge.
    float r, y, nr, ny, v;
    bool joinNext = true;
};

// Appends one ring of segments + 1 vertices per profile point, then the triangles between
// neighbouring rings. Callers must pass at least 3 segments; zero would divide by zero. Colours
// are not written.
void Lathe(const std::vector<ProfilePoint>& profile, int segments, Mesh& m) {
    const uint32_t ringSize = static_cast<uint32_t>(segments + 1);  // seam vertex repeated for uvs
    const uint32_t base = static_cast<uint32_t>(m.positions.size());
    for (const ProfilePoint& p : profile) {
        for (int s = 0; s <= segments; ++s) {
            float u = static_cast<float>(s) / static_cast<float>(segments);
            float a = u * kTwoPi;
            // Yaw convention: angle 0 faces +z and turns towards +x.
            float sx = std::sin(a), cz = std::cos(a);
            // A quarter turn (u = 0.25) gives sin 1 and cos 0, so the point lies at (r, y, 0) on
            // the +x side.
            m.positions.emplace_back(p.r * sx, p.y, p.r * cz);
            m.normals.push_back(Vec3::Normalized(Vector3(p.nr * sx, p.ny, p.nr * cz)));
            m.uvs.emplace_back(u, p.v);
        }
    }
    // Profiles run top to bottom, so (top s, bottom s, top s+1) faces outward.
    for (size_t j = 0; j + 1 < profile.size(); ++j) {
        if (!profile[j].joinNext) continue;
        // At a pole the whole ring sits in one point, so one triangle of each quad has no area and
        // is left out. A sphere with 4 rings and 8 segments gets 8 + 16 + 16 + 8 = 48 triangles.
        const bool topPole = profile[j].r <= 0.0f;
        const bool bottomPole = profile[j + 1].r <= 0.0f;
        if (topPole && bottomPole) continue;
        for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s) {
            // With 8 segments a ring holds 9 vertices, so for j = 1, s = 2 the top corner is base
            // + 11 and the one below it base + 20.
            uint32_t t0 = base + static_cast<uint32_t>(j) * ringSize + s, t1 = t0 + 1;
            uint32_t b0 = t0 + ringSize, b1 = b0 + 1;
            if (!topPole) m.indices.insert(m.indices.end(), {t0, b0, t1});
            if (!bottomPole) m.indices.insert(m.indices.end(), {t1, b0, b1});
        }
    }
}

// Hemisphere rings from the pole down to the equator (top) or from the equator down
// to the pole (bottom), centred at height cy; v is mapped from vTop to vBottom.
void AddCapRings(std::vector<ProfilePoint>& prof, float radius, float cy, int rings, bool top,
                 float vTop, float vBottom) {
    // Both ends are included, so this adds rings + 1 points, equator and pole among them.
    for (int i = 0; i <= rings; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(rings);
        // polar angle from +y: top cap 0..90 degrees, bottom cap 90..180
        float theta = (top ? t : 1.0f + t) * (kTwoPi / 4.0f);
        float nr = std::sin(theta), ny = std::cos(theta);
        // The sine of a rounded pi is not exactly 0. Forcing it puts the pole on the axis, where
        // Lathe's radius test recognises it.
        if (i == (top ? 0 : rings)) nr = 0.0f;  // exact pole
        prof.push_back({radius * nr, cy + radius * ny, nr, ny, vTop + (vBottom - vTop) * t});
    }
}

}  // namespace

namespace MeshGen {

// Builds 24 vertices and 36 indices. The faces share no corners, so each keeps its own flat normal
// and a full 0..1 uv square.
Mesh Box(const Vector3& size) {
    Mesh m;
    const Vector3 h = glm::abs(size) * 0.5f;
    // Each face: outward normal n and two in-plane axes (u, v) chosen so that
    // cross(u, v) == n; corners (-u-v, +u-v, +u+v, -u+v) then wind outward.
    struct Face { Vector3 n, u, v; };
    const Face faces[6] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    for (const Face& f : faces) {
        const uint32_t base = static_cast<uint32_t>(m.positions.size());
        // These products are per component. For size (2, 4, 6), h is (1, 2, 3); the +x face has
        // centre (1, 0, 0) and half axes (0, 2, 0) and (0, 0, 3), so its first corner is (1, -2,
        // -3).
        const Vector3 c = f.n * h, u = f.u * h, v = f.v * h;
        const Vector3 corners[4] = {c - u - v, c + u - v, c + u + v, c - u + v};
        const Vector2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; ++i) {
            m.positions.push_back(corners[i]);
            m.normals.push_back(f.n);
            m.uvs.push_back(uv[i]);
        }
        m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    return m;
}

// Rings counts the bands between the poles, so the profile has one point more: 8 segments and 4
// rings give 5 * 9 = 45 vertices. Texture v runs from 0 at the top to 1 at the bottom.
Mesh Sphere(float radius, int segments, int rings) {
    segments = std::max(segments, 3);
    rings = std::max(rings, 2);
    radius = std::fabs(radius);
    std::vector<ProfilePoint> prof;
    for (int i = 0; i <= rings; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(rings);
        float theta = t * (kTwoPi / 2.0f);
        float nr = (i == 0 || i == rings) ? 0.0f : std::sin(theta), ny = std::cos(theta);
        prof.push_back({radius * nr, radius * ny, nr, ny, t});
    }
    Mesh m;
    Lathe(prof, segments, m);
    return m;
}

// Height is the full length including both caps, and is raised to the diameter when smaller, which
// turns the capsule into a sphere.
Mesh Capsule(float radius, float height, int segments, int capRings) {
    segments = std::max(segments, 3);
    capRings = std::max(capRings, 1);
    radius = std::fabs(radius);
    height = std::max(std::fabs(height), 2.0f * radius);
    const float half = height * 0.5f - radius;  // half length of the straight part
    // Height can be 0 only with a zero radius; dividing by 1 then keeps v finite.
    const float total = height > 0 ? height : 1.0f;
    std::vector<ProfilePoint> prof;
    // Shares v out by height: radius 0.5 and height 2 put the equators at 0.25 and 0.75, leaving
    // the middle half of the texture to the straight side.
    const float vEquatorTop = radius / total, vEquatorBottom = 1.0f - radius / total;
    AddCapRings(prof, radius, half, capRings, true, 0.0f, vEquatorTop);
    // The equator rings of both caps are joined by the straight side.
    AddCapRings(prof, radius, -half, capRings, false, vEquatorBottom, 1.0f);
    // With no straight part both equators coincide; one ring is enough.
    if (half <= 0.0f) prof.erase(prof.begin() + capRings + 1);
    Mesh m;
    Lathe(prof, segments, m);
    return m;
}

// The rim rings are doubled when caps are on: one copy has the cap's vertical normal, the other
// the side's outward one, so the edge shades sharp.
Mesh Cylinder(float radius, float height, int segments, bool caps) {
    segments = std::max(segments, 3);
    radius = std::fabs(radius);
    const float h = std::fabs(height) * 0.5f;
    std::vector<ProfilePoint> prof;
    if (caps) {
        prof.push_back({0, h, 0, 1, 0});
        prof.push_back({radius, h, 0, 1, 0, false});
    }
    prof.push_back({radius, h, 1, 0, 0});
    // Ends the side so it is not joined to the bottom cap's ring. Without caps this is the last
    // point and the flag is not read.
    prof.push_back({radius, -h, 1, 0, 1, false});
    if (caps) {
        prof.push_back({radius, -h, 0, -1, 1});
        prof.push_back({0, -h, 0, -1, 1});
    }
    Mesh m;
    Lathe(prof, segments, m);
    return m;
}

Mesh Cone(float radius, float height, int segments, bool cap) {
    segments = std::max(segments, 3);
    radius = std::fabs(radius);
    height = std::fabs(height);
    const float h = height * 0.5f;
    // Side normal in the (r, y) profile is perpendicular to the slant (radius, -height).
    Vector2 sn(height, radius);
    // Radius 3 and height 4 give (4, 3) / 5 = (0.8, 0.6), perpendicular to the slant (3, -4) since
    // 2.4 - 2.4 = 0. The fallback covers a cone with no size.
    float len = glm::length(sn);
    sn = len > 0 ? sn / len : Vector2(0, 1);
    std::vector<ProfilePoint> prof;
    // The apex is a full ring of coinciding vertices, not a single one, so the side normal can
    // turn with the angle right up to the tip.
    prof.push_back({0, h, sn.x, sn.y, 0});
    prof.push_back({radius, -h, sn.x, sn.y, 1, false});
    if (cap) {
        prof.push_back({radius, -h, 0, -1, 1});
        prof.push_back({0, -h, 0, -1, 1});
    }
    Mesh m;
    Lathe(prof, segments, m);
    return m;
}

// A flat grid in the xz plane, centred on the origin and facing +y. Neighbouring cells share
// vertices: 2 by 1 cells need 3 * 2 = 6 vertices and 12 indices.
Mesh Plane(float width, float depth, int subdivX, int subdivZ) {
    subdivX = std::max(subdivX, 1);
    subdivZ = std::max(subdivZ, 1);
    Mesh m;
    const uint32_t row = static_cast<uint32_t>(subdivX + 1);
    for (int z = 0; z <= subdivZ; ++z) {
        for (int x = 0; x <= subdivX; ++x) {
            float u = static_cast<float>(x) / static_cast<float>(subdivX);
            float v = static_cast<float>(z) / static_cast<float>(subdivZ);
            m.positions.emplace_back((u - 0.5f) * width, 0.0f, (v - 0.5f) * depth);
            m.normals.emplace_back(0, 1, 0);
            m.uvs.emplace_back(u, v);
        }
    }
    for (uint32_t z = 0; z < static_cast<uint32_t>(subdivZ); ++z) {
        for (uint32_t x = 0; x < static_cast<uint32_t>(subdivX); ++x) {
            // With 2 cells across, a row is 3 vertices, so cell x = 1, z = 0 uses corners 1, 2, 4
            // and 5.
            uint32_t a = z * row + x, b = a + 1, c = a + row, d = c + 1;
            // cross(+z, +x) = +y: (a, c, b) faces up.
            m.indices.insert(m.indices.end(), {a, c, b, b, c, d});
        }
    }
    return m;
}

Mesh Tube(std::span<const Vector3> points, const TubeDesc& desc) {
    Mesh m;
    Tube(points, desc, m);
    return m;
}

// Replaces whatever the mesh held, so on unusable input it comes back empty. Its colours stay
// empty too.
void Tube(std::span<const Vector3> points, const TubeDesc& desc, Mesh& m) {
    m.Clear();
    // The negated comparison also rejects NaN, which radius <= 0 would let through.
    if (!(desc.radius > 0.0f) || !std::isfinite(desc.radius)) return;
    const int sides = std::clamp(desc.sides, 3, 64);
    TubeMesh t = BuildTube(points, desc.radius, sides, desc.closed);
    if (t.vertices.empty()) return;
    // BuildTube lays out one ring of `sides` vertices per kept path point, then for an
    // open tube two caps (a centre and a copy of the end ring each).
    const size_t ring = static_cast<size_t>(sides);
    const size_t capVertices = desc.closed ? 0 : 2 * (ring + 1);
    // An open tube with 5 kept points and 8 sides has 40 + 18 = 58 vertices; taking off the 18 cap
    // vertices leaves 40, or 5 rings. The min stops the unsigned subtraction from wrapping.
    const size_t ringVertices = t.vertices.size() - std::min(capVertices, t.vertices.size());
    const size_t rings = ringVertices / ring;
    // The uv code below addresses vertices by ring number, so a count that does not divide into
    // rings falls back to the plain geometry.
    if (rings < 2 || ringVertices % ring != 0) {
        CoreWarn("MeshGen::Tube: unexpected tube layout; texture coordinates left at zero");
        m.positions = t.vertices;
        m.normals = t.normals;
        m.uvs.assign(m.positions.size(), Vector2(0));
        m.indices = t.indices;
        return;
    }
    const bool keepCaps = !desc.closed && desc.capEnds;
    const size_t keepVertices = keepCaps ? t.vertices.size() : ringVertices;
    // Six indices per quad. A closed tube also joins its last ring to the first: 5 rings of 8
    // sides give 240 indices, against 192 when open. Cutting the list here to drop the caps relies
    // on side indices coming before cap indices.
    const size_t sideIndices = (desc.closed ? rings : rings - 1) * ring * 6;
    m.positions.assign(t.vertices.begin(), t.vertices.begin() + static_cast<std::ptrdiff_t>(keepVertices));
    m.normals.assign(t.normals.begin(), t.normals.begin() + static_cast<std::ptrdiff_t>(keepVertices));
    m.indices.assign(t.indices.begin(),
                     keepCaps ? t.indices.end() : t.indices.begin() + static_cast<std::ptrdiff_t>(sideIndices));
    // u around the tube, v the distance along it (from ring centre to ring centre).
    m.uvs.resize(keepVertices);
    float v = 0.0f;
    Vector3 prevCentre(0);
    for (size_t r = 0; r < rings; ++r) {
        Vector3 centre(0);
        // The mean of a ring's vertices gives its centre, so distances are measured along the
        // middle of the tube and not along one edge.
        for (size_t k = 0; k < ring; ++k) centre += m.positions[r * ring + k];
        centre /= static_cast<float>(ring);
        if (r > 0) v += glm::distance(prevCentre, centre);
        prevCentre = centre;
        for (size_t k = 0; k < ring; ++k)
            m.uvs[r * ring + k] = Vector2(static_cast<float>(k) / static_cast<float>(ring), v);
    }
    if (keepCaps) {
        for (size_t end = 0; end < 2; ++end) {
            // Each cap is its centre followed by a ring copy. With 5 rings of 8 sides the caps
            // start at vertices 40 and 49 and copy uvs from the rings at 0 and 32.
            const size_t first = ringVertices + end * (ring + 1);
            const size_t ringStart = end == 0 ? 0 : (rings - 1) * ring;
            // After the loop above v holds the full length, which is the value at the far end.
            m.uvs[first] = Vector2(0.5f, end == 0 ? 0.0f : v);
            for (size_t k = 0; k < ring; ++k) m.uvs[first + 1 + k] = m.uvs[ringStart + k];
        }
    }
}

}  // namespace MeshGen
