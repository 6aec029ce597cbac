#include "engine/core/GameObject.h"

#include "engine/core/World.h"

GameObject::GameObject() : transform_(this) {}
GameObject::~GameObject() {
    // Components go before the transform they may still read.
    components_.clear();
}

GameObject* GameObject::Create(const std::string& name, Transform* parent) {
    return World::Current().CreateObject(name, parent);
}

GameObject* GameObject::Find(const std::string& name) {
    for (auto& go : World::Current().objects())
        if (go->name == name && !go->IsDestroying() && go->activeInHierarchy()) return go.get();
    return nullptr;
}

// Every SetActive and reparenting moves this on, so a cached answer is known stale
// without walking the parents (asked for every object, every frame).
uint64_t GameObject::hierarchyStamp_ = 1;

bool GameObject::activeInHierarchy() const {
    if (activeStamp_ == hierarchyStamp_) return activeCached_;
    bool active = true;
    for (const Transform* t = &transform_; t && active; t = t->parent())
        active = t->gameObject()->activeSelf_;
    activeCached_ = active;
    activeStamp_ = hierarchyStamp_;
    return active;
}

void GameObject::SetActive(bool active) {
    if (active == activeSelf_) return;
    bool wasActive = activeInHierarchy();
    activeSelf_ = active;
    ++hierarchyStamp_;
    bool nowActive = activeInHierarchy();
    if (wasActive == nowActive) return;
    if (nowActive)
        World::Current().ActivateSubtree(this);
    else
        World::Current().DeactivateSubtree(this);
}

void GameObject::Attach(std::unique_ptr<Component> c) {
    c->owner_ = this;
    Component* raw = c.get();
    components_.push_back(std::move(c));
    ++hierarchyStamp_;
    World::Current().OnComponentAttached(raw);
}

void GameObject::OnParentChanged() {
    // Moving under an inactive parent (or out of one) switches the subtree.
    ++hierarchyStamp_;
}
