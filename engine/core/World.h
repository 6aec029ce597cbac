#pragma once
// The World owns every GameObject, runs the frame loop and the lifecycle, and holds
// the engine systems (physics, rope, tweens, cameras, renderer) that plug into the
// frame's stages. One World is current at a time (tests make their own).
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"

// A subsystem that runs at fixed points of the frame. Lower order runs first.
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    virtual int order() const { return 0; }
    virtual void PollInput() {}           // stage 1
    virtual void FixedStep(float) {}      // stage 2, after FixedUpdate (physics, rope)
    virtual void AfterFixedStep() {}      // stage 2, contact callbacks
    virtual void AfterRoutines() {}       // stage 5 (tweens)
    virtual void PostLateUpdate() {}      // stage 6 (camera placement)
    virtual void Render() {}              // stage 7
    virtual void EndFrame() {}            // stage 8, before deferred destroys
    virtual void OnSceneUnloading() {}    // before a scene's objects are destroyed
};

// Plain description of a template: a builder that makes a tree under `parent`.
struct Template {
    std::string path;
    std::function<GameObject*(Transform* parent)> build;
};

struct AsyncOperation {
    float progress = 0;        // up to 0.9 while loading, 1 once activated
    bool isDone = false;
    bool allowSceneActivation = true;
    bool backgroundPriority = false;
    int buildIndex = -1;
};

struct SceneDesc {
    std::string name;
    std::function<void()> build;  // creates the scene's objects (inside a build batch)
};

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    static World& Current();
    static World* CurrentOrNull();

    // --- frame loop ---
    // Runs one whole frame of `realDt` real seconds (nothing blocks or sleeps).
    void RunFrame(float realDt);

    // --- systems ---
    template <class T, class... A> T* AddSystem(A&&... a) {
        auto s = std::make_unique<T>(std::forward<A>(a)...);
        T* raw = s.get();
        AddSystemPtr(std::move(s), typeid(T));
        return raw;
    }
    template <class T> T* GetSystem() const {
        auto it = systemsByType_.find(typeid(T));
        return it == systemsByType_.end() ? nullptr : static_cast<T*>(it->second);
    }
    void RemoveSystem(EngineSystem* s);

    // --- objects ---
    GameObject* CreateObject(const std::string& name, Transform* parent);
    void Destroy(GameObject* go, float delay = 0);
    void Destroy(Component* c);
    void DontDestroyOnLoad(GameObject* go);
    const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }
    size_t liveComponentCount() const { return components_.size(); }

    // Components added while a batch is open are awoken when the outermost batch ends,
    // in hierarchy order, so a template's whole tree exists before any Awake runs.
    void BeginBuild();
    void EndBuild();
    bool building() const { return buildDepth_ > 0; }

    // --- scenes ---
    void RegisterScene(int buildIndex, SceneDesc desc);
    bool HasScene(int buildIndex) const { return scenes_.count(buildIndex) > 0; }
    void LoadSceneNow(int buildIndex);                 // replaces the scene at once
    void LoadScene(int buildIndex);                    // at the end of this frame
    std::shared_ptr<AsyncOperation> LoadSceneAsync(int buildIndex);
    int activeSceneIndex() const { return activeScene_; }
    std::string activeSceneName() const;
    int sceneHandle() const { return sceneHandle_; }
    Event<int> sceneLoaded;  // build index, after the new scene's objects are built

    RoutineRunner& routines() { return routines_; }

    // Engine internals used by GameObject/Component.
    void OnComponentAttached(Component* c);
    void ActivateSubtree(GameObject* go);
    void DeactivateSubtree(GameObject* go);
    void CallAwakeEnable(Component* c);
    void CallEnable(Component* c);
    void CallDisable(Component* c);

private:
    void AddSystemPtr(std::unique_ptr<EngineSystem> s, std::type_index t);
    void FlushDestroys();
    bool RunStarts();  // Start for what is awake and not yet started; true if any ran
    void DestroyNow(GameObject* go);
    void UnloadCurrentScene();
    void BuildScene(int buildIndex);

    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<Component*> components_;  // creation order, for the update passes
    std::vector<Component*> pendingAwake_;
    int buildDepth_ = 0;
    std::vector<GameObject*> destroyQueue_;
    std::vector<Component*> componentDestroyQueue_;
    struct Delayed {
        Ref<GameObject> go;
        double at;
    };
    std::vector<Delayed> delayedDestroys_;

    std::vector<std::unique_ptr<EngineSystem>> systems_;
    std::unordered_map<std::type_index, EngineSystem*> systemsByType_;

    std::unordered_map<int, SceneDesc> scenes_;
    int activeScene_ = -1;
    int sceneHandle_ = 0;
    int pendingLoad_ = -1;
    std::shared_ptr<AsyncOperation> pendingAsync_;
    RoutineRunner routines_;
};

// Free functions over the current World.
void Destroy(GameObject* go, float delay = 0);
void Destroy(Component* c);
void DontDestroyOnLoad(GameObject* go);
GameObject* Instantiate(const Template& t, Transform* parent = nullptr);
GameObject* Instantiate(const Template& t, const Vector3& position, const Quaternion& rotation,
                        Transform* parent = nullptr);

template <class T> T* FindObjectOfType(bool includeInactive = false) {
    for (auto& go : World::Current().objects()) {
        if (go->IsDestroying() || (!includeInactive && !go->activeInHierarchy())) continue;
        if (T* c = go->GetComponent<T>()) return c;
    }
    return nullptr;
}
template <class T> std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
    std::vector<T*> out;
    for (auto& go : World::Current().objects()) {
        if (go->IsDestroying() || (!includeInactive && !go->activeInHierarchy())) continue;
        for (T* c : go->GetComponents<T>()) out.push_back(c);
    }
    return out;
}

// Scene management facade over the current World.
namespace SceneManager {
void LoadScene(int buildIndex);
std::shared_ptr<AsyncOperation> LoadSceneAsync(int buildIndex);
int activeSceneIndex();
std::string activeSceneName();
}  // namespace SceneManager
