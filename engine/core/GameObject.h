#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Transform.h"

namespace Layers {
inline constexpr int Default = 0;
inline constexpr int IgnoreRaycast = 2;
inline constexpr int UI = 5;
}  // namespace Layers

// A named node of the scene with a transform and components. Create objects with
// GameObject::Create (owned by the World); never delete them, Destroy them.
class GameObject : public Object {
public:
    std::string name;
    std::string tag = "Untagged";
    int layer = Layers::Default;

    // New object in the current scene (or under parent). Owned by the World.
    static GameObject* Create(const std::string& name = "GameObject", Transform* parent = nullptr);
    // First active object with this name, or null.
    static GameObject* Find(const std::string& name);

    ~GameObject() override;

    Transform* transform() { return &transform_; }
    const Transform* transform() const { return &transform_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    // Runs OnEnable/OnDisable (and a first Awake) over the affected subtree.
    void SetActive(bool active);
    bool CompareTag(const std::string& t) const { return tag == t; }

    // Adds a component; it is awoken at once when the object is active and no
    // template is being built, otherwise when the build ends or the object activates.
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    template <class T> T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = ComponentCast<T>(c.get()); t && !c->IsDestroying()) return t;
        return nullptr;
    }
    template <class T> std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = ComponentCast<T>(c.get()); t && !c->IsDestroying()) out.push_back(t);
        return out;
    }
    // Depth-first in hierarchy order, this object first. Inactive objects are skipped
    // unless includeInactive.
    template <class T> T* GetComponentInChildren(bool includeInactive = false) {
        T* found = nullptr;
        Visit([&](GameObject* g) {
            if (!found && !g->IsDestroying()) found = g->GetComponent<T>();
            return found == nullptr;
        }, includeInactive);
        return found;
    }
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) {
        std::vector<T*> out;
        Visit([&](GameObject* g) {
            if (g->IsDestroying()) return true;
            for (T* t : g->GetComponents<T>()) out.push_back(t);
            return true;
        }, includeInactive);
        return out;
    }
    template <class T> T* GetComponentInParent() {
        for (Transform* t = &transform_; t; t = t->parent())
            if (T* c = t->gameObject()->GetComponent<T>()) return c;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    bool persistent() const { return persistent_; }
    // Moves on with every SetActive, reparenting, component added and destroy: a cache
    // of something found by walking objects and their components is good while it stays.
    static uint64_t structureStamp() { return hierarchyStamp_; }
    static void NoteStructureChange() { ++hierarchyStamp_; }
    int sceneHandle() const { return sceneHandle_; }

    // Calls fn(object) over this subtree, depth first; fn returns false to stop.
    template <class Fn> bool Visit(Fn&& fn, bool includeInactive = true) {
        if (!includeInactive && !activeInHierarchy()) return true;
        if (!fn(this)) return false;
        for (Transform* c : std::vector<Transform*>(transform_.children()))
            if (!c->gameObject()->Visit(fn, includeInactive)) return false;
        return true;
    }

private:
    friend class World;
    friend class Transform;
    GameObject();
    void Attach(std::unique_ptr<Component> c);
    void OnParentChanged();

    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    mutable bool activeCached_ = true;
    mutable uint64_t activeStamp_ = 0;  // hierarchyStamp_ when activeCached_ was found
    static uint64_t hierarchyStamp_;
    bool persistent_ = false;
    int sceneHandle_ = 0;
};

template <class T> T* Component::GetComponent() const { return owner_->GetComponent<T>(); }
template <class T> T* Component::GetComponentInChildren(bool includeInactive) const {
    return owner_->GetComponentInChildren<T>(includeInactive);
}
template <class T> T* Component::GetComponentInParent() const { return owner_->GetComponentInParent<T>(); }
