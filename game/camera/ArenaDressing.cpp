/*
 * Surrounds a level's arena with shaded ground and a ring of props each time the NPCs are spawned.
 * The event handler measures the floor rectangle covered by the level's scenery, writes vertex
 * colours into the shared ground mesh by distance from that rectangle, and builds the props
 * outside it as one merged mesh. The last rectangle, colours and props are kept in a static, so
 * dressing an equal rectangle again reuses them instead of computing them. Randomness comes from a
 * local generator and a coordinate hash, both fixed by their inputs.
 */
#include "game/camera/ArenaDressing.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "game/camera/ArenaFraming.h"
#include "engine/core/GameObject.h"
#include "game/core/Game_Events.h"
#include "game/npc/Npc.h"
#include "game/npc/NpcSpawner.h"
#include "engine/render/Mesh.h"
#include "engine/scene/Renderers.h"

namespace {
// Small deterministic noise: props and ground shading must not use the game's random
// generator, or dressing a level would change what the level does.
struct Lcg {
    uint32_t s;
    float Next() {
        s = s * 1664525u + 1013904223u;
        // The low bits of such a generator repeat soonest, so the bottom 8 are dropped. The 24
        // left fit a float exactly, which keeps the result below 1.
        return static_cast<float>(s >> 8) / 16777216.0f;
    }
    float Range(float a, float b) { return a + (b - a) * Next(); }
};

float Hash(int x, int y) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xffffu) / 65535.0f;
}

float ValueNoise(float x, float y) {
    // Floor, not a plain cast: at x = -0.25 the cell is -1 and fx is 0.75, where truncation would
    // give cell 0 and a negative fraction.
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    const float fx = x - ix, fy = y - iy;
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = Hash(ix, iy), b = Hash(ix + 1, iy), c = Hash(ix, iy + 1), d = Hash(ix + 1, iy + 1);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Takes the shape by value, so painting it leaves the caller's template untouched for the next
// prop. The matrix scales first, then turns, then moves, so the scale follows the shape's own
// axes.
void AddShape(Mesh& out, Mesh shape, const Vector3& pos, const Vector3& scale, float yaw, Color c) {
    shape.SetColor(c);
    Matrix4 m = glm::translate(Matrix4(1.0f), pos) * glm::mat4_cast(Quat::Euler(0, yaw, 0)) *
                glm::scale(Matrix4(1.0f), scale);
    out.Append(shape, m);
}
}  // namespace

void ArenaDressing::Awake() { Game_Events::OnNpcsSpawned.Subscribe(this, &ArenaDressing::Dress); }
void ArenaDressing::OnDestroy() { Game_Events::OnNpcsSpawned.Unsubscribe(this, &ArenaDressing::Dress); }

std::shared_ptr<Mesh> ArenaDressing::MakeGround() {
    // Every level start builds a scene: the plane is made once and shared (one scene
    // lives at a time; each level shades it anew).
    static const std::shared_ptr<Mesh> plane = [] {
        auto m = std::make_shared<Mesh>(MeshGen::Plane(kGroundSize, kGroundSize, 56, 56));
        m->SetColor(Color(0.9f, 0.9f, 0.9f, 1));
        return m;
    }();
    return plane;
}

Mesh ArenaDressing::MakeProps(Vector2 mn, Vector2 mx, int count, uint32_t seed) {
    Mesh out;
    Lcg rng{seed * 2654435761u + 12345u};
    const Mesh ball = MeshGen::Sphere(0.5f, 10, 7);
    const Mesh rock = MeshGen::Sphere(0.5f, 7, 5);
    const Mesh crate = MeshGen::Box();
    const Mesh tuft = MeshGen::Cone(0.5f, 1.0f, 6, false);
    const Vector2 c = (mn + mx) * 0.5f, half = (mx - mn) * 0.5f;
    int placed = 0;
    // At most 20 tries per prop, 560 for the default propCount of 28, so the loop ends even if few
    // points qualify; the mesh may then hold fewer props than asked.
    for (int tries = 0; placed < count && tries < count * 20; ++tries) {
        // A point in the band from 1 m to 7 m outside the fence.
        const Vector2 p(rng.Range(c.x - half.x - 7, c.x + half.x + 7), rng.Range(c.y - half.y - 5, c.y + half.y + 7));
        const float dx = std::max(std::fabs(p.x - c.x) - half.x, 0.0f), dz = std::max(std::fabs(p.y - c.y) - half.y, 0.0f);
        // dx and dz are zero inside the rectangle's span on their axis, so a point is dropped
        // unless it is at least 1 m out on one axis. With half.x = 5 around 0, p.x = 5.4 gives dx
        // = 0.4 and needs dz to reach 1.
        if (std::max(dx, dz) < 1.0f) continue;
        ++placed;
        const float yaw = rng.Range(0, 360);
        // The cut-offs give 40% bushes, 25% rocks, 15% crates and 20% grass. Every draw moves the
        // same sequence on, so adding or removing one changes the props after it.
        const float kind = rng.Next();
        if (kind < 0.4f) {  // a bush: three green balls
            const Color g(0.28f + rng.Range(0, 0.08f), 0.55f + rng.Range(0, 0.12f), 0.24f, 1);
            const float s = rng.Range(0.8f, 1.4f);
            AddShape(out, ball, {p.x, 0.35f * s, p.y}, Vector3(1.1f * s, 0.9f * s, 1.1f * s), yaw, g);
            AddShape(out, ball, {p.x + 0.45f * s, 0.25f * s, p.y + 0.2f * s}, Vector3(0.75f * s), yaw,
                     Color(g.r * 0.9f, g.g * 0.92f, g.b, 1));
            AddShape(out, ball, {p.x - 0.4f * s, 0.22f * s, p.y - 0.25f * s}, Vector3(0.65f * s), yaw,
                     Color(g.r * 1.1f, g.g * 1.05f, g.b, 1));
        } else if (kind < 0.65f) {  // a rock
            const float s = rng.Range(0.5f, 1.1f), grey = rng.Range(0.55f, 0.7f);
            AddShape(out, rock, {p.x, 0.15f * s, p.y}, Vector3(1.2f * s, 0.6f * s, 0.9f * s), yaw,
                     Color(grey, grey * 0.98f, grey * 0.95f, 1));
        } else if (kind < 0.8f) {  // a crate, sometimes two stacked
            const float s = rng.Range(0.6f, 0.85f);
            const Color wood(0.66f, 0.47f, 0.28f, 1);
            AddShape(out, crate, {p.x, 0.5f * s, p.y}, Vector3(s), yaw, wood);
            if (rng.Next() < 0.4f)
                AddShape(out, crate, {p.x, 1.5f * s, p.y}, Vector3(s * 0.9f), yaw + 20, Color(0.72f, 0.52f, 0.31f, 1));
        } else {  // grass tufts
            for (int i = 0; i < 3; ++i)
                AddShape(out, tuft, {p.x + rng.Range(-0.3f, 0.3f), 0.2f, p.y + rng.Range(-0.3f, 0.3f)},
                         Vector3(0.25f, rng.Range(0.35f, 0.6f), 0.25f), yaw, Color(0.36f, 0.62f, 0.27f, 1));
        }
    }
    return out;
}

void ArenaDressing::Dress(NpcSpawner* spawner) {
    if (!spawner) return;
    // The arena is what the level's own scenery covers on the floor (fence, walls).
    Vector2 mn(1e9f), mx(-1e9f);
    // Scenery meshes are shared and live as long as the program: their bounds are kept.
    static std::map<std::pair<const Mesh*, size_t>, MeshBounds> bounds;
    for (MeshRenderer* mr : ArenaFraming::ArenaRenderers(spawner->transform())) {
        // The vertex count is part of the key so that a mesh whose count has changed gets its
        // bounds computed anew.
        const auto key = std::make_pair(mr->mesh.get(), mr->mesh->VertexCount());
        auto it = bounds.find(key);
        if (it == bounds.end()) it = bounds.emplace(key, mr->mesh->CalculateBounds()).first;
        const MeshBounds& b = it->second;
        // Bits 0 and 1 of i pick the four floor corners; transforming each one keeps the full
        // extent of a rotated piece.
        for (int i = 0; i < 4; ++i) {
            Vector3 w = mr->transform()->TransformPoint({(i & 1) ? b.max.x : b.min.x, 0, (i & 2) ? b.max.z : b.min.z});
            mn = glm::min(mn, Vector2(w.x, w.z));
            mx = glm::max(mx, Vector2(w.x, w.z));
        }
    }
    // With no renderers the rectangle is still inverted (1e9 to -1e9) and fails the first test;
    // the negated form also catches NaN.
    if (!(mn.x < mx.x) || !(mn.y < mx.y) || mx.x - mn.x > 60 || mx.y - mn.y > 60) {
        mn = {-5, -4};  // nothing (or something absurd) to go by: a typical arena
        mx = {5, 9};
    }
    // A retry dresses the same arena again: the shading and props are kept from the last time.
    struct Dressed {
        Vector2 mn{0}, mx{0};
        std::vector<Color> colors;
        std::shared_ptr<Mesh> props;
    };
    static Dressed last;
    const bool same = last.props && glm::all(glm::equal(last.mn, mn)) && glm::all(glm::equal(last.mx, mx));
    if (ground && same && last.colors.size() == ground->colors.size()) {
        ground->colors = last.colors;
        for (const Ref<MeshRenderer>& r : groundRenderers)
            if (r) r->MarkMeshChanged();
    } else if (ground) {
        // A packed-earth yard under the fence, mottled ground around it.
        const Vector2 c = (mn + mx) * 0.5f, half = (mx - mn) * 0.5f + Vector2(0.6f);
        for (size_t i = 0; i < ground->positions.size(); ++i) {
            const Vector3& p = ground->positions[i];
            const float dx = std::max(std::fabs(p.x - c.x) - half.x, 0.0f), dz = std::max(std::fabs(p.z - c.y) - half.y, 0.0f);
            // 0 in the yard, which runs 0.6 m past the arena, rising to 1 at 1.5 m beyond that.
            // Halfway, at 0.75 m with n = 0.5, yard is 0.975, field 0.82 and v 0.8975.
            const float out = std::clamp(std::sqrt(dx * dx + dz * dz) / 1.5f, 0.0f, 1.0f);
            const float n = ValueNoise(p.x * 0.35f, p.z * 0.35f) * 0.6f + ValueNoise(p.x * 1.3f, p.z * 1.3f) * 0.4f;
            const float yard = 1.0f - 0.05f * n;
            const float field = 0.74f + 0.16f * n;
            const float v = yard + (field - yard) * out;
            ground->colors[i] = Color(v, std::min(1.0f, v * (1.0f + 0.06f * out)), v * (1.0f - 0.04f * out), 1);
        }
        for (const Ref<MeshRenderer>& r : groundRenderers)
            if (r) r->MarkMeshChanged();
    }
    if (!same) {
        // Derived from the bounds, so an equal arena gets an equal seed; the fallback arena gives
        // -35 + 117 + 15 = 97.
        const uint32_t seed = static_cast<uint32_t>(std::lround(mn.x * 7 + mx.y * 13 + mx.x * 3));
        last.props = std::make_shared<Mesh>(MakeProps(mn, mx, propCount, seed));
        last.mn = mn;
        last.mx = mx;
        if (ground) last.colors = ground->colors;
    }
    // Only the mesh is reused between calls; the object that shows it is created by each call, as
    // a child of this one.
    GameObject* props = GameObject::Create("Arena Props", transform());
    auto* mr = props->AddComponent<MeshRenderer>();
    mr->SetMesh(last.props);
    mr->material.SetMainColor(Color::White());
}
