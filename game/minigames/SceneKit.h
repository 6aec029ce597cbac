#pragma once
// Building blocks shared by the mini-game scenes (canvas units of the 1080x1920
// portrait reference; world sizes in metres).
#include <memory>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/physics/Physics.h"
#include "engine/render/Mesh.h"
#include "engine/scene/Renderers.h"
#include "engine/ui/Ui.h"
#include "game/widgets/UiKit.h"

namespace Korvane::Pelmora::SceneKit {

// The game's one set of interface blocks; mini-game labels may wrap onto more lines.
using UiKit::Box;
using UiKit::Fill;
using UiKit::Paint;

inline TextLabel* Write(RectTransform* rt, const std::string& text, float size, Color c) {
    TextLabel* t = UiKit::Write(rt, text, size, c);
    t->enableWordWrapping = true;
    return t;
}

// A mesh object; static collider of the same box when `collider` is set.
inline GameObject* Solid(const std::string& name, Transform* parent, const Vector3& pos, const Vector3& size,
                         Color colour, bool collider = true) {
    GameObject* go = GameObject::Create(name, parent);
    go->transform()->SetPosition(pos);
    auto* mr = go->AddComponent<MeshRenderer>();
    mr->SetMesh(std::make_shared<Mesh>(MeshGen::Box(size)));
    mr->material.SetMainColor(colour);
    if (collider) go->AddComponent<BoxCollider>()->SetSize(size);
    return go;
}

inline GameObject* Shape(const std::string& name, Transform* parent, const Vector3& localPos, Mesh mesh,
                         Color colour) {
    GameObject* go = GameObject::Create(name, parent);
    go->transform()->SetLocalPosition(localPos);
    auto* mr = go->AddComponent<MeshRenderer>();
    mr->SetMesh(std::make_shared<Mesh>(std::move(mesh)));
    mr->material.SetMainColor(colour);
    return go;
}

}  // namespace Korvane::Pelmora::SceneKit
