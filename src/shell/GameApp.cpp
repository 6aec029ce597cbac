#include "shell/GameApp.h"

#include <nlohmann/json.hpp>

#include "core/GameObject.h"
#include "core/Resources.h"
#include "core/Time.h"
#include "core/World.h"
#include "scene/Camera.h"
#include "scene/Renderers.h"
#include "services/Prefs.h"

namespace {
// Until the gameplay scene lands: an empty arena with a camera and a light.
void BuildEmptyArena() {
    GameObject* cam = GameObject::Create("Main Camera");
    cam->tag = "MainCamera";
    cam->transform()->SetPosition({0, 14, -9});
    cam->transform()->SetEulerAngles({55, 0, 0});
    cam->AddComponent<Camera>();
    GameObject* light = GameObject::Create("Directional Light");
    light->transform()->SetEulerAngles({50, -30, 0});
    light->AddComponent<Light>();
    GameObject* ground = GameObject::Create("Ground");
    auto* mr = ground->AddComponent<MeshRenderer>();
    mr->SetMesh(std::make_shared<Mesh>(MeshGen::Plane(12, 20, 4, 4)));
    mr->material.SetMainColor({0.55f, 0.78f, 0.42f, 1});
    GameObject* box = GameObject::Create("Crate");
    box->transform()->SetPosition({0, 0.5f, 0});
    auto* br = box->AddComponent<MeshRenderer>();
    br->SetMesh(std::make_shared<Mesh>(MeshGen::Box()));
    br->material.SetMainColor({0.95f, 0.55f, 0.2f, 1});
    br->castShadow = true;
}

class Game : public RoundupGame {
public:
    explicit Game(std::string content) : content_(std::move(content)) {}
    void AddContentDir(const std::string& dir) override { Resources::AddSearchPath(dir, true); }
    void Register(World& world, const AppOptions&) override {
        Resources::AddSearchPath(content_);
        world.RegisterScene(0, {"Gameplay", BuildEmptyArena});
    }
    int SceneIndex(const std::string& name) override { return name == "gameplay" ? 0 : -1; }
    nlohmann::json State() override {
        nlohmann::json s;
        s["scene"] = SceneManager::activeSceneName();
        s["timeScale"] = Time::timeScale();
        s["prefs"] = Prefs::AllValues();
        return s;
    }
    std::vector<std::string> ValidateContent() override { return {}; }

private:
    std::string content_;
};
}  // namespace

std::unique_ptr<RoundupGame> CreateGameHooks(const std::string& builtInContent) {
    return std::make_unique<Game>(builtInContent);
}
