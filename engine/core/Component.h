#pragma once
#include <cstddef>
#include <limits>
#include <typeinfo>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"

class GameObject;
class Transform;
namespace component_cast_detail {
int TypeNumber(const std::type_info& type);
}
class Collider;
struct Collision;

// Base of every behaviour. All callbacks are optional. `enabled` switches Update,
// FixedUpdate and LateUpdate off, not contact callbacks. Lifecycle order: Awake and
// OnEnable when the object is created active (after the whole tree is built), Start
// once just before the first Update, OnDisable/OnDestroy at the end of the frame in
// which Destroy was called.
class Component : public Object {
public:
    Component() = default;
    ~Component() override;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnTriggerEnter(Collider&) {}

    GameObject* gameObject() const { return owner_; }
    Transform* transform() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool on);
    // Enabled, its object active in the hierarchy and not being destroyed.
    bool isActiveAndEnabled() const;

    // Starts a routine owned by this component: it runs at once up to its first wait and
    // stops when this object is destroyed or deactivated (not when only disabled).
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(const RoutineHandle& handle);
    void StopAllRoutines();

    template <class T> T* GetComponent() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent() const;

    // Engine bookkeeping (read by the scene runner).
    bool awoken() const { return awoken_; }
    bool started() const { return started_; }
    // The dynamic type's number for ComponentCast.
    int TypeNumber() const {
        if (typeNumber_ < 0) typeNumber_ = component_cast_detail::TypeNumber(typeid(*this));
        return typeNumber_;
    }

private:
    friend class GameObject;
    friend class World;
    GameObject* owner_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // OnEnable ran without a matching OnDisable
    mutable int typeNumber_ = -1;
};

// Component -> T by the component's dynamic type: each dynamic type gets a small
// number the first time one is met, and each (number, T) pair is answered once by
// dynamic_cast and its pointer offset kept in T's table; after that a cast is an array
// read. Lookups run every frame over every object (interface walks, GetComponent), and
// dynamic_cast's name comparisons were a third of a frame. The offset of a base in a
// complete object is fixed by the complete type, so the kept answer stays right.
namespace component_cast_detail {
inline constexpr std::ptrdiff_t kNotA = std::numeric_limits<std::ptrdiff_t>::min();
inline constexpr std::ptrdiff_t kUnknown = kNotA + 1;
int TypeNumber(const std::type_info& type);  // dense, from 0
template <class T> std::vector<std::ptrdiff_t>& TableOf() {
    static std::vector<std::ptrdiff_t> t;
    return t;
}
}  // namespace component_cast_detail

template <class T> T* ComponentCast(Component* c) {
    using namespace component_cast_detail;
    if (!c) return nullptr;
    const int n = c->TypeNumber();
    std::vector<std::ptrdiff_t>& t = TableOf<T>();
    if (static_cast<size_t>(n) >= t.size()) t.resize(static_cast<size_t>(n) + 1, kUnknown);
    std::ptrdiff_t& off = t[static_cast<size_t>(n)];
    if (off == kUnknown) {
        T* r = dynamic_cast<T*>(c);
        off = r ? reinterpret_cast<char*>(r) - reinterpret_cast<char*>(c) : kNotA;
    }
    return off == kNotA ? nullptr : reinterpret_cast<T*>(reinterpret_cast<char*>(c) + off);
}
template <class T> const T* ComponentCast(const Component* c) {
    return ComponentCast<T>(const_cast<Component*>(c));
}
