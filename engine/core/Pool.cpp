/*
 * Keeps despawned objects in idle lists by template path and reuses them before building new ones.
 * Both the idle and owned lists hold weak Refs in one shared state, so objects destroyed elsewhere
 * read as null and are swept out. Component hooks run on each spawn, new or reused, and on each
 * return to the pool.
 */
#include "engine/core/Pool.h"

#include <algorithm>

namespace {
struct Entry {
    Ref<GameObject> go;
    std::string path;
};
struct PoolState {
    std::map<std::string, std::vector<Ref<GameObject>>> idle;
    std::vector<Entry> owned;  // everything this pool made
};
PoolState& P() {
    static PoolState p;
    return p;
}
void Compact(std::vector<Ref<GameObject>>& v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](auto& r) { return !r; }), v.end());
}
}  // namespace

GameObject* Pool::Spawn(const Template& t, const Vector3& position, const Quaternion& rotation, Transform* parent) {
    auto& idle = P().idle[t.path];
    Compact(idle);
    GameObject* go = nullptr;
    if (!idle.empty()) {
        go = idle.back().get();
        idle.pop_back();
        go->transform()->SetParent(parent, false);
        go->transform()->SetPositionAndRotation(position, rotation);
        go->SetActive(true);
    } else {
        go = Instantiate(t, position, rotation, parent);
        if (!go) return nullptr;
        auto& owned = P().owned;
        // Sweeping dead entries before each addition keeps the list from growing across scene
        // reloads.
        owned.erase(std::remove_if(owned.begin(), owned.end(), [](auto& e) { return !e.go; }), owned.end());
        owned.push_back({Ref<GameObject>(go), t.path});
    }
    for (auto& c : go->components())
        if (auto* p = ComponentCast<IPoolable>(c.get())) p->OnSpawned();
    return go;
}

void Pool::Despawn(GameObject* go) {
    if (!go || go->IsDestroying()) return;
    auto& owned = P().owned;
    auto it = std::find_if(owned.begin(), owned.end(), [go](auto& e) { return e.go.get() == go; });
    if (it == owned.end()) {
        Destroy(go);
        return;
    }
    auto& idle = P().idle[it->path];
    // A repeated Despawn stops here; listed twice, the object would be handed to two callers.
    if (std::any_of(idle.begin(), idle.end(), [go](auto& r) { return r.get() == go; })) return;
    for (auto& c : go->components())
        if (auto* p = ComponentCast<IPoolable>(c.get())) p->OnDespawned();
    go->SetActive(false);
    idle.emplace_back(go);
}

size_t Pool::idleCount(const std::string& path) {
    auto& idle = P().idle[path];
    Compact(idle);
    return idle.size();
}

// Forgets the objects without destroying them; despawning one afterwards destroys it, since it is
// no longer owned.
void Pool::Clear() { P() = PoolState{}; }
