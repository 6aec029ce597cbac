/*
 * Assembles a colour-sorting minigame in code: camera and light, a walled board with one trigger
 * zone per colour, two cube spawners, a kinematic pusher, confetti and the interface.
 * BuildSortingScene is the entry point, and each helper in the unnamed namespace creates one group
 * of objects. Layer numbers tie the groups together: a cube carries its colour's layer, the
 * matching zone detects that layer, and the spawners look for both when they search for room. The
 * GameController is created early because later steps store the progress fill, canvas groups,
 * trail and confetti in its fields.
 */
#include <memory>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "game/minigames/FingerPusher.h"
#include "game/minigames/GameController.h"
#include "game/minigames/HandleTrigger.h"
#include "game/minigames/MinigameScenes.h"
#include "game/minigames/SceneKit.h"
#include "game/minigames/TargetSpawner.h"
#include "engine/scene/Camera.h"
#include "engine/services/Prefs.h"
#include "engine/tween/Tween.h"
#include "game/widgets/ButtonAnimator.h"
#include "game/widgets/FPSCounter.h"

using namespace Korvane;
using namespace Korvane::Pelmora;
using namespace Korvane::Pelmora::SceneKit;

namespace {

// Layer numbers double as bit positions in masks: red gives 1 << 8 = 256 and blue 1 << 9 = 512.
// They must differ from each other and stay within the bits of an int.
constexpr int kRedLayer = 8;
constexpr int kBlueLayer = 9;
constexpr int kZoneLayer = 10;
// Half extents run from the centre to the inner faces of the walls, so the open field is 6 by 10
// units.
constexpr float kBoardHalfWidth = 3.0f;
constexpr float kBoardHalfDepth = 5.0f;
constexpr float kZoneWidth = 0.9f;
constexpr float kTargetSize = 0.3f;

const Color kRed{0.93f, 0.30f, 0.28f, 1};
const Color kBlue{0.25f, 0.52f, 0.95f, 1};
const Color kInk{0.12f, 0.13f, 0.17f, 1};

// The template only stores a recipe, and cubes are made when a spawner instantiates it. The lambda
// captures its values by copy because it runs after this call has returned.
std::shared_ptr<const Template> TargetTemplate(const std::string& name, int layer, Color colour) {
    auto t = std::make_shared<Template>();
    t->path = "Minigames/Sorting/" + name;
    t->build = [name, layer, colour](Transform* parent) {
        GameObject* root = GameObject::Create(name, parent);
        root->layer = layer;
        auto* rb = root->AddComponent<Rigidbody>();
        rb->SetMass(0.5f);
        rb->SetDrag(2.5f);
        rb->SetAngularDrag(3.0f);
        // With X and Z rotation frozen a cube stays flat on the floor, yet an off-centre push can
        // still turn it about Y.
        rb->SetConstraints(RigidbodyConstraints::FreezeRotationX | RigidbodyConstraints::FreezeRotationZ);
        auto* box = root->AddComponent<BoxCollider>();
        box->SetSize(Vector3(kTargetSize));
        box->SetFriction(0.3f);
        // The zone punches and flashes the first child, so the look sits apart from the body.
        GameObject* visual = Shape("Visual", root->transform(), {0, 0, 0}, MeshGen::Box(Vector3(kTargetSize)), colour);
        visual->layer = layer;
        visual->GetComponent<MeshRenderer>()->castShadow = true;
        return root;
    };
    return t;
}

void BuildBoard() {
    GameObject* board = GameObject::Create("Board");
    // The slab is 0.2 thick and centred at -0.1, which puts its top at y = 0. The extra 1.2
    // carries it 0.6 under the walls on each side.
    Solid("Floor", board->transform(), {0, -0.1f, 0}, {2 * kBoardHalfWidth + 1.2f, 0.2f, 2 * kBoardHalfDepth + 1.2f},
          Color(0.93f, 0.91f, 0.86f, 1))
        ->GetComponent<MeshRenderer>()
        ->material.outline = false;
    const Color wall(0.36f, 0.38f, 0.45f, 1);
    // Thick walls: a hard shove must not carry a cube through them in one step.
    const float t = 0.6f;
    // Both lengths include the wall thickness at each end (7.2 and 11.2), so the walls overlap at
    // the corners and leave no gap.
    float w = 2 * kBoardHalfWidth + 2 * t, d = 2 * kBoardHalfDepth + 2 * t;
    // Each wall's centre is moved out by half its thickness, here to 5.3, to put the inner face
    // exactly on the board edge at 5.
    Solid("Wall North", board->transform(), {0, 0.3f, kBoardHalfDepth + t / 2}, {w, 0.6f, t}, wall);
    Solid("Wall South", board->transform(), {0, 0.3f, -kBoardHalfDepth - t / 2}, {w, 0.6f, t}, wall);
    Solid("Wall West", board->transform(), {-kBoardHalfWidth - t / 2, 0.3f, 0}, {t, 0.6f, d}, wall);
    Solid("Wall East", board->transform(), {kBoardHalfWidth + t / 2, 0.3f, 0}, {t, 0.6f, d}, wall);
}

void BuildZone(const std::string& name, float x, int layer, Color colour) {
    GameObject* zone = GameObject::Create(name);
    zone->layer = kZoneLayer;
    zone->transform()->SetPosition({x, 0.3f, 0});
    auto* trigger = zone->AddComponent<BoxCollider>();
    trigger->SetSize({kZoneWidth, 0.6f, 2 * kBoardHalfDepth});
    trigger->SetTrigger(true);
    // LayerToDetect is a bit mask, not a layer number, so each zone watches a single colour. The
    // zone's own layer is absent from the spawners' NeighbourMask.
    zone->AddComponent<HandleTrigger>()->LayerToDetect = 1 << layer;
    Color pad = Color::Lerp(colour, Color::White(), 0.45f);
    // The pad ends up at y = 0.3 - 0.295 = 0.005, just above the floor's top, so the two surfaces
    // do not flicker through each other.
    GameObject* patch =
        Shape(name + " Pad", zone->transform(), {0, -0.295f, 0}, MeshGen::Plane(kZoneWidth, 2 * kBoardHalfDepth), pad);
    patch->GetComponent<MeshRenderer>()->material.outline = false;
}

void BuildSpawner(const std::string& name, const Vector3& pos, std::shared_ptr<const Template> target) {
    GameObject* go = GameObject::Create(name);
    go->transform()->SetPosition(pos);
    auto* s = go->AddComponent<TargetSpawner>();
    s->TargetCount = 5;
    // Around x = 0 a radius of 1.2 keeps new cubes well short of the zones, whose inner edges are
    // at x = 2.1 on either side. The two discs, centred at z = 2.2 and -2.2, do not meet either.
    s->SpawnAreaRadius = 1.2f;
    s->TargetPrefab = std::move(target);
    s->NeighbourCheckRadius = 0.4f;
    // Both colours count as neighbours, so a red cube is not placed on top of a blue one.
    s->NeighbourMask = (1 << kRedLayer) | (1 << kBlueLayer);
    s->MaxSpawnAttemptsPerTarget = 10;
}

Button* BuildButton(const std::string& name, Transform* parent, Vector2 pos, const std::string& text, Color colour) {
    RectTransform* rt = Box(name, parent, {0.5f, 0.5f}, pos, {560, 160});
    Paint(rt, colour, 40);
    auto* b = rt->gameObject()->AddComponent<Button>();
    rt->gameObject()->AddComponent<ButtonAnimator>();
    Write(Fill(name + " Label", rt->transform()), text, 68, Color::White());
    return b;
}

// Needs a valid controller: its ProgressBarMask, TutorialGroup and LevelCompleted fields are
// filled in here.
void BuildInterface(GameController* gc) {
    GameObject::Create("EventSystem")->AddComponent<EventSystem>();
    Canvas* canvas = CreateCanvas("Canvas", 0);
    Transform* root = canvas->transform();

    RectTransform* bar = Box("Progress Bar", root, {0.5f, 1.0f}, {0, -150}, {820, 56});
    Paint(bar, Color(0, 0, 0, 0.25f), 28, false);
    UiImage* fill = Paint(Fill("Progress Fill", bar->transform()), Color(0.30f, 0.80f, 0.45f, 1), 28, false);
    fill->type = UiImage::Type::Filled;
    fill->fillMethod = UiImage::FillMethod::Horizontal;
    fill->fillOrigin = UiImage::Left;
    fill->SetFillAmount(0);
    gc->ProgressBarMask = fill;
    // The stored level counts from zero and the label from one: no saved key shows "Level 1", a
    // stored 4 shows "Level 5".
    int level = Prefs::HasKey("level") ? Prefs::GetInt("level") : 0;
    Write(Box("Level Label", root, {0.5f, 1.0f}, {0, -250}, {600, 90}), "Level " + std::to_string(level + 1), 60,
          kInk);

    RectTransform* tut = Box("Tutorial", root, {0.5f, 0.0f}, {0, 300}, {960, 200});
    gc->TutorialGroup = tut->gameObject()->AddComponent<CanvasGroup>();
    gc->TutorialGroup->blocksRaycasts = false;
    Paint(tut, Color(0, 0, 0, 0.35f), 40, false);
    Write(Fill("Tutorial Text", tut->transform()), "Push each cube into the zone of its colour", 52, Color::White());

    // This panel covers the whole canvas from the start, so it is both transparent and closed to
    // raycasts; otherwise it would swallow input unseen. The two buttons are its children and
    // depend on the same group settings.
    RectTransform* done = Fill("Level Completed", root);
    gc->LevelCompleted = done->gameObject()->AddComponent<CanvasGroup>();
    gc->LevelCompleted->SetAlpha(0);
    gc->LevelCompleted->blocksRaycasts = false;
    Paint(done, Color(0, 0, 0, 0.45f));
    Write(Box("Completed Title", done->transform(), {0.5f, 0.5f}, {0, 360}, {960, 200}), "Level Complete!", 110,
          Color::White());
    Button* next = BuildButton("NextLevelButton", done->transform(), {0, 0}, "NEXT LEVEL", Color(0.2f, 0.7f, 0.35f, 1));
    Button* replay = BuildButton("ReplayButton", done->transform(), {0, -220}, "REPLAY", Color(0.35f, 0.4f, 0.55f, 1));
    // Clicks are taken from the ButtonAnimator that BuildButton adds beside the Button, so that
    // component has to be present.
    next->GetComponent<ButtonAnimator>()->_onClickEvents.Subscribe(gc, &GameController::LoadNextLevel);
    replay->GetComponent<ButtonAnimator>()->_onClickEvents.Subscribe(gc, &GameController::ReloadScene);

    AddFpsLabel(root);
}

void BuildTutorialTrail(GameController* gc) {
    GameObject* go = GameObject::Create("Tutorial Trail");
    go->transform()->SetPosition({1.6f, 0.35f, 2.2f});
    auto* trail = go->AddComponent<TrailRenderer>();
    trail->time = 0.5f;
    trail->startWidth = 0.25f;
    trail->endWidth = 0.0f;
    trail->startColor = Color(1, 1, 1, 0.9f);
    trail->endColor = Color(1, 1, 1, 0);
    // Sweeps from x = 1.6 to -2.6 at the red spawner's depth and ends inside the red zone, which
    // spans -3 to -2.1. A loop count of -1 repeats it without end.
    DOMoveX(go->transform(), -2.6f, 1.2f).SetEase(Ease::InOutSine).SetLoops(-1, LoopType::Restart);
    gc->TutorialTrailObject = go;
}

}  // namespace

void BuildSortingScene() {
    // The camera first: the controller reads it when it is created.
    GameObject* camGo = GameObject::Create("Main Camera");
    camGo->tag = "MainCamera";
    camGo->transform()->SetPosition({0, 12.5f, -3.2f});
    // From 12.5 units up at a 75 degree pitch, the view axis meets the floor about 12.5 / tan 75 =
    // 3.35 units ahead, near the board's centre.
    camGo->transform()->SetEulerAngles({75, 0, 0});
    auto* cam = camGo->AddComponent<Camera>();
    cam->backgroundColor = Color(0.80f, 0.86f, 0.93f, 1);
    GameObject* light = GameObject::Create("Directional Light");
    light->transform()->SetEulerAngles({55, -25, 0});
    light->AddComponent<Light>();

    auto* gc = GameObject::Create("Game Controller")->AddComponent<GameController>();

    BuildBoard();
    // 3 - 0.45 = 2.55, which sets each zone's outer edge flush with the wall's inner face.
    float zoneX = kBoardHalfWidth - kZoneWidth * 0.5f;
    BuildZone("Red Zone", -zoneX, kRedLayer, kRed);
    BuildZone("Blue Zone", zoneX, kBlueLayer, kBlue);
    // The height of 0.15 is half a cube. The spawner searches for neighbours at its own height, so
    // the query is level with the cubes lying on the floor.
    BuildSpawner("Red Spawn Point", {0, 0.15f, 2.2f}, TargetTemplate("Red Target", kRedLayer, kRed));
    BuildSpawner("Blue Spawn Point", {0, 0.15f, -2.2f}, TargetTemplate("Blue Target", kBlueLayer, kBlue));

    GameObject* pusherGo = GameObject::Create("Pusher");
    // Starts at z = -8, beyond the south wall's outer face at -5.6, so it touches no cube before
    // it is moved.
    pusherGo->transform()->SetPosition({0, 0.5f, -kBoardHalfDepth - 3});
    // A kinematic body is not moved by contacts: it shoves cubes without being pushed back.
    pusherGo->AddComponent<Rigidbody>()->SetKinematic(true);
    auto* capsule = pusherGo->AddComponent<CapsuleCollider>();
    capsule->SetRadius(0.35f);
    capsule->SetHeight(1.0f);
    Shape("Pusher Visual", pusherGo->transform(), {0, 0, 0}, MeshGen::Capsule(0.35f, 1.0f), Color(0.98f, 0.8f, 0.3f, 1));
    auto* pusher = pusherGo->AddComponent<FingerPusher>();
    // The limits are pulled in by the capsule's radius, so its side, not its centre, stops at the
    // wall: x stays within 2.65 of the middle and z within 4.65.
    pusher->boundsMin = {-kBoardHalfWidth + 0.35f, -kBoardHalfDepth + 0.35f};
    pusher->boundsMax = {kBoardHalfWidth - 0.35f, kBoardHalfDepth - 0.35f};
    pusher->maxSpeed = 14.0f;

    GameObject* confettiGo = GameObject::Create("Confetti");
    confettiGo->transform()->SetPosition({0, 2.5f, 0});
    auto* confetti = confettiGo->AddComponent<ParticleSystem>();
    // The burst waits until something plays it through the reference kept in gc->Confetti.
    confetti->desc.playOnAwake = false;
    confetti->desc.burstCount = 150;
    confetti->desc.startSpeed = 7;
    confetti->desc.startLifetime = 2.2f;
    confetti->desc.gravity = 0.5f;
    confetti->desc.startSize = 0.14f;
    confetti->desc.startColor = Color(1.0f, 0.85f, 0.25f, 1);
    confetti->desc.endColor = Color(0.95f, 0.35f, 0.6f, 0);
    gc->Confetti = confetti;

    BuildTutorialTrail(gc);
    BuildInterface(gc);
}
