/*
 * Plays the sorting minigame in a simulated world: targets enter trigger zones, the zones report
 * to the GameController, and the tests read its counts, progress bar, haptics and completion
 * panel. A small fixture builds the controller with its UI, the zones and the kinematic targets,
 * while a waypoint component carries targets through zones on the physics step. The controller is
 * reached through a static Instance, and the level and tutorial flag live in Prefs, so those tests
 * depend on the order in which scenes are loaded and values are stored.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "game/minigames/GameController.h"
#include "game/minigames/HandleTrigger.h"
#include "tests/minigames/MinigameFixture.h"
#include "game/minigames/TargetSpawner.h"
#include "engine/render/Mesh.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Renderers.h"
#include "engine/ui/Ui.h"

using namespace Korvane::Pelmora;

namespace {

const Color kRed{0.9f, 0.2f, 0.2f, 1};

// Drives a kinematic body through waypoints at a steady speed.
class Route : public Component {
public:
    std::vector<Vector3> points;
    float speed = 6;
    size_t next = 0;
    // Moves on the fixed step through MovePosition, so that zones meet a body travelling through
    // them and not one that jumps. MoveTowards never overshoots, which lets the small distance
    // test below detect arrival. At speed 6, a 3 unit leg takes half a second.
    void FixedUpdate() override {
        // Past the last waypoint the body simply rests. Assigning new points and setting next back
        // to 0 starts another trip.
        if (next >= points.size()) return;
        auto* rb = GetComponent<Rigidbody>();
        Vector3 p = Vec3::MoveTowards(rb->position(), points[next], speed * Time::fixedDeltaTime());
        rb->MovePosition(p);
        if (Vec3::Distance(p, points[next]) < 1e-4f) ++next;
    }
    bool done() const { return next >= points.size(); }
};

class SortingTest : public MinigameFixture {
protected:
    // Builds a controller with every reference these tests read. The panel starts transparent and
    // not blocking raycasts, the bar is empty and the confetti is silent, so any later change must
    // be the controller's doing.
    GameController* Controller() {
        world->BeginBuild();
        GameObject* go = GameObject::Create("Game Controller");
        auto* gc = go->AddComponent<GameController>();
        RectTransform* panel = CreateUiObject("Level Completed", CreateCanvas("Canvas")->rectTransform());
        gc->LevelCompleted = panel->gameObject()->AddComponent<CanvasGroup>();
        gc->LevelCompleted->SetAlpha(0);
        gc->LevelCompleted->blocksRaycasts = false;
        gc->ProgressBarMask = CreateUiObject("Fill", panel)->gameObject()->AddComponent<UiImage>();
        gc->ProgressBarMask->SetFillAmount(0);
        auto* confetti = GameObject::Create("Confetti")->AddComponent<ParticleSystem>();
        confetti->desc.playOnAwake = false;
        gc->Confetti = confetti;
        RectTransform* tut = CreateUiObject("Tutorial", panel);
        gc->TutorialGroup = tut->gameObject()->AddComponent<CanvasGroup>();
        gc->TutorialTrailObject = GameObject::Create("Trail");
        world->EndBuild();
        return gc;
    }
    // The mask is a bit set of layers, one bit per layer number, so 1 << 8 accepts layer 8 only.
    // The zone's own layer, 10, is in none of the masks used here.
    HandleTrigger* Zone(const std::string& name, const Vector3& pos, int mask) {
        world->BeginBuild();
        GameObject* go = GameObject::Create(name);
        go->layer = 10;
        go->transform()->SetPosition(pos);
        auto* box = go->AddComponent<BoxCollider>();
        box->SetTrigger(true);
        auto* zone = go->AddComponent<HandleTrigger>();
        zone->LayerToDetect = mask;
        world->EndBuild();
        return zone;
    }
    // Kinematic and free of gravity, so a target moves only when a Route or a test moves it. The
    // mesh hangs on a child, at index 0, because the tests tell effects on the visual apart from
    // the size of the body.
    static GameObject* Target(const std::string& name, int layer, const Vector3& pos, Transform* parent = nullptr) {
        GameObject* go = GameObject::Create(name, parent);
        go->layer = layer;
        go->transform()->SetPosition(pos);
        auto* rb = go->AddComponent<Rigidbody>();
        rb->SetKinematic(true);
        rb->SetUseGravity(false);
        go->AddComponent<BoxCollider>()->SetSize(Vector3(0.3f));
        GameObject* visual = GameObject::Create("Visual", go->transform());
        auto* mr = visual->AddComponent<MeshRenderer>();
        mr->SetMesh(std::make_shared<Mesh>(MeshGen::Box(Vector3(0.3f))));
        mr->material.SetMainColor(kRed);
        return go;
    }
    static std::shared_ptr<const Template> TargetTemplate(int layer) {
        auto t = std::make_shared<Template>();
        t->path = "Test/Target";
        // The layer is captured by value, since the template runs this long after the function has
        // returned. Targets are built at the origin, and placing them is left to the spawner.
        t->build = [layer](Transform* parent) { return Target("Spawned", layer, {0, 0, 0}, parent); };
        return t;
    }
    // A running total over the whole test, so expected values accumulate: 1 after the first
    // accepted target, 2 after the second.
    int Heavy() const { return static_cast<int>(std::count(haptics.begin(), haptics.end(), HapticKind::Heavy)); }
};

float ColourDistance(Color a, Color b) { return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b); }

TEST_F(SortingTest, ZonesCountEachAcceptedTargetOnceAndIgnoreOtherLayers) {
    GameController* gc = Controller();
    HandleTrigger* a = Zone("Zone A", {0, 0, 0}, 1 << 8);
    HandleTrigger* b = Zone("Zone B", {3, 0, 0}, (1 << 8) | (1 << 9));
    // Announces three targets by hand, as there is no spawner here. This fixes the progress
    // denominator, so one detection fills a third of the bar.
    for (int i = 0; i < 3; ++i) gc->TargetAdded();
    Frames(1);
    EXPECT_EQ(GameController::Instance.get(), gc);
    EXPECT_EQ(gc->ColorToSortCount, 2);
    ASSERT_EQ(gc->Triggers.size(), 2u);
    // Zones are keyed by their full mask, so A and B stay separate entries although both accept
    // layer 8.
    EXPECT_EQ(gc->Triggers[1 << 8].get(), a);
    EXPECT_EQ(gc->Triggers[(1 << 8) | (1 << 9)].get(), b);

    // A foreign layer passes through zone A: nothing at all happens.
    GameObject* stranger = Target("Stranger", 11, {-3, 0, 1});
    stranger->AddComponent<Route>()->points = {{0, 0, 1}, {0, 0, 0}, {0, 0, -3}};
    Frames(80);
    ASSERT_TRUE(stranger->GetComponent<Route>()->done());
    EXPECT_EQ(gc->_targetDetected, 0);
    EXPECT_EQ(Heavy(), 0);
    EXPECT_TRUE(a->DetectedTargets.empty());
    EXPECT_EQ(stranger->transform()->GetChild(0)->gameObject()->GetComponent<MeshRenderer>()->material.color(), kRed);

    // One target: into A, on into B, back into A and out.
    GameObject* t = Target("Red", 8, {-3, 0, 0});
    Transform* visual = t->transform()->GetChild(0);
    auto* mr = visual->gameObject()->GetComponent<MeshRenderer>();
    auto* route = t->AddComponent<Route>();
    route->points = {{0, 0, 0}};
    // Flash and punch are over within the loop, so their peaks are collected frame by frame; the
    // checks after it then confirm that colour and scale have returned.
    float flash = 0, punch = 0;
    for (int i = 0; i < 40; ++i) {
        Frames(1);
        flash = std::max(flash, ColourDistance(mr->material.color(), kRed));
        punch = std::max(punch, std::fabs(visual->localScale().x - 1));
    }
    EXPECT_EQ(gc->_targetDetected, 1);
    EXPECT_EQ(Heavy(), 1);
    EXPECT_GT(flash, 0.5f) << "a flash towards white";
    EXPECT_GT(punch, 0.05f) << "a punch of the visual's scale";
    EXPECT_LT(ColourDistance(mr->material.color(), kRed), 1e-3f) << "and back";
    EXPECT_NEAR(visual->localScale().x, 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(t->transform()->localScale().x, 1.0f) << "the body keeps its size";
    EXPECT_FLOAT_EQ(gc->ProgressBarMask->fillAmount(), 1.0f / 3.0f);

    // From the centre of A the route runs to B, back through A and out: 9 units, or 1.5 seconds. A
    // is entered a second time, so counting every entry would give 3 instead of 2.
    route->points = {{3, 0, 0}, {0, 0, 0}, {-3, 0, 0}};
    route->next = 0;
    Frames(150);
    ASSERT_TRUE(route->done());
    EXPECT_EQ(gc->_targetDetected, 2) << "counted by B as well, but by A only once";
    EXPECT_EQ(Heavy(), 2);
    EXPECT_EQ(a->DetectedTargets.size(), 1u);
    EXPECT_EQ(b->DetectedTargets.size(), 1u);
    EXPECT_FLOAT_EQ(gc->ProgressBarMask->fillAmount(), 2.0f / 3.0f);
    EXPECT_FALSE(gc->Confetti->isPlaying());
    EXPECT_EQ(gc->LevelCompleted->alpha(), 0.0f);
}

TEST_F(SortingTest, SpawnerSkipsBlockedSpotsAndCompletionCountsWhatWasSpawned) {
    GameController* gc = Controller();
    // A wall of layer 12 over the whole area of the first spawner.
    GameObject* block = GameObject::Create("Blocker");
    block->layer = 12;
    // The 6 by 6 box reaches 3 units each way from the origin, well beyond the blocked spawner's
    // radius of 1, so no random spot can be free.
    block->AddComponent<BoxCollider>()->SetSize({6, 2, 6});

    auto spawner = [&](const std::string& name, const Vector3& pos, int count) {
        world->BeginBuild();
        GameObject* go = GameObject::Create(name);
        go->transform()->SetPosition(pos);
        auto* s = go->AddComponent<TargetSpawner>();
        s->TargetCount = count;
        s->SpawnAreaRadius = 1.0f;
        s->NeighbourCheckRadius = 0.3f;
        // Layer 12 makes the spawner see the blocker; layer 8 makes it see targets already placed,
        // which is what keeps the spots apart.
        s->NeighbourMask = (1 << 8) | (1 << 12);
        s->TargetPrefab = TargetTemplate(8);
        world->EndBuild();
        return s;
    };
    TargetSpawner* blocked = spawner("Blocked", {0, 0, 0}, 4);
    TargetSpawner* open = spawner("Open", {10, 0, 0}, 3);
    Frames(60);  // 4 targets x 10 attempts, one step each
    EXPECT_EQ(blocked->spawnedCount(), 0);
    EXPECT_EQ(open->spawnedCount(), 3);
    // Seven targets were requested but only three found room. The total must follow what was
    // really spawned, or the level could never be completed.
    EXPECT_EQ(gc->_totalTargets, 3);

    std::vector<GameObject*> spawned;
    for (auto& go : world->objects())
        if (go->name == "Spawned" && !go->IsDestroying()) spawned.push_back(go.get());
    ASSERT_EQ(spawned.size(), 3u);
    for (size_t i = 0; i < spawned.size(); ++i) {
        Vector3 p = spawned[i]->transform()->position();
        // Half of the 0.3 target box, so it rests on the plane y = 0.
        EXPECT_FLOAT_EQ(p.y, 0.15f);
        EXPECT_LE(std::hypot(p.x - 10, p.z), 1.0f + 1e-4f);
        EXPECT_EQ(spawned[i]->transform()->rotation(), Quat::Identity());
        for (size_t j = i + 1; j < spawned.size(); ++j)
            EXPECT_GT(Vec3::Distance(p, spawned[j]->transform()->position()), 0.3f) << "spots are kept apart";
    }

    // Sorting the three spawned targets completes the level.
    Zone("Goal", {20, 0, 0}, 1 << 8);
    Frames(1);
    // The goal lies 10 units from the open spawner's centre, so no target counts until this loop
    // moves it there. Confetti is checked before each move, which proves it waits for the third
    // target.
    for (size_t i = 0; i < spawned.size(); ++i) {
        EXPECT_FALSE(gc->Confetti->isPlaying());
        spawned[i]->transform()->SetPosition({20, 0, 0});
        // Gives the physics step time to notice the moved body and the zone time to report it
        // before the bar is read.
        Frames(2);
        EXPECT_FLOAT_EQ(gc->ProgressBarMask->fillAmount(), static_cast<float>(i + 1) / 3.0f);
    }
    EXPECT_TRUE(gc->Confetti->isPlaying());
    EXPECT_EQ(gc->LevelCompleted->alpha(), 1.0f);
    EXPECT_TRUE(gc->LevelCompleted->blocksRaycasts);
}

// The limit is a height to width ratio of 1.9, and it has to be exceeded: 2052 / 1080 and 1900 /
// 1000 are exactly 1.9 and keep 60 degrees, while 1901 / 1000 gets 70.
TEST_F(SortingTest, TallScreensWidenTheView) {
    struct Case {
        int w, h;
        float fov;
    } cases[] = {{1080, 2340, 70}, {1080, 1920, 60}, {1080, 2052, 60}, {1000, 1900, 60}, {1000, 1901, 70}};
    for (const Case& c : cases) {
        // The screen size and the tagged camera must exist before the controller is added, because
        // the field of view is checked straight away with no frame in between.
        Screen::Set(c.w, c.h);
        GameObject* camGo = GameObject::Create("Main Camera");
        camGo->tag = "MainCamera";
        auto* cam = camGo->AddComponent<Camera>();
        GameObject* gcGo = GameObject::Create("Game Controller");
        gcGo->AddComponent<GameController>();
        EXPECT_FLOAT_EQ(cam->fieldOfView, c.fov) << c.w << "x" << c.h;
        EXPECT_EQ(Application::targetFrameRate(), 60);
        // Both go before the next case, so that only one object carries the MainCamera tag and
        // only one controller is alive.
        Destroy(camGo);
        Destroy(gcGo);
        Frames(1);
    }
}

TEST_F(SortingTest, LevelCounterAndTutorialFlagPersist) {
    int built = 0;
    // The scene holds nothing but a fresh controller, so whatever level it shows after a load must
    // have come from Prefs. The counter is captured by reference and tells a real reload from a
    // kept scene.
    world->RegisterScene(7, {"Sorting Test", [&] {
                                 ++built;
                                 GameObject::Create("Game Controller")->AddComponent<GameController>();
                             }});
    world->LoadSceneNow(7);
    EXPECT_EQ(GameController::Instance->_currentLevel, 0) << "no stored level reads as 0";
    EXPECT_FALSE(Prefs::HasKey("level"));

    // The new level is stored at once, but the scene is replaced during the next frame. That is
    // why the preference is read before Frames(1) and Instance only after it.
    GameController::Instance->LoadNextLevel();
    EXPECT_EQ(Prefs::GetInt("level"), 1);
    Frames(1);
    EXPECT_EQ(built, 2) << "the scene was loaded again";
    EXPECT_EQ(GameController::Instance->_currentLevel, 1);
    GameController::Instance->LoadNextLevel();
    Frames(1);
    EXPECT_EQ(GameController::Instance->_currentLevel, 2);
    // Reloading builds the scene a fourth time, after the first load and two level changes, but
    // must leave the level at 2.
    GameController::Instance->ReloadScene();
    Frames(1);
    EXPECT_EQ(built, 4);
    EXPECT_EQ(GameController::Instance->_currentLevel, 2);
    // Written through to the file, not only held in memory.
    EXPECT_EQ(PrefStore::OpenFile(dir.File("prefs.json"))->GetInt("level", -1), 2);

    GameController* gc = Controller();
    EXPECT_EQ(gc->_currentLevel, 2);
    EXPECT_FALSE(Prefs::HasKey("tut"));
    // The flag is absent until play starts; the same call hides the tutorial group and switches
    // its trail off.
    gc->GameStarted();
    EXPECT_EQ(Prefs::GetInt("tut"), 1);
    EXPECT_EQ(gc->TutorialGroup->alpha(), 0.0f);
    EXPECT_FALSE(gc->TutorialTrailObject->activeSelf());
}

}  // namespace
