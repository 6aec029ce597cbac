#pragma once
// Listener list shared by the services (log, analytics, haptics, app lifecycle).
// Calls go to a copy of the list, so a listener may add or remove listeners (itself
// too) while it runs.
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

template <typename... Args>
class SinkList {
public:
    using Fn = std::function<void(Args...)>;

    int Add(Fn fn) {
        std::lock_guard lock(mutex_);
        entries_.emplace_back(++lastId_, std::move(fn));
        return lastId_;
    }
    void Remove(int id) {
        std::lock_guard lock(mutex_);
        std::erase_if(entries_, [id](const auto& e) { return e.first == id; });
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }
    bool Empty() const {
        std::lock_guard lock(mutex_);
        return entries_.empty();
    }
    void Call(Args... args) const {
        std::vector<std::pair<int, Fn>> copy;
        {
            std::lock_guard lock(mutex_);
            copy = entries_;
        }
        for (auto& e : copy) e.second(args...);
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<int, Fn>> entries_;
    int lastId_ = 0;
};
