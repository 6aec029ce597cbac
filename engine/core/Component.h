#pragma once
#include "core/Object.h"
#include "core/Routine.h"

class GameObject;
class Transform;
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

private:
    friend class GameObject;
    friend class World;
    GameObject* owner_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // OnEnable ran without a matching OnDisable
};
