#pragma once
// A list of callbacks by id; a call walks a copy, so an observer may remove itself.
#include <functional>
#include <utility>
#include <vector>

template <class... Args>
class ObserverList {
public:
    using Fn = std::function<void(Args...)>;
    int Add(Fn fn) {
        list_.emplace_back(++nextId_, std::move(fn));
        return nextId_;
    }
    void Remove(int id) {
        std::erase_if(list_, [id](const auto& e) { return e.first == id; });
    }
    void Clear() { list_.clear(); }
    bool empty() const { return list_.empty(); }
    void Call(Args... args) const {
        auto snapshot = list_;
        for (auto& e : snapshot) e.second(args...);
    }

private:
    std::vector<std::pair<int, Fn>> list_;
    int nextId_ = 0;
};
