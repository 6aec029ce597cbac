/*
 * Builds the runner showcase in code: camera, light, canvas, track, start barriers, a pair of
 * gates, four pick-ups and an enemy. The helpers for gates, pick-ups and the enemy create the
 * objects, attach the game component and fill in the references it uses later. The components'
 * Start methods then finish the scene: gates write their numbers and may trade places, and the
 * enemy's animator comes on. Two small components also live here, one holding the gate numbers
 * over their gates and one turning the first press into open barriers.
 */
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/World.h"
#include "game/minigames/Collectable.h"
#include "game/minigames/DividerManager.h"
#include "game/minigames/EnemyController.h"
#include "game/minigames/Gate.h"
#include "game/minigames/GateManager.h"
#include "game/minigames/MinigameScenes.h"
#include "game/minigames/SceneKit.h"
#include "engine/scene/Camera.h"
#include "game/widgets/FPSCounter.h"

using namespace Korvane;
using namespace Korvane::Pelmora;
using namespace Korvane::Pelmora::SceneKit;

namespace {

// Keeps an interface label over a point of the world (gate numbers).
class WorldLabelAnchor : public Component {
public:
    Ref<Transform> target;
    Vector3 offset{0, 0, 0};
    // Runs after the frame's Update calls, so the label uses the positions that camera and target
    // have reached by then.
    void LateUpdate() override {
        Camera* cam = Camera::main();
        if (!cam || !target) return;
        Vector3 s = cam->WorldToScreenPoint(target->position() + offset);
        // A point behind the camera has no sensible place on the screen, so the label stays where
        // it last was.
        if (s.z > 0) transform()->SetPosition({s.x, s.y, 0});
    }
};

// The showcase's only input: the first press opens the start barriers.
class RunnerShowcase : public Component {
public:
    Ref<DividerManager> dividers;
    void Update() override {
        // Without dividers a press is ignored and the component stays on, still waiting.
        if (!Input::GetMouseButtonDown(0) || !dividers) return;
        dividers->DisableColliders();
        // Switching itself off ends the polling, so later presses do nothing.
        SetEnabled(false);
    }
};

const Color kGood{0.3f, 0.85f, 0.45f, 1};
const Color kBad{0.95f, 0.32f, 0.28f, 1};

// Builds one gate standing on pos, a world position even though the gate has a parent. The number
// goes on the canvas, not under the gate, which is why the canvas transform is passed in.
Gate* BuildGate(const std::string& name, Transform* parent, const Vector3& pos, int power, Color colour,
                Transform* canvas) {
    GameObject* go = GameObject::Create(name, parent);
    go->transform()->SetPosition(pos);
    auto* gate = go->AddComponent<Gate>();
    gate->gatePower = power;
    auto* trigger = go->AddComponent<BoxCollider>();
    trigger->SetSize({2.4f, 2.4f, 0.3f});
    // Half the height, so the box reaches from the gate's foot at 0 up to 2.4.
    trigger->SetCenter({0, 1.2f, 0});
    trigger->SetTrigger(true);
    const Color post(0.92f, 0.92f, 0.95f, 1);
    // The posts' inner faces are at 1.25 - 0.075 = 1.175 on each side, which the 2.35 wide panel
    // fills exactly.
    Shape("Post Left", go->transform(), {-1.25f, 1.2f, 0}, MeshGen::Box({0.15f, 2.4f, 0.15f}), post);
    Shape("Post Right", go->transform(), {1.25f, 1.2f, 0}, MeshGen::Box({0.15f, 2.4f, 0.15f}), post);
    GameObject* panel = Shape("Panel", go->transform(), {0, 1.2f, 0}, MeshGen::Box({2.35f, 2.3f, 0.04f}),
                              Color(colour.r, colour.g, colour.b, 0.55f));
    panel->GetComponent<MeshRenderer>()->material.outline = false;

    RectTransform* labelRt = Box(name + " Text", canvas, {0, 0}, {0, 0}, {300, 140});
    // Left empty because Gate::Start writes the text from gatePower.
    gate->_gateText = Write(labelRt, "", 96, Color::White());
    auto* anchor = labelRt->gameObject()->AddComponent<WorldLabelAnchor>();
    // Following the gate's own transform keeps the number with its gate when GateManager swaps the
    // pair.
    anchor->target = go->transform();
    anchor->offset = {0, 1.5f, 0};
    return gate;
}

// Builds a pick-up as a trigger sphere with two nested glass shells, a looping sparkle and a burst
// that waits for ShowEffect.
Collectable* BuildCollectable(const std::string& name, const Vector3& pos, bool positive, const Material& glass) {
    GameObject* go = GameObject::Create(name);
    go->transform()->SetPosition(pos);
    auto* item = go->AddComponent<Collectable>();
    auto* trigger = go->AddComponent<SphereCollider>();
    trigger->SetRadius(0.45f);
    trigger->SetTrigger(true);
    auto* shell = Shape("Glass", go->transform(), {0, 0, 0}, MeshGen::Sphere(0.45f), Color::White());
    auto* inner = Shape("Inner Glass", go->transform(), {0, 0, 0}, MeshGen::Sphere(0.3f), Color::White());
    item->glassMesh = shell->GetComponent<MeshRenderer>();
    item->innerGlassMesh = inner->GetComponent<MeshRenderer>();

    GameObject* fx = GameObject::Create("FX", go->transform());
    auto* sparkle = fx->AddComponent<ParticleSystem>();
    sparkle->desc.loop = true;
    sparkle->desc.burstCount = 0;
    // A steady stream with no burst: 12 a second, each living 0.8 s, keeps about 10 particles in
    // the air.
    sparkle->desc.rateOverTime = 12;
    sparkle->desc.startSpeed = 0.6f;
    sparkle->desc.startLifetime = 0.8f;
    sparkle->desc.startSize = 0.08f;
    item->_fxObject.particleEffects.emplace_back(sparkle);

    GameObject* burst = GameObject::Create("Collect Burst", go->transform());
    // Not added to particleEffects, so Recolour leaves the burst's colour alone.
    auto* ps = burst->AddComponent<ParticleSystem>();
    // The burst must wait for ShowEffect instead of playing when the scene starts.
    ps->desc.playOnAwake = false;
    ps->desc.burstCount = 40;
    ps->desc.startSpeed = 4;
    ps->desc.startLifetime = 0.6f;
    item->collectParticle = burst;

    // Comes after the sparkle is listed, because Recolour reaches only the effects already in
    // particleEffects.
    item->SetCollectableType(positive);
    // Replaces the plain white that Shape gave both shells.
    item->SetGlassMaterial(glass);
    return item;
}

// Makes a controller with one layer and one state, whose pose is computed by a function instead of
// read from a clip.
std::shared_ptr<const AnimatorController> EnemyAnimation() {
    auto c = std::make_shared<AnimatorController>();
    AnimatorLayerDesc layer;
    AnimatorStateDesc idle;
    idle.name = "Idle";
    idle.length = 1.6f;
    idle.pose = [](Pose& pose, float t, const Animator&) {
        // One full wave per unit of t, 12 degrees each way. At t = 0.25 the left arm is at 32, the
        // right at -32 and the head is turned by 12.
        float swing = std::sin(t * 2 * Mathf::PI) * 12.0f;
        pose.SetLocalEulerAngles(HumanBodyBones::LeftUpperArm, {0, 0, 20 + swing});
        pose.SetLocalEulerAngles(HumanBodyBones::RightUpperArm, {0, 0, -20 - swing});
        pose.SetLocalEulerAngles(HumanBodyBones::Head, {0, swing, 0});
    };
    layer.states.push_back(idle);
    c->layers.push_back(layer);
    return c;
}

// Builds the enemy as capsules that serve both as ragdoll bodies and as the bones the animator
// poses. It is returned with the animator off; EnemyController::Start turns that on.
EnemyController* BuildEnemy(const Vector3& pos) {
    GameObject* root = GameObject::Create("Enemy");
    root->transform()->SetPosition(pos);
    // Half a turn, so the enemy faces back down the track towards the camera.
    root->transform()->SetEulerAngles({0, 180, 0});
    auto* anim = root->AddComponent<Animator>();
    auto* enemy = root->AddComponent<EnemyController>();
    enemy->_animator = anim;
    const Color skin(0.55f, 0.25f, 0.6f, 1);

    // Ragdoll parts: each its own body, authored asleep so no step moves them before
    // the controller's first frame.
    auto part = [&](const std::string& name, Transform* parent, const Vector3& local, float radius, float height) {
        GameObject* go = Shape(name, parent, local, MeshGen::Capsule(radius, height), skin);
        auto* rb = go->AddComponent<Rigidbody>();
        rb->SetKinematic(true);
        rb->SetDetectCollisions(false);
        auto* col = go->AddComponent<CapsuleCollider>();
        col->SetRadius(radius);
        col->SetHeight(height);
        // EnemyController::Start works through this list, so a part left out of it would not be
        // put to sleep there.
        enemy->_rbs.emplace_back(rb);
        return go;
    };
    // Hips come first because the other parts are their children, with offsets measured from them:
    // the head's centre is at 1.15 + 0.75 = 1.9 and the legs' at 1.15 - 0.75 = 0.4 above the root.
    GameObject* hips = part("Hips", root->transform(), {0, 1.15f, 0}, 0.32f, 0.9f);
    GameObject* head = part("Head", hips->transform(), {0, 0.75f, 0}, 0.25f, 0.5f);
    GameObject* armL = part("Left Arm", hips->transform(), {-0.45f, 0.15f, 0}, 0.1f, 0.7f);
    GameObject* armR = part("Right Arm", hips->transform(), {0.45f, 0.15f, 0}, 0.1f, 0.7f);
    GameObject* legL = part("Left Leg", hips->transform(), {-0.16f, -0.75f, 0}, 0.12f, 0.75f);
    GameObject* legR = part("Right Leg", hips->transform(), {0.16f, -0.75f, 0}, 0.12f, 0.75f);

    // Maps the parts to the bones a pose can address; the idle pose turns the head and upper arms.
    HumanRig rig;
    rig.hips = hips->transform();
    rig.head = head->transform();
    rig.leftUpperArm = armL->transform();
    rig.rightUpperArm = armR->transform();
    rig.leftUpperLeg = legL->transform();
    rig.rightUpperLeg = legR->transform();
    anim->SetRig(rig);
    anim->SetController(EnemyAnimation());
    anim->SetEnabled(false);  // the controller switches it on
    return enemy;
}

}  // namespace

// Lays the scene out along +z from the camera: barriers at 0.5, pick-ups at 5, gates at 12,
// pick-ups at 18 and the enemy at 26.
void BuildRunnerScene() {
    GameObject* camGo = GameObject::Create("Main Camera");
    camGo->tag = "MainCamera";
    camGo->transform()->SetPosition({0, 5.5f, -7.5f});
    camGo->transform()->SetEulerAngles({22, 0, 0});
    auto* cam = camGo->AddComponent<Camera>();
    cam->backgroundColor = Color(0.62f, 0.80f, 0.98f, 1);
    GameObject* light = GameObject::Create("Directional Light");
    light->transform()->SetEulerAngles({50, -30, 0});
    light->AddComponent<Light>();

    GameObject::Create("EventSystem")->AddComponent<EventSystem>();
    // Needed before the gates, whose labels are created under it.
    Canvas* canvas = CreateCanvas("Canvas", 0);

    // Centred 0.1 below zero and 0.2 thick, so the running surface is at y = 0. It spans z from -4
    // to 44 and x from -3 to 3.
    GameObject* track = Solid("Track", nullptr, {0, -0.1f, 20}, {6, 0.2f, 48}, Color(0.85f, 0.83f, 0.78f, 1));
    track->GetComponent<MeshRenderer>()->material.outline = false;

    auto* dividers = GameObject::Create("Start Barriers")->AddComponent<DividerManager>();
    // Barriers 1.2 wide on centres 1.6 apart leave gaps of 0.4 and block x from -2.2 to 2.2.
    for (float x : {-1.6f, 0.0f, 1.6f}) {
        // The count is read before this barrier is added, so the names run from 1 to 3.
        GameObject* barrier = Solid("Barrier " + std::to_string(dividers->_startColliders.size() + 1),
                                    dividers->transform(), {x, 0.5f, 0.5f}, {1.2f, 1.0f, 0.25f},
                                    Color(0.98f, 0.75f, 0.2f, 1));
        dividers->_startColliders.emplace_back(barrier);
    }
    GameObject::Create("Showcase")->AddComponent<RunnerShowcase>()->dividers = dividers;

    GameObject* pair = GameObject::Create("Gate Pair");
    auto* gates = pair->AddComponent<GateManager>();
    // At 1.5 from the middle, the outer post ends at 1.5 + 1.25 + 0.075 = 2.825, inside the
    // track's edge at 3. These sides are only the starting ones, since GateManager may swap them.
    gates->_correctGate = BuildGate("Gate Correct", pair->transform(), {-1.5f, 0, 12}, 5, kGood, canvas->transform());
    gates->_incorrectGate = BuildGate("Gate Incorrect", pair->transform(), {1.5f, 0, 12}, -3, kBad, canvas->transform());

    Material glass(ShaderKind::ToonLit);
    glass.SetMainColor(Color(0.75f, 0.9f, 1.0f, 0.6f));
    glass.outline = false;
    // A centre at 0.6 and a radius of 0.45 leave the glass 0.15 above the track. The kinds change
    // sides between the two rows.
    BuildCollectable("Collectable Positive 1", {-1.5f, 0.6f, 5}, true, glass);
    BuildCollectable("Collectable Negative 1", {1.5f, 0.6f, 5}, false, glass);
    BuildCollectable("Collectable Positive 2", {1.5f, 0.6f, 18}, true, glass);
    BuildCollectable("Collectable Negative 2", {-1.5f, 0.6f, 18}, false, glass);

    BuildEnemy({0, 0, 26});
    AddFpsLabel(canvas->transform());
}
