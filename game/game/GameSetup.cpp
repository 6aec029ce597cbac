/*
 * Builds the gameplay scene in code: it reads the config, creates the objects, and wires config
 * values and references into GameManager and the parts around it. RegisterGame gives the world a
 * builder that runs this for the scene's index. The order of the steps matters, since later ones
 * look up or receive what earlier ones made: first records and rules, then world and cameras, then
 * the interface. If the config cannot be read, a small scene with just the error panel is built
 * instead.
 */
#include "game/game/GameSetup.h"

#include "game/game/GameAudio.h"
#include "game/camera/CameraRig.h"
#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "game/economy/CurrencyManager.h"
#include "game/ui/EconomyUi.h"
#include "game/economy/UpgradeShop.h"
#include "game/game/EnvironmentManager.h"
#include "game/game/GameConfig.h"
#include "game/game/GameReport.h"
#include "game/game/GameManager.h"
#include "game/game/LevelManager.h"
#include "game/core/LevelRecords.h"
#include "game/game/LevelTemplates.h"
#include "game/npc/Area_Bound.h"
#include "game/npc/PoofEffect.h"
#include "engine/render/Mesh.h"
#include "game/rope/DrawRope.h"
#include "game/rope/RopeContent.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Renderers.h"
#include "engine/services/Log.h"
#include "game/settings/GameSettings.h"
#include "game/tutorial/Tutorial.h"
#include "game/tutorial/TutorialOverlay.h"
#include "game/ui/BossTitle.h"
#include "engine/ui/Canvas.h"
#include "game/ui/ContentErrorPanel.h"
#include "engine/ui/Controls.h"
#include "engine/ui/EventSystem.h"
#include "game/ui/GameMenus.h"
#include "game/ui/GameStartBinding.h"
#include "engine/ui/Graphic.h"
#include "game/ui/LevelEndScreen.h"
#include "game/widgets/LevelProgressBar.h"
#include "game/ui/SceneLoader.h"
#include "game/services/DynamicGraphicsQuality.h"
#include "game/camera/ArenaDressing.h"
#include "game/widgets/ButtonAnimator.h"
#include "game/widgets/FPSCounter.h"
#include "game/widgets/ScrollingUVs.h"
#include "engine/ui/TextLabel.h"
#include "game/ui/TransitionManager.h"
#include "game/ui/GameScreens.h"
#include "game/ui/ScreenLayout.h"
#include "game/ui/UI_Attributes.h"
#include "game/widgets/Ui_Raycast.h"

namespace {
// --- scene parts ---

void BuildWorld(const GameConfig& c, EnvironmentManager* env) {
    // BuildGameplayScene looks this object up by name for the camera rig once BuildWorld has
    // returned, so the two strings must match.
    GameObject* camGo = GameObject::Create("Main Camera");
    camGo->tag = "MainCamera";
    camGo->transform()->SetPosition(c.camera.position);
    camGo->transform()->SetEulerAngles(c.camera.rotation);
    auto* cam = camGo->AddComponent<Camera>();
    cam->fieldOfView = c.camera.fieldOfView;
    cam->backgroundColor = c.camera.background;

    GameObject* light = GameObject::Create("Directional Light");
    light->transform()->SetEulerAngles({50, -30, 0});
    light->AddComponent<Light>();

    GameObject* envGo = env->gameObject();
    // The ground reaches past every screen edge; the dressing shades it and adds props
    // around the level's fence once the level is spawned.
    auto* dressing = envGo->AddComponent<ArenaDressing>();
    // One mesh serves all the ground variants; they differ in name and colour.
    dressing->ground = ArenaDressing::MakeGround();
    for (const auto& g : c.environment.grounds) {
        GameObject* ground = GameObject::Create(g.name, envGo->transform());
        auto* mr = ground->AddComponent<MeshRenderer>();
        mr->SetMesh(dressing->ground);
        mr->material.SetMainColor(g.color);
        mr->material.outline = false;
        // Both lists grow in the same pass, so an index means the same variant in each.
        env->ground.emplace_back(ground);
        dressing->groundRenderers.emplace_back(mr);
    }
    // Without a random pick the first variant is the ground.
    for (size_t i = 1; i < env->ground.size(); ++i)
        if (!c.environment.randomGround) env->ground[i]->SetActive(false);
}

// Only the error panel, when the scene's own settings cannot be read.
void BuildBrokenScene(const std::string& error) {
    GameObject* camGo = GameObject::Create("Main Camera");
    camGo->tag = "MainCamera";
    camGo->AddComponent<Camera>();
    GameObject::Create("EventSystem")->AddComponent<EventSystem>();
    // The file's own texts and colours are what could not be read, so the panel's content is
    // written out here.
    GameConfig plain;
    // Filled by position: title, button text, then panel, text and button colours. Reordering the
    // members of ErrorPanelValues would swap values here without a compile error where the types
    // match.
    plain.contentError = {"Content problem", "RETRY", Color(0.08f, 0.09f, 0.11f, 1), Color::White(),
                          Color(0.25f, 0.45f, 0.85f, 1)};
    Canvas* canvas = CreateCanvas("Canvas", 0);
    BuildErrorPanel(plain, canvas->transform())->Show(error);
}
}  // namespace

void BuildGameplayScene(const GameOptions& options) {
    GameConfigResult loaded = LoadGameConfig();
    if (!loaded.error.empty()) {
        Log::Error(loaded.error);
        // Scene ready goes out before the error, the same order as in
        // GameManager::ReportContentError. The template path is empty because no level has been
        // chosen yet.
        GameReport::NotifySceneReady({"Gameplay", kGameplaySceneIndex, {}});
        GameReport::NotifyContentError(loaded.error);
        BuildBrokenScene(loaded.error);
        return;
    }
    // Refers into a local, so the config is gone when this function returns; whatever a builder
    // keeps for later has to be a copy.
    const GameConfig& c = loaded.value;
    GameSettings::Apply();  // the player's sound and vibration switches

    // Records and the flow controller.
    GameObject* game = GameObject::Create("Game Manager");
    // GameManager::Awake looks up the level and currency managers and uses _transitionManager, all
    // made further down, so it relies on running after this function has finished.
    auto* gm = game->AddComponent<GameManager>();
    // An option that is present wins even when negative: option 2 over a configured -1 forces
    // template 2, and option -1 over a configured 3 forces none.
    gm->_testLevel = options.testLevel.value_or(c.gameManager.testLevel);
    gm->_maxLevels = c.gameManager.maxLevels;
    // When false, InitLevel still loads the template and sets up the UI but skips
    // LevelManager::Init.
    gm->allowSpawnLevel = c.gameManager.allowSpawnLevel;
    gm->levelStarted = c.gameManager.levelStarted;
    // If this starts out true, LevelComplete and LevelFailed report to analytics and then return
    // without showing an end screen.
    gm->levelEnded = c.gameManager.levelEnded;
    gm->allowRopeDraw = c.gameManager.allowRopeDraw;
    auto* levels = game->AddComponent<_Levels>();
    // GameManager::Start takes entry 0 as the current level data; InitLevel replaces it with the
    // data on the loaded template.
    levels->levels = c.levels;
    gm->levels = levels;
    auto* upgraded = game->AddComponent<Upgraded_Data>();
    upgraded->movesOwned = c.skills.movesOwned;
    upgraded->ropeLength = c.skills.ropeLength;
    auto* skills = game->AddComponent<LevelData>();
    skills->drawMoveLimit = c.skills.drawMoveLimit;
    skills->upgradeData = upgraded;
    gm->skillData = skills;

    GameObject* rules = GameObject::Create("Level Manager");
    auto* lm = rules->AddComponent<LevelManager>();
    lm->winPanelDelay = c.levelManager.winPanelDelay;
    lm->drawMoves = c.levelManager.drawMoves;

    GameObject* economy = GameObject::Create("Economy");
    auto* currency = economy->AddComponent<CurrencyManager>();
    currency->multiplier = c.coinMultiplier;
    auto* shop = economy->AddComponent<UpgradeShop>();
    // The shop and GameManager hold the same LevelData, so the draw limit InitLevel writes from
    // the template is the one the shop sees.
    shop->levelData = skills;
    gm->upgradeManager = shop;

    auto* tutorial = GameObject::Create("Tutorial")->AddComponent<Tutorial>();
    tutorial->tutorialPrefKey = c.tutorialPrefKey;
    gm->tutorial = tutorial;

    gm->drawRope = GameObject::Create("Draw Rope")->AddComponent<DrawRope>();
    AddRopeDrawing(gm->drawRope.get());
    GameObject::Create("Effects")->AddComponent<PoofEffect>();
    gm->areaBound = GameObject::Create("Area Bound")->AddComponent<Area_Bound>();

    // World and cameras.
    auto* env = GameObject::Create("Environment")->AddComponent<EnvironmentManager>();
    env->randomGround = c.environment.randomGround;
    gm->_environmentManager = env;
    BuildWorld(c, env);
    CameraRig camRig = BuildCameraRig(GameObject::Find("Main Camera"));
    gm->cameraManager = camRig.manager;
    gm->cameraPinchZoom = camRig.pinchZoom;

    // Interface.
    GameObject::Create("EventSystem")->AddComponent<EventSystem>();
    Canvas* canvas = CreateCanvas("Canvas", 0);
    auto* raycast = canvas->gameObject()->AddComponent<Ui_Raycast>();
    // Relies on CreateCanvas having put a GraphicRaycaster on the canvas; none is added here.
    raycast->m_Raycaster = canvas->gameObject()->GetComponent<GraphicRaycaster>();
    ScreenLayout* layout = BuildHud(c, canvas->transform(), gm);
    BuildHudButtons(c, layout, canvas->transform());
    BuildEconomyUi(canvas->transform(), currency, shop, layout);
    BuildTutorialOverlay(tutorial, canvas->transform());
    gm->bossTitle = BuildBossTitle(c, canvas->transform());
    gm->_winScreen = BuildEndScreen(c, canvas->transform(), true, gm, layout);
    gm->_loseScreen = BuildEndScreen(c, canvas->transform(), false, gm, layout);
    BuildGameMenus(c, canvas->transform(), gm);
    ContentErrorPanel* errorPanel = BuildErrorPanel(c, canvas->transform());
    // Starts hidden; GameManager::ReportContentError calls Show on it when a level cannot be
    // loaded.
    errorPanel->gameObject()->SetActive(false);
    gm->contentErrorPanel = errorPanel;
    Korvane::AddFpsLabel(canvas->transform());
    // One quality controller for the whole run: levels are shorter than its sampling
    // interval, so one made per scene would never decide.
    if (!FindObjectOfType<Korvane::DynamicGraphicsQuality>(true)) {
        GameObject* quality = GameObject::Create("Graphics Quality");
        // Carries the object over scene reloads, which is how the search above finds it on the
        // next build instead of making another.
        DontDestroyOnLoad(quality);
        quality->AddComponent<Korvane::DynamicGraphicsQuality>();
    }
    // Read after the interface builders that take gm have run, so a bar they set there reaches the
    // shop too.
    shop->ropeLengthProgress = gm->ropeLengthProgress;

    // The transition panel is the canvas's last child: drawn over everything, and it
    // takes presses while it is up.
    // The transition cover is the canvas's last child and sorts over every other canvas:
    // drawn over everything, and it takes presses while it is up.
    Korvane::TransitionManager* transition = BuildTransition(c, canvas->transform());
    // GameManager uses the cover at both ends of a load: Awake stops the transition, and
    // ReloadScene hands it the load to run. With no manager set, ReloadScene loads directly.
    gm->_transitionManager = transition;

    // No reference is stored in gm: ReloadScene finds the loader through SceneLoader::Instance and
    // falls back to SceneManager when there is none.
    BuildSceneLoader(c);
    GameObject::Create("Game Audio")->AddComponent<GameAudio>()->drawRope = gm->drawRope;
}

void RegisterGame(World& world, const GameOptions& options) {
    EnsureGameResources();
    // Starts from an empty cache, as RetryContent does, so content cached before registration is
    // not reused.
    Resources::ClearCache();
    // The options are captured by value because the builder outlives this call; a forced test
    // level therefore stays in force when the scene is reloaded.
    world.RegisterScene(kGameplaySceneIndex, {"Gameplay", [options] { BuildGameplayScene(options); }});
}
