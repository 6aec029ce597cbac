#pragma once
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The one multicast callback list (events of the game and the engine, and the services'
// sinks). Subscribe(obj, &T::Method) / Unsubscribe(obj, &T::Method) match by (object,
// method), so a component removes exactly what it added; Subscribe(fn) returns an id.
// A raise walks a snapshot in subscription order and skips entries removed during the
// raise, so an observer that goes away mid-call (often because it is being destroyed)
// is never called again. The list itself is guarded, so a log line from the scene
// loader's thread may raise while the game thread subscribes.
template <class... Args>
class Event {
public:
    template <class T>
    void Subscribe(T* obj, void (T::*method)(Args...)) {
        Add(obj, Key(method), [obj, method](Args... a) { (obj->*method)(a...); });
    }
    template <class T>
    void Unsubscribe(T* obj, void (T::*method)(Args...)) {
        Remove(obj, Key(method));
    }
    // Free function or lambda subscription, removed by the returned id.
    int Subscribe(std::function<void(Args...)> fn) {
        int id;
        {
            std::lock_guard lock(mutex_);
            id = ++nextId_;
        }
        Add(nullptr, {static_cast<char>(id & 0xff), static_cast<char>((id >> 8) & 0xff),
                      static_cast<char>((id >> 16) & 0xff), static_cast<char>((id >> 24) & 0xff)},
            std::move(fn));
        return id;
    }
    void Unsubscribe(int id) {
        Remove(nullptr, {static_cast<char>(id & 0xff), static_cast<char>((id >> 8) & 0xff),
                         static_cast<char>((id >> 16) & 0xff), static_cast<char>((id >> 24) & 0xff)});
    }

    void Invoke(Args... args) const {
        std::vector<std::shared_ptr<Entry>> snapshot;
        {
            std::lock_guard lock(mutex_);
            if (entries_.empty()) return;
            snapshot = entries_;
        }
        for (auto& e : snapshot)
            if (*e->live) e->fn(args...);
    }
    void operator()(Args... args) const { Invoke(args...); }

    size_t count() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }
    bool empty() const { return count() == 0; }
    void Clear() {
        std::lock_guard lock(mutex_);
        for (auto& e : entries_) *e->live = false;
        entries_.clear();
    }

private:
    struct Entry {
        const void* obj;
        std::vector<char> key;
        std::function<void(Args...)> fn;
        std::shared_ptr<bool> live = std::make_shared<bool>(true);
    };
    template <class M>
    static std::vector<char> Key(M method) {
        std::vector<char> k(sizeof(M));
        std::memcpy(k.data(), &method, sizeof(M));
        return k;
    }
    void Add(const void* obj, std::vector<char> key, std::function<void(Args...)> fn) {
        auto e = std::make_shared<Entry>();
        e->obj = obj;
        e->key = std::move(key);
        e->fn = std::move(fn);
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(e));
    }
    void Remove(const void* obj, const std::vector<char>& key) {
        // Removes the most recent matching entry, like multicast delegates do.
        std::lock_guard lock(mutex_);
        for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
            if ((*it)->obj == obj && (*it)->key == key) {
                *(*it)->live = false;
                entries_.erase(std::next(it).base());
                return;
            }
        }
    }
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Entry>> entries_;
    int nextId_ = 0;
};
