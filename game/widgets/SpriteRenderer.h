#pragma once
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/Graphic.h"

struct Mesh;

namespace Korvane {

// A flat sprite in the world: a camera-independent quad on the object's xy plane,
// `size` metres across, drawn through a MeshRenderer on the same object (added when
// missing). Setting the sprite swaps the texture and the quad's texture coordinates.
class SpriteRenderer : public Component {
public:
    Vector2 size{1, 1};
    Color color = Color::White();

    const SpriteRef& sprite() const { return sprite_; }
    void SetSprite(SpriteRef sprite);

    void Awake() override;
    void LateUpdate() override;

private:
    void Apply();
    SpriteRef sprite_;
    std::shared_ptr<Mesh> quad_;
    Vector2 builtSize_{0, 0};
    UvRect builtUv_{};
    bool built_ = false;
};

}  // namespace Korvane
