#pragma once
#include <memory>
#include <string>

#include "engine/core/Diagnostics.h"

// Base of everything a Ref can point at. Each object owns a life token; a Ref keeps
// a weak pointer to it, so it reads as null once the object is destroyed.
class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Token that expires when this object is destroyed (or marked destroyed).
    std::weak_ptr<void> LifeToken() const { return life_; }
    // True once Destroy has been called, before the end-of-frame flush.
    bool IsDestroying() const { return destroying_; }
    uint64_t InstanceId() const { return id_; }

protected:
    friend class Scene;
    friend class GameObject;
    void MarkDestroying() { destroying_ = true; }
    void ReleaseLife() { life_.reset(); }

private:
    std::shared_ptr<int> life_;
    uint64_t id_;
    bool destroying_ = false;
};

// Weak handle to an Object-derived T. Reads as null once the target is destroyed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : ptr_(p) {
        if (p) life_ = static_cast<const Object*>(p)->LifeToken();
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) : Ref(o.get()) {}

    T* get() const { return (ptr_ && !life_.expired()) ? ptr_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const {
        T* p = get();
        ROUNDUP_ASSERT(p, "a Ref read after its object was destroyed, or never set: test it (if (ref)) first");
        return *p;
    }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }
    void reset() { ptr_ = nullptr; life_.reset(); }

private:
    T* ptr_ = nullptr;
    std::weak_ptr<void> life_;
};
