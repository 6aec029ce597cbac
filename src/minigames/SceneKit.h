/*
 * Inline helpers that create an object, attach and set up its main component, and return a pointer
 * for further changes. Interface parts take two steps: Box or Fill makes the rectangle, then Paint
 * or Write puts an image or a label on it. Solid and Shape make coloured mesh objects in one call.
 */
#pragma once
// Building blocks shared by the mini-game scenes (canvas units of the 1080x1920
// portrait reference; world sizes in metres).
#include <memory>
#include <string>

#include "core/GameObject.h"
#include "physics/Physics.h"
#include "render/Mesh.h"
#include "scene/Renderers.h"
#include "ui/Ui.h"

namespace Korvane::Pelmora::SceneKit {

// Both anchors are one point, so `size` is the full size. The pivot stays as CreateUiObject leaves
// it.
inline RectTransform* Box(const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos, Vector2 size) {
    RectTransform* rt = CreateUiObject(name, parent);
    rt->SetAnchors(anchor, anchor);
    rt->SetAnchoredPosition(pos);
    rt->SetSizeDelta(size);
    return rt;
}

inline RectTransform* Fill(const std::string& name, Transform* parent) {
    RectTransform* rt = CreateUiObject(name, parent);
    rt->Stretch();
    return rt;
}

// Pass false for `raycast` on decoration that should let presses through.
inline UiImage* Paint(RectTransform* rt, Color c, float cornerRadius = 0, bool raycast = true) {
    auto* img = rt->gameObject()->AddComponent<UiImage>();
    img->color = c;
    img->cornerRadius = cornerRadius;
    img->raycastTarget = raycast;
    return img;
}

inline TextLabel* Write(RectTransform* rt, const std::string& text, float size, Color c) {
    auto* t = rt->gameObject()->AddComponent<TextLabel>();
    t->SetText(text);
    t->fontSize = size;
    t->color = c;
    t->raycastTarget = false;
    return t;
}

// A mesh object; static collider of the same box when `collider` is set.
inline GameObject* Solid(const std::string& name, Transform* parent, const Vector3& pos, const Vector3& size,
                         Color colour, bool collider = true) {
    // `pos` is a world position, so the parent's place does not shift it. The size goes into the
    // mesh and the scale is left alone, so children are not stretched.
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
    // Unlike Solid, places the object relative to its parent and adds no collider.
    GameObject* go = GameObject::Create(name, parent);
    go->transform()->SetLocalPosition(localPos);
    auto* mr = go->AddComponent<MeshRenderer>();
    mr->SetMesh(std::make_shared<Mesh>(std::move(mesh)));
    mr->material.SetMainColor(colour);
    return go;
}

}  // namespace Korvane::Pelmora::SceneKit
