/*
 * Owns the game objects, systems and routines and advances them one frame at a time in RunFrame.
 * Components attached during a build wait in a queue until the outermost EndBuild wakes them,
 * parents first; outside a build they wake at once if active. Destroying only marks and queues;
 * FlushDestroys later runs the callbacks and frees the memory. Scene loads requested through
 * LoadScene or LoadSceneAsync also wait for the end of a frame, after that flush. User callbacks
 * can destroy or create objects at almost any point, which is why lists are copied into Refs or
 * moved out before they are walked.
 */
#include "engine/core/World.h"

#include <algorithm>
#include <unordered_set>

#include "engine/core/Diagnostics.h"
#include "engine/core/Input.h"
#include "engine/core/Time.h"

namespace {
World* gWorld = nullptr;
}

World::World() {
    // The newest World becomes the current one, and it starts with fresh time and input state.
    gWorld = this;
    ResetTimeState();
    Input::Reset();
}

World::~World() {
    // Tear down like a scene unload, then drop persistent objects too.
    for (auto& s : systems_) s->OnSceneUnloading();
    for (auto& go : objects_)
        if (!go->transform()->parent() && !go->IsDestroying()) Destroy(go.get());
    // Destroy above only marked and queued the roots, so objects_ did not change while it was
    // being walked. The callbacks run here, while the systems still exist.
    FlushDestroys();
    routines_.Clear();
    // This map holds raw pointers into systems_, so it is emptied before the systems are freed.
    systemsByType_.clear();
    // Systems go from the last in frame order to the first (the renderer outlives the
    // interface that draws through it).
    while (!systems_.empty()) systems_.pop_back();
    // A World created later may have taken over as current; its pointer must survive this one's
    // end.
    if (gWorld == this) gWorld = nullptr;
}

// Needs a live World, since the pointer is not checked. Code that may run without one uses
// CurrentOrNull.
World& World::Current() { return *gWorld; }
World* World::CurrentOrNull() { return gWorld; }

void World::AddSystemPtr(std::unique_ptr<EngineSystem> s, std::type_index t) {
    systemsByType_[t] = s.get();
    systems_.push_back(std::move(s));
    // The stable sort keeps systems of equal order in the sequence they were added.
    std::stable_sort(systems_.begin(), systems_.end(),
                     [](const auto& a, const auto& b) { return a->order() < b->order(); });
}

void World::RemoveSystem(EngineSystem* s) {
    // One system can be registered under several types, so the whole map is searched.
    for (auto it = systemsByType_.begin(); it != systemsByType_.end();)
        it = it->second == s ? systemsByType_.erase(it) : std::next(it);
    systems_.erase(std::remove_if(systems_.begin(), systems_.end(), [s](auto& p) { return p.get() == s; }),
                   systems_.end());
}

// ---------------------------------------------------------------- objects

GameObject* World::CreateObject(const std::string& name, Transform* parent) {
    auto go = std::unique_ptr<GameObject>(new GameObject());
    go->name = name;
    go->sceneHandle_ = sceneHandle_;
    GameObject* raw = go.get();
    objects_.push_back(std::move(go));
    if (parent) {
        // Passing false keeps the local values, so the new object sits at the parent's origin. It
        // also takes on the parent's persistence, so it survives a scene change together with it.
        raw->transform()->SetParent(parent, false);
        raw->persistent_ = parent->gameObject()->persistent_;
    }
    return raw;
}

// Builds nest: a template instantiated inside a scene build only raises the depth, and waking
// waits for the outermost EndBuild.
void World::BeginBuild() { ++buildDepth_; }

void World::EndBuild() {
    if (buildDepth_ == 0) return;
    if (--buildDepth_ > 0) return;
    // The queue is taken out first because an Awake may start a build of its own, which fills and
    // drains pendingAwake_ again.
    auto pending = std::move(pendingAwake_);
    pendingAwake_.clear();
    // Hierarchy order: parents before children, siblings in order.
    std::unordered_set<Component*> want(pending.begin(), pending.end());
    std::unordered_set<GameObject*> roots;
    std::unordered_set<GameObject*> owners;
    for (Component* c : pending) owners.insert(c->gameObject());
    std::vector<GameObject*> rootOrder;
    for (Component* c : pending) {
        GameObject* r = c->gameObject();
        // Climbs the whole chain and keeps the highest ancestor that itself owns a pending
        // component. If A and its grandchild C both have some, C resolves to A, so A's subtree is
        // visited once and A wakes before C.
        for (Transform* p = r->transform()->parent(); p; p = p->parent())
            if (owners.count(p->gameObject())) r = p->gameObject();
        if (roots.insert(r).second) rootOrder.push_back(r);
    }
    std::vector<Component*> ordered;
    for (GameObject* r : rootOrder) {
        r->Visit([&](GameObject* g) {
            // The subtree can also hold components that are not pending, such as ones awake since
            // earlier; want filters them out.
            for (auto& c : g->components())
                if (want.count(c.get())) ordered.push_back(c.get());
            return true;
        });
    }
    // An Awake can destroy components further down the list; a Ref turns empty then, where a raw
    // pointer would dangle.
    std::vector<Ref<Component>> refs(ordered.begin(), ordered.end());
    for (auto& r : refs) {
        Component* c = r.get();
        if (!c || c->IsDestroying() || c->awoken_) continue;
        // Components on inactive objects stay unawoken here; ActivateSubtree wakes them when their
        // object becomes active.
        if (c->gameObject()->activeInHierarchy()) CallAwakeEnable(c);
    }
}

void World::OnComponentAttached(Component* c) {
    components_.push_back(c);
    if (buildDepth_ > 0) {
        pendingAwake_.push_back(c);
        return;
    }
    if (c->gameObject()->activeInHierarchy()) CallAwakeEnable(c);
}

void World::CallAwakeEnable(Component* c) {
    // Awake may destroy its own component, so the Ref is tested before c is touched again.
    Ref<Component> ref(c);
    if (!c->awoken_) {
        // Set before the call, so that activating the object from within Awake does not run Awake
        // twice.
        c->awoken_ = true;
        c->Awake();
    }
    // Awake may also have disabled the component or deactivated its object, so each condition is
    // checked afresh. enabledCalled_ pairs OnEnable with OnDisable: neither runs twice in a row.
    if (ref && c->enabled_ && !c->enabledCalled_ && c->gameObject()->activeInHierarchy() && !c->IsDestroying()) {
        c->enabledCalled_ = true;
        c->OnEnable();
    }
}

void World::CallEnable(Component* c) {
    if (!c->awoken_) {
        CallAwakeEnable(c);
        return;
    }
    if (c->enabled_ && !c->enabledCalled_) {
        c->enabledCalled_ = true;
        c->OnEnable();
    }
}

void World::CallDisable(Component* c) {
    if (c->enabledCalled_) {
        c->enabledCalled_ = false;
        c->OnDisable();
    }
}

void World::ActivateSubtree(GameObject* root) {
    // Collected before any callback runs, since an OnEnable may change the hierarchy or destroy
    // components still to come.
    std::vector<Ref<Component>> list;
    root->Visit([&](GameObject* g) {
        if (!g->activeSelf()) return true;  // its subtree stays inactive; Visit still walks it
        // An object can be active itself but sit under an inactive parent; it gets no callbacks
        // yet.
        if (!g->activeInHierarchy()) return true;
        for (auto& c : g->components()) list.emplace_back(c.get());
        return true;
    });
    if (buildDepth_ > 0) {
        for (auto& r : list)
            if (r && !r->awoken_) pendingAwake_.push_back(r.get());
        // Already-awoken components still get their OnEnable now.
        for (auto& r : list)
            if (r && r->awoken_ && r->gameObject()->activeInHierarchy()) CallEnable(r.get());
        return;
    }
    for (auto& r : list)
        if (r && r->gameObject()->activeInHierarchy()) CallEnable(r.get());
}

void World::DeactivateSubtree(GameObject* root) {
    std::vector<Ref<Component>> list;
    root->Visit([&](GameObject* g) {
        for (auto& c : g->components()) list.emplace_back(c.get());
        return true;
    });
    for (auto& r : list)
        if (r) CallDisable(r.get());
    // Routines of owners that just became inactive are dropped now rather than resumed later.
    routines_.Prune();
}

void World::Destroy(GameObject* go, float delay) {
    if (!go || go->IsDestroying()) return;
    if (delay > 0) {
        // A delayed object is not marked yet and keeps running. The due time is in scaled game
        // time, so it moves no closer while timeScale is 0.
        delayedDestroys_.push_back({Ref<GameObject>(go), GetTimeState().time + delay});
        return;
    }
    // Marks the whole subtree at once, so its components get no further updates this frame
    // although their memory stays until the flush.
    go->Visit([](GameObject* g) {
        g->MarkDestroying();
        for (auto& c : g->components()) c->MarkDestroying();
        return true;
    });
    GameObject::NoteStructureChange();
    destroyQueue_.push_back(go);
}

void World::Destroy(Component* c) {
    if (!c || c->IsDestroying()) return;
    c->MarkDestroying();
    GameObject::NoteStructureChange();
    componentDestroyQueue_.push_back(c);
}

void World::DontDestroyOnLoad(GameObject* go) {
    if (!go) return;
    // Only roots qualify, because a child would still be torn down along with its parent when the
    // scene unloads.
    if (go->transform()->parent()) {
        CoreWarn("DontDestroyOnLoad only works for root objects: " + go->name);
        return;
    }
    go->Visit([](GameObject* g) {
        g->persistent_ = true;
        return true;
    });
}

void World::DestroyNow(GameObject* root) {
    // Callbacks first (the whole subtree still exists), then the memory.
    std::vector<GameObject*> subtree;
    root->Visit([&](GameObject* g) {
        subtree.push_back(g);
        return true;
    });
    // Every OnDisable in the subtree runs before the first OnDestroy, so a component can still
    // reach its neighbours while disabling.
    for (GameObject* g : subtree)
        for (auto& c : g->components()) CallDisable(c.get());
    for (GameObject* g : subtree)
        for (auto& c : g->components())
            if (c->awoken_) {
                // Cleared before the call so that OnDestroy runs once. Components that never woke
                // get no OnDestroy.
                c->awoken_ = false;
                c->OnDestroy();
            }
    for (GameObject* g : subtree) {
        // Ends the lives without freeing anything yet: FlushDestroys recognises the dead by their
        // expired tokens and erases them from its lists.
        g->ReleaseLife();
        g->transform()->ReleaseLife();
        for (auto& c : g->components()) c->ReleaseLife();
    }
}

void World::FlushDestroys() {
    // Destroys queued by OnDestroy callbacks are flushed in the same pass.
    constexpr int kPasses = 16;
    for (int guard = 0; guard < kPasses && (!destroyQueue_.empty() || !componentDestroyQueue_.empty()); ++guard) {
        // Taken out so that destroys queued by the callbacks below land in a fresh list and wait
        // for the next pass.
        auto comps = std::move(componentDestroyQueue_);
        componentDestroyQueue_.clear();
        for (Component* c : comps) {
            if (c->gameObject()->IsDestroying()) continue;  // goes with its object
            CallDisable(c);
            if (c->awoken_) {
                c->awoken_ = false;
                c->OnDestroy();
            }
            c->ReleaseLife();
        }
        // Taken only after the component callbacks, so objects they destroyed are handled in this
        // same pass.
        auto queue = std::move(destroyQueue_);
        destroyQueue_.clear();
        std::vector<GameObject*> roots;
        for (GameObject* go : queue) {
            // An object whose ancestor is also queued goes with that ancestor. With A and its
            // child B both queued, only A is kept as a root, so B is not torn down twice.
            bool covered = false;
            for (Transform* p = go->transform()->parent(); p; p = p->parent())
                if (std::find(queue.begin(), queue.end(), p->gameObject()) != queue.end()) covered = true;
            if (!covered) roots.push_back(go);
        }
        for (GameObject* go : roots) DestroyNow(go);
        // Drop everything whose life was released.
        components_.erase(std::remove_if(components_.begin(), components_.end(),
                                         [](Component* c) { return c->LifeToken().expired(); }),
                          components_.end());
        // These are raw pointers too; a component destroyed during a build must leave the list
        // before EndBuild reads it.
        pendingAwake_.erase(std::remove_if(pendingAwake_.begin(), pendingAwake_.end(),
                                           [](Component* c) { return c->LifeToken().expired(); }),
                            pendingAwake_.end());
        for (GameObject* go : roots)
            if (Transform* p = go->transform()->parent()) {
                // A surviving parent would otherwise keep a dangling child pointer. The unlinking
                // has to come before objects_ is erased, while both transforms can still be read.
                auto& ch = p->children_;
                ch.erase(std::remove(ch.begin(), ch.end(), go->transform()), ch.end());
                go->transform()->parent_ = nullptr;
                go->transform()->Invalidate();
                go->OnParentChanged();
            }
        // Components destroyed on their own.
        for (Component* c : comps) {
            // Skips components that did not end in this pass; those whose object died are freed
            // with it. Reading c is possible here because objects_ is erased last.
            if (!c->LifeToken().expired()) continue;
            GameObject* g = c->gameObject();
            if (g->LifeToken().expired()) continue;
            auto& v = g->components_;
            v.erase(std::remove_if(v.begin(), v.end(), [c](auto& p) { return p.get() == c; }), v.end());
        }
        objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                      [](auto& g) { return g->LifeToken().expired(); }),
                       objects_.end());
    }
    if (!destroyQueue_.empty() || !componentDestroyQueue_.empty()) {
        // Each pass's OnDestroy callbacks destroyed more: a chain that does not end (an
        // object that makes and destroys another in its OnDestroy, say). What is left
        // stays queued for the next frame's flush.
        const std::string first = !destroyQueue_.empty() ? destroyQueue_.front()->name
                                                         : componentDestroyQueue_.front()->gameObject()->name;
        CoreError("destroys did not settle after " + std::to_string(kPasses) + " passes: " +
                  std::to_string(destroyQueue_.size()) + " objects and " + std::to_string(componentDestroyQueue_.size()) +
                  " components still queued (first on '" + first +
                  "'); an OnDestroy keeps destroying, or creating and destroying, objects");
    }
    routines_.Prune();
}

// ---------------------------------------------------------------- frame loop

bool World::RunStarts() {
    bool any = false;
    // Fixing the count leaves components attached by a Start to the next call. The loop also
    // checks the current size, because a Start that loads a scene at once can shrink the list.
    const size_t n = components_.size();
    for (size_t i = 0; i < n && i < components_.size(); ++i) {
        Component* c = components_[i];
        if (!c->started_ && c->awoken_ && !c->IsDestroying() && c->isActiveAndEnabled()) {
            // Set before the call, so a nested run of starts cannot start the same component
            // again.
            c->started_ = true;
            any = true;
            c->Start();
        }
    }
    return any;
}

void World::RunFrame(float realDt) {
    TimeState& ts = GetTimeState();
    if (!(realDt >= 0)) realDt = 0;  // NaN or negative frame times count as zero
    ts.frameCount++;
    ts.unscaledTime += realDt;
    // With the default settings a 2 s stall counts as 1/3 s, which is 16 whole fixed steps of 0.02
    // and a remainder, so a long frame does not cause a flood of steps.
    float clamped = std::min(realDt, ts.maximumDeltaTime);
    if (ts.paused) clamped = 0;
    ts.unscaledDeltaTime = clamped;
    float dt = clamped * ts.timeScale;
    ts.deltaTime = dt;

    // 1. input
    for (auto& s : systems_) s->PollInput();
    Input::BeginFrame();

    // Objects made since the last frame start before the fixed steps, so the first step
    // they take is the same whatever the frame time (Start may make more: those start
    // here too, a few rounds deep).
    for (int round = 0; round < 8 && RunStarts(); ++round) {
    }

    // 2. fixed steps
    ts.accumulator += dt;
    int steps = 0;
    // A frame of 0.05 s with a step of 0.02 runs two steps and carries 0.01 over. The small
    // tolerance keeps rounding from pushing a step that is just due into the next frame.
    while (ts.accumulator + 1e-9 >= ts.fixedDeltaTime && steps < 64) {
        ts.accumulator -= ts.fixedDeltaTime;
        ++steps;
        // Makes Time::deltaTime and Time::time report the fixed clock to the callbacks and systems
        // below.
        ts.inFixedStep = true;
        ts.fixedTime += ts.fixedDeltaTime;
        ts.fixedStepCount++;
        size_t n = components_.size();
        for (size_t i = 0; i < n; ++i) {
            Component* c = components_[i];
            if (c->started_ && !c->IsDestroying() && c->isActiveAndEnabled()) c->FixedUpdate();
        }
        for (auto& s : systems_) s->FixedStep(ts.fixedDeltaTime);
        for (auto& s : systems_) s->AfterFixedStep();
        // Comes after the systems' step, so a resumed routine sees its results, and before
        // inFixedStep is cleared, so it still reads fixed time.
        routines_.ResumeFixed(ts.fixedStepCount);
        ts.inFixedStep = false;
    }
    // Drops the backlog when the limit is hit, so that later frames do not have to catch up. At
    // timeScale 10 a capped frame asks for 166 steps of 0.02; 64 run and the rest are given up.
    if (steps == 64) ts.accumulator = 0;

    // 3. Start, then Update
    ts.time += dt;
    {
        RunStarts();  // what the fixed steps made
        size_t n = components_.size();
        for (size_t i = 0; i < n; ++i) {
            Component* c = components_[i];
            if (c->started_ && !c->IsDestroying() && c->isActiveAndEnabled()) c->Update();
        }
    }

    // 4. routines
    routines_.ResumeFrame(ts.time, ts.unscaledTime, ts.frameCount);

    // 5. tweens
    for (auto& s : systems_) s->AfterRoutines();

    // 6. LateUpdate, then cameras
    {
        size_t n = components_.size();
        for (size_t i = 0; i < n; ++i) {
            Component* c = components_[i];
            if (c->started_ && !c->IsDestroying() && c->isActiveAndEnabled()) c->LateUpdate();
        }
    }
    for (auto& s : systems_) s->PostLateUpdate();

    // 7. render
    for (auto& s : systems_) s->Render();

    // 8. end of frame
    for (auto& s : systems_) s->EndFrame();
    if (!delayedDestroys_.empty()) {
        // Moved out so that entries not yet due can be pushed back while the old list is walked.
        // Those whose object is already gone fall away.
        auto due = std::move(delayedDestroys_);
        delayedDestroys_.clear();
        for (auto& d : due) {
            if (!d.go) continue;
            if (d.at <= ts.time + 1e-9)
                Destroy(d.go.get());
            else
                delayedDestroys_.push_back(d);
        }
    }
    FlushDestroys();

    if (pendingAsync_) {
        // This copy keeps the operation alive after pendingAsync_ is reset below.
        auto op = pendingAsync_;
        // At 0.3 a frame the progress reaches 0.9 in three frames, and the scene is built in a
        // fourth at the earliest. It holds at 0.9 until allowSceneActivation is set.
        if (op->progress < 0.9f) {
            // Loading is spread over frames on the game thread (no worker needed).
            op->progress = std::min(0.9f, op->progress + (op->backgroundPriority ? 0.15f : 0.3f));
        } else if (op->allowSceneActivation) {
            // Reset before building, so that an asynchronous load requested by the new scene is
            // not wiped out afterwards.
            pendingAsync_.reset();
            BuildScene(op->buildIndex);
            op->progress = 1.0f;
            op->isDone = true;
        }
    }
    if (pendingLoad_ >= 0) {
        int idx = pendingLoad_;
        // Cleared first for the same reason: a LoadScene called while the scene builds is kept for
        // the next frame.
        pendingLoad_ = -1;
        BuildScene(idx);
    }
}

// ---------------------------------------------------------------- scenes

void World::RegisterScene(int buildIndex, SceneDesc desc) { scenes_[buildIndex] = std::move(desc); }

std::string World::activeSceneName() const {
    auto it = scenes_.find(activeScene_);
    return it == scenes_.end() ? std::string() : it->second.name;
}

void World::UnloadCurrentScene() {
    // Systems are told while the old objects still exist, so they can let go of them.
    for (auto& s : systems_) s->OnSceneUnloading();
    // Only roots are queued, since Destroy takes their children along. Persistent objects stay in
    // place.
    for (auto& go : objects_)
        if (!go->persistent_ && !go->transform()->parent()) Destroy(go.get());
    delayedDestroys_.clear();
    FlushDestroys();
}

void World::BuildScene(int buildIndex) {
    auto it = scenes_.find(buildIndex);
    // Checked before unloading, so an unknown index leaves the current scene running.
    if (it == scenes_.end()) {
        CoreError("no scene with build index " + std::to_string(buildIndex));
        return;
    }
    UnloadCurrentScene();
    activeScene_ = buildIndex;
    // CreateObject stamps this number on new objects, so loading the same index again still gives
    // them a different handle.
    ++sceneHandle_;
    GetTimeState().levelLoadTime = GetTimeState().time;
    // A scene's fixed steps start from a whole step: the first step then falls at the
    // same game time after the build whatever the frame time was before it.
    GetTimeState().accumulator = 0;
    // Wrapping the build means no Awake runs until the scene's objects exist. Listeners of
    // sceneLoaded are called after Awake and OnEnable, but the new components' Start is left to
    // RunStarts.
    BeginBuild();
    it->second.build();
    EndBuild();
    sceneLoaded.Invoke(buildIndex);
}

void World::LoadSceneNow(int buildIndex) { BuildScene(buildIndex); }
// Only records the request; a later call in the same frame replaces it. LoadSceneNow, by contrast,
// swaps scenes inside the call.
void World::LoadScene(int buildIndex) { pendingLoad_ = buildIndex; }

std::shared_ptr<AsyncOperation> World::LoadSceneAsync(int buildIndex) {
    auto op = std::make_shared<AsyncOperation>();
    op->buildIndex = buildIndex;
    if (!scenes_.count(buildIndex)) {
        CoreError("no scene with build index " + std::to_string(buildIndex));
        // An unknown index finishes at once, so a caller waiting on isDone does not wait forever.
        op->isDone = true;
        return op;
    }
    // One asynchronous load is tracked at a time; a new request takes the place of the one before.
    pendingAsync_ = op;
    return op;
}

// ---------------------------------------------------------------- free functions

void Destroy(GameObject* go, float delay) { World::Current().Destroy(go, delay); }
void Destroy(Component* c) { World::Current().Destroy(c); }
void DontDestroyOnLoad(GameObject* go) { World::Current().DontDestroyOnLoad(go); }

GameObject* Instantiate(const Template& t, Transform* parent) {
    if (!t.build) return nullptr;
    World& w = World::Current();
    // Holds back Awake until the template has built its whole hierarchy, so components can find
    // each other in it. Inside an outer build the wait lasts until that one ends.
    w.BeginBuild();
    GameObject* root = t.build(parent);
    w.EndBuild();
    return root;
}

GameObject* Instantiate(const Template& t, const Vector3& position, const Quaternion& rotation, Transform* parent) {
    if (!t.build) return nullptr;
    World& w = World::Current();
    w.BeginBuild();
    GameObject* root = t.build(parent);
    // Placed before EndBuild, so that Awake already sees the final pose. The values are in world
    // space even when a parent is given.
    if (root) root->transform()->SetPositionAndRotation(position, rotation);
    w.EndBuild();
    return root;
}

namespace SceneManager {
void LoadScene(int i) { World::Current().LoadScene(i); }
std::shared_ptr<AsyncOperation> LoadSceneAsync(int i) { return World::Current().LoadSceneAsync(i); }
int activeSceneIndex() { return World::Current().activeSceneIndex(); }
std::string activeSceneName() { return World::Current().activeSceneName(); }
}  // namespace SceneManager
