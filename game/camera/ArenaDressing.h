#pragma once
// The scenery around a level's arena: a ground that reaches past every screen edge,
// shaded with a packed-earth yard under the fence and mottled ground around it, and a
// ring of props (bushes, rocks, crates, grass) outside the fence. All procedural; the
// props are merged into one mesh, so the whole dressing costs two draw calls.
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

struct Mesh;
class MeshRenderer;
class NpcSpawner;

class ArenaDressing : public Component {
public:
    static constexpr float kGroundSize = 220.0f;  // metres; the camera never sees its edge

    std::shared_ptr<Mesh> ground;           // shared by the ground variants
    std::vector<Ref<MeshRenderer>> groundRenderers;
    int propCount = 28;

    void Awake() override;
    void OnDestroy() override;
    // Shades the ground and lays the props around the spawner's fence.
    void Dress(NpcSpawner* spawner);

    static std::shared_ptr<Mesh> MakeGround();
    // The props for an arena spanning [mn, mx] on the floor; seeded, so a level always
    // looks the same.
    static Mesh MakeProps(Vector2 mn, Vector2 mx, int count, uint32_t seed);
};
