/*
 * Keeps a quad mesh and the neighbouring MeshRenderer in step with the sprite, size and colour.
 * Everything goes through Apply, which rebuilds the geometry only when needed but refreshes
 * texture and colour on each call.
 */
#include "game/widgets/SpriteRenderer.h"

#include "engine/core/GameObject.h"
#include "engine/render/Mesh.h"
#include "engine/scene/Renderers.h"

namespace Korvane {

void SpriteRenderer::Awake() {
    quad_ = std::make_shared<Mesh>();
    Apply();
}

void SpriteRenderer::SetSprite(SpriteRef sprite) {
    sprite_ = std::move(sprite);
    Apply();
}

// size and color are plain fields without setters, so this pass is what makes a write to them
// show.
void SpriteRenderer::LateUpdate() { Apply(); }

void SpriteRenderer::Apply() {
    // Before Awake there is no quad: SetSprite then just stores the sprite, and Awake applies it.
    if (!quad_ || !gameObject()) return;
    auto* mr = GetComponent<MeshRenderer>();
    if (!mr) {
        mr = gameObject()->AddComponent<MeshRenderer>();
        mr->material = Material(ShaderKind::UnlitColor);
        mr->material.doubleSided = true;
        mr->material.outline = false;
    }
    UvRect uv = sprite_ ? sprite_->uv : UvRect{};
    if (!built_ || builtSize_ != size || !(builtUv_ == uv)) {
        // Image rows run top to bottom, so the quad's top edge takes v0.
        float hx = size.x * 0.5f, hy = size.y * 0.5f;
        quad_->Clear();
        // A size of {2, 1} gives corners from (-1, -0.5) to (1, 0.5), centred on the object.
        quad_->positions = {{-hx, -hy, 0}, {-hx, hy, 0}, {hx, hy, 0}, {hx, -hy, 0}};
        quad_->normals.assign(4, Vector3(0, 0, -1));
        quad_->uvs = {{uv.u0, uv.v1}, {uv.u0, uv.v0}, {uv.u1, uv.v0}, {uv.u1, uv.v1}};
        quad_->indices = {0, 1, 2, 0, 2, 3};
        mr->SetMesh(quad_);
        builtSize_ = size;
        builtUv_ = uv;
        built_ = true;
    }
    mr->material.mainTexture = sprite_ ? sprite_->Texture() : TextureHandle{};
    mr->material.SetMainColor(color);
}

}  // namespace Korvane
