/*
 * Builds in code the characters, hazards, fences and effects that levels are put together from.
 * RegisterNpcTemplates hands builder functions to the placement and resource registries under
 * fixed names, and each call of a builder makes one object. For an NPC, a Look becomes a set of
 * coloured meshes once per kind, BuildRig hangs them on bones, and BuildNpc adds physics, rope
 * wraps, icon and ragdoll and links the components to one another. Instances share their meshes
 * through static storage, while each renderer gets its own material. Placement overrides then
 * change fields on the built object.
 */
#include "game/npc/NpcTemplates.h"

#include <cmath>
#include <functional>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/anim/Animator.h"
#include "game/widgets/FaceTowardsCamera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "game/core/Placements.h"
#include "game/npc/Npc.h"
#include "game/npc/NpcReactions.h"
#include "game/npc/NpcWander.h"
#include "game/npc/Npc_AnimationController.h"
#include "game/npc/Npc_Capturable.h"
#include "game/npc/Obstacle.h"
#include "game/npc/PowerText.h"
#include "game/npc/Ragdoll.h"
#include "game/npc/Spawn_Fence.h"
#include "engine/physics/Physics.h"
#include "engine/render/Mesh.h"
#include "engine/rope/Rope.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Renderers.h"
#include "engine/ui/Ui.h"

using nlohmann::json;

namespace {

// ------------------------------------------------------------------ mesh building

Matrix4 At(Vector3 p, Vector3 euler = Vector3(0), Vector3 scale = Vector3(1)) {
    // Translation times rotation times scale, so a point is scaled first, turned next and moved
    // last. The beanie's sphere of radius 0.225 with a y scale of 0.75 is squashed to about 0.17
    // about its own centre and only then raised by 0.27.
    Matrix4 m = glm::translate(Matrix4(1.0f), p);
    m = m * glm::mat4_cast(Quat::Euler(euler));
    return glm::scale(m, scale);
}

// The part comes by value, so painting it leaves the caller's mesh alone. Colour is set before the
// append because afterwards its vertices can no longer be told from the rest of the figure.
void Add(Mesh& into, Mesh part, Color c, const Matrix4& where) {
    part.SetColor(c);
    into.Append(part, where);
}

std::shared_ptr<Mesh> Share(Mesh m) { return std::make_shared<Mesh>(std::move(m)); }

// One renderer per bone: the shape's colours live in the vertices, so the burned figure
// can reuse the same meshes under a dark material.
MeshRenderer* Draw(GameObject* go, std::shared_ptr<Mesh> mesh, Color tint = Color::White(),
                   ShaderKind kind = ShaderKind::ToonLit) {
    auto* mr = go->AddComponent<MeshRenderer>();
    mr->SetMesh(std::move(mesh));
    // Assigning the material replaces it whole, so the tint has to be set after this line or it
    // would be lost.
    mr->material = Material(kind);
    mr->material.SetMainColor(tint);
    return mr;
}

GameObject* Child(const std::string& name, Transform* parent, Vector3 localPos = Vector3(0)) {
    GameObject* go = GameObject::Create(name, parent);
    go->transform()->SetLocalPosition(localPos);
    return go;
}

// ------------------------------------------------------------------ characters

enum class Hat { None, PoliceCap, Beanie };

// What sets one kind of character apart. The colours and flags are baked into the meshes by
// HeadMesh, TorsoMesh and MakeBody; the scale is not, and BuildNpc applies it to the model, the
// colliders and the ragdoll separately.
struct Look {
    Color top, sleeves, trousers, skin, shoes, accent;
    Hat hat = Hat::None;
    bool sunglasses = false;
    bool chestNumber = false;  // the prison number patch
    bool badge = false;
    bool chain = false;
    float scale = 1.0f;
};

const Color kSkin{0.96f, 0.78f, 0.62f, 1};
const Color kDark{0.12f, 0.12f, 0.14f, 1};

Look PrisonerLook() {
    Look l;
    l.top = l.trousers = Color(1.0f, 0.5f, 0.1f, 1);
    // MakeBody paints the upper arm with the top's colour and only the lower arm with this one, so
    // a skin colour here bares the arm from the elbow down.
    l.sleeves = kSkin;  // short sleeves
    l.skin = kSkin;
    l.shoes = Color(0.25f, 0.22f, 0.2f, 1);
    l.accent = Color(0.97f, 0.97f, 0.95f, 1);
    l.chestNumber = true;
    return l;
}

// The trousers' colour is also the cap's, and the accent serves both the cap's front plate and the
// chest badge, so changing either changes two places.
Look PoliceLook() {
    Look l;
    l.top = l.sleeves = Color(0.2f, 0.38f, 0.86f, 1);
    l.trousers = Color(0.1f, 0.14f, 0.36f, 1);
    l.skin = Color(0.86f, 0.64f, 0.48f, 1);
    l.shoes = kDark;
    l.accent = Color(0.98f, 0.8f, 0.2f, 1);
    l.hat = Hat::PoliceCap;
    l.badge = true;
    return l;
}

Look BossLook() {
    Look l;
    l.top = l.sleeves = l.trousers = Color(0.52f, 0.14f, 0.58f, 1);
    l.skin = Color(0.9f, 0.7f, 0.55f, 1);
    l.shoes = kDark;
    l.accent = Color(1.0f, 0.82f, 0.18f, 1);
    l.hat = Hat::Beanie;
    l.sunglasses = true;
    l.chain = true;
    // The boss shares the others' proportions and is only enlarged: its capsule of height 1.8
    // becomes 2.43.
    l.scale = 1.35f;
    return l;
}

// One mesh per bone, held by shared pointers. Left and right limbs, and all NPCs of a kind, use
// the same ones, so editing a mesh in place would change them together.
struct BodyMeshes {
    std::shared_ptr<Mesh> pelvis, torso, neck, head, upperArm, lowerArm, hand, upperLeg, lowerLeg, foot;
    std::shared_ptr<Mesh> arm, leg;  // whole straight limbs, for the burned figure
};

// Modelled from the head bone's origin, which lies at the bottom of the skull, with the face
// towards +z. The skull's centre is at height 0.2 with radius 0.21, so it spans -0.01 to 0.41;
// hats and glasses are placed against those numbers.
Mesh HeadMesh(const Look& l) {
    Mesh m;
    Add(m, MeshGen::Sphere(0.21f, 16, 10), l.skin, At({0, 0.2f, 0}));
    // The eyes' centres lie about 0.2 from the skull's centre, just under its radius of 0.21, so
    // these balls of radius 0.03 are sunk in but still stick out by about 0.02.
    Add(m, MeshGen::Sphere(0.03f, 6, 4), kDark, At({-0.075f, 0.23f, 0.185f}));
    Add(m, MeshGen::Sphere(0.03f, 6, 4), kDark, At({0.075f, 0.23f, 0.185f}));
    Add(m, MeshGen::Box({0.08f, 0.02f, 0.02f}), Color(0.6f, 0.3f, 0.25f, 1), At({0, 0.12f, 0.2f}));
    switch (l.hat) {
        case Hat::PoliceCap:
            // A radius of 0.225 is slightly more than the skull's 0.21, which keeps the skin from
            // poking through the side of the cap.
            Add(m, MeshGen::Cylinder(0.225f, 0.12f, 16), l.trousers, At({0, 0.36f, 0}));
            Add(m, MeshGen::Box({0.32f, 0.025f, 0.16f}), kDark, At({0, 0.31f, 0.17f}));
            Add(m, MeshGen::Box({0.06f, 0.06f, 0.02f}), l.accent, At({0, 0.37f, 0.225f}));
            break;
        case Hat::Beanie:
            Add(m, MeshGen::Sphere(0.225f, 16, 8), kDark, At({0, 0.27f, 0}, Vector3(0), {1, 0.75f, 1}));
            break;
        case Hat::None: break;
    }
    if (l.sunglasses) Add(m, MeshGen::Box({0.3f, 0.07f, 0.04f}), kDark, At({0, 0.23f, 0.19f}));
    return m;
}

Mesh TorsoMesh(const Look& l) {
    Mesh m;
    Add(m, MeshGen::Capsule(0.23f, 0.62f, 16, 4), l.top, At({0, 0.06f, 0}));
    if (l.chestNumber) Add(m, MeshGen::Box({0.2f, 0.12f, 0.03f}), l.accent, At({0.07f, 0.16f, 0.22f}));
    if (l.badge) Add(m, MeshGen::Box({0.07f, 0.08f, 0.03f}), l.accent, At({-0.1f, 0.17f, 0.22f}));
    if (l.chain) {
        std::vector<Vector3> ring;
        // A closed ring that hangs lower in front. At i = 0 the angle is 0, giving z = 0.17 and a
        // height of 0.3 - 0.09 = 0.21; at i = 10, behind the neck, the height is 0.3. The start
        // point is not repeated, since the tube is marked closed.
        for (int i = 0; i < 20; ++i) {
            float a = 6.2831853f * static_cast<float>(i) / 20.0f;
            ring.push_back({0.17f * std::sin(a), 0.3f - 0.09f * (1 + std::cos(a)) * 0.5f, 0.17f * std::cos(a)});
        }
        MeshGen::TubeDesc d;
        d.radius = 0.022f;
        d.closed = true;
        d.sides = 6;
        Add(m, MeshGen::Tube(ring, d), l.accent, At(Vector3(0)));
    }
    return m;
}

// Shapes a kind's meshes around the joints they will hang from: a limb's origin is its upper joint
// and its shape lies along -y. Turning the bone therefore swings the limb from the shoulder,
// elbow, hip or knee rather than around its middle.
BodyMeshes MakeBody(const Look& l) {
    BodyMeshes b;
    Mesh pelvis;
    Add(pelvis, MeshGen::Box({0.42f, 0.22f, 0.27f}), l.trousers, At(Vector3(0)));
    Add(pelvis, MeshGen::Box({0.44f, 0.05f, 0.29f}), kDark, At({0, 0.1f, 0}));
    b.pelvis = Share(std::move(pelvis));
    b.torso = Share(TorsoMesh(l));
    Mesh neck;
    Add(neck, MeshGen::Cylinder(0.08f, 0.12f, 12), l.skin, At({0, 0.04f, 0}));
    b.neck = Share(std::move(neck));
    b.head = Share(HeadMesh(l));
    Mesh upperArm, lowerArm, hand, upperLeg, lowerLeg, foot;
    Add(upperArm, MeshGen::Capsule(0.075f, 0.36f, 10, 3), l.top, At({0, -0.15f, 0}));
    Add(lowerArm, MeshGen::Capsule(0.065f, 0.32f, 10, 3), l.sleeves, At({0, -0.13f, 0}));
    Add(hand, MeshGen::Sphere(0.08f, 10, 6), l.skin, At({0, -0.04f, 0}));
    Add(upperLeg, MeshGen::Capsule(0.095f, 0.44f, 10, 3), l.trousers, At({0, -0.19f, 0}));
    Add(lowerLeg, MeshGen::Capsule(0.085f, 0.4f, 10, 3), l.trousers, At({0, -0.17f, 0}));
    Add(foot, MeshGen::Box({0.13f, 0.09f, 0.26f}), l.shoes, At({0, -0.03f, 0.05f}));
    b.upperArm = Share(std::move(upperArm));
    b.lowerArm = Share(std::move(lowerArm));
    b.hand = Share(std::move(hand));
    b.upperLeg = Share(std::move(upperLeg));
    b.lowerLeg = Share(std::move(lowerLeg));
    b.foot = Share(std::move(foot));
    Mesh arm, leg;
    // Joins the limb parts from the shared meshes, because the local ones have been moved from by
    // now. The offsets repeat BuildRig's bone offsets and must change with them: the hand at -0.59
    // is -0.3 for the elbow plus -0.29 for the wrist, and the foot at -0.72 is -0.38 plus -0.34.
    arm.Append(*b.upperArm);
    arm.Append(*b.lowerArm, At({0, -0.3f, 0}));
    arm.Append(*b.hand, At({0, -0.59f, 0}));
    leg.Append(*b.upperLeg);
    leg.Append(*b.lowerLeg, At({0, -0.38f, 0}));
    leg.Append(*b.foot, At({0, -0.72f, 0}));
    b.arm = Share(std::move(arm));
    b.leg = Share(std::move(leg));
    return b;
}

// Each kind's figure is built the first time a level has one: most levels lack a kind.
const BodyMeshes& BodyFor(NpcType type) {
    // The function statics make each figure once and keep it until the program ends, so the
    // returned reference stays valid. A later change to a Look has no effect on a figure already
    // built.
    if (type == NpcType::police) {
        static const BodyMeshes police = MakeBody(PoliceLook());
        return police;
    }
    if (type == NpcType::boss) {
        static const BodyMeshes boss = MakeBody(BossLook());
        return boss;
    }
    // A type that is neither police nor boss ends up here and is drawn as a prisoner.
    static const BodyMeshes prisoner = MakeBody(PrisonerLook());
    return prisoner;
}

// A null mesh gives a bare joint, as the spine is. The drawn bones cast no shadows of their own;
// BuildNpc puts a BlobShadow on the whole model instead.
GameObject* Bone(const char* name, Transform* parent, Vector3 at, std::shared_ptr<Mesh> mesh) {
    GameObject* go = Child(name, parent, at);
    if (mesh) {
        MeshRenderer* mr = Draw(go, std::move(mesh));
        mr->castShadow = false;
    }
    return go;
}

// The posable figure under `model`; feet at the model's origin, facing +z.
HumanRig BuildRig(Transform* model, const BodyMeshes& m) {
    // Offsets are relative to the parent bone and add up from the hips at 0.85: spine 0.95, chest
    // 1.15, neck 1.49, head 1.55. Downwards, 0.85 - 0.06 - 0.38 - 0.34 leaves the ankle at 0.07,
    // and the foot's box below it ends at about the floor. No bone is rotated, since the poses in
    // NpcPoses.cpp give their angles from that state.
    HumanRig r;
    GameObject* hips = Bone("Hips", model, {0, 0.85f, 0}, m.pelvis);
    GameObject* spine = Bone("Spine", hips->transform(), {0, 0.1f, 0}, nullptr);
    GameObject* chest = Bone("Chest", spine->transform(), {0, 0.2f, 0}, m.torso);
    GameObject* neck = Bone("Neck", chest->transform(), {0, 0.34f, 0}, m.neck);
    GameObject* head = Bone("Head", neck->transform(), {0, 0.06f, 0}, m.head);
    r.hips = hips->transform();
    r.spine = spine->transform();
    r.chest = chest->transform();
    r.neck = neck->transform();
    r.head = head->transform();
    for (int side = 0; side < 2; ++side) {
        // Left is -x for a figure facing +z. The same meshes serve both sides and only the x of
        // the shoulder and the hip is mirrored.
        float x = side == 0 ? -1.0f : 1.0f;
        const char* s = side == 0 ? "Left" : "Right";
        GameObject* ua = Bone((std::string(s) + " Upper Arm").c_str(), chest->transform(), {0.3f * x, 0.26f, 0}, m.upperArm);
        GameObject* la = Bone((std::string(s) + " Lower Arm").c_str(), ua->transform(), {0, -0.3f, 0}, m.lowerArm);
        GameObject* hd = Bone((std::string(s) + " Hand").c_str(), la->transform(), {0, -0.29f, 0}, m.hand);
        GameObject* ul = Bone((std::string(s) + " Upper Leg").c_str(), hips->transform(), {0.12f * x, -0.06f, 0}, m.upperLeg);
        GameObject* ll = Bone((std::string(s) + " Lower Leg").c_str(), ul->transform(), {0, -0.38f, 0}, m.lowerLeg);
        GameObject* ft = Bone((std::string(s) + " Foot").c_str(), ll->transform(), {0, -0.34f, 0}, m.foot);
        if (side == 0) {
            r.leftUpperArm = ua->transform();
            r.leftLowerArm = la->transform();
            r.leftHand = hd->transform();
            r.leftUpperLeg = ul->transform();
            r.leftLowerLeg = ll->transform();
            r.leftFoot = ft->transform();
        } else {
            r.rightUpperArm = ua->transform();
            r.rightLowerArm = la->transform();
            r.rightHand = hd->transform();
            r.rightUpperLeg = ul->transform();
            r.rightLowerLeg = ll->transform();
            r.rightFoot = ft->transform();
        }
    }
    return r;
}

// Coils of rope around the figure. They sit inside it as hairlines until "_Grow" swells
// each coil to its thickness (the object's scale turns _Grow 1 into 5 cm).
constexpr float kWrapUnit = 0.05f;
const Color kRopeColour{0.88f, 0.74f, 0.47f, 1};

// Makes one closed ring per height and joins them in a single mesh. Radius and heights are given
// in model units and divided by kWrapUnit, because BuildWrap shrinks the object by that factor: a
// radius of 0.4 is stored as 8 and drawn as 0.4 again. The tube's own radius of 0.002 is not
// divided, so it comes out at 0.0001, the hairline.
std::shared_ptr<Mesh> CoilMesh(float radius, std::initializer_list<float> heights) {
    Mesh m;
    MeshGen::TubeDesc d;
    d.radius = 0.002f;
    d.sides = 8;
    d.closed = true;
    for (float h : heights) {
        std::vector<Vector3> ring;
        for (int i = 0; i < 28; ++i) {
            float a = 6.2831853f * static_cast<float>(i) / 28.0f;
            // A slight tilt makes the stack read as one wound rope.
            ring.push_back(Vector3(std::sin(a) * radius, h + 0.04f * std::sin(a), std::cos(a) * radius) / kWrapUnit);
        }
        m.Append(MeshGen::Tube(ring, d));
    }
    m.SetColor(kRopeColour);
    return Share(std::move(m));
}

// The coils are shared between NPCs, but "_Grow" is set on this renderer's own material, so one
// NPC's rope can swell while the others' stay hidden. The scale must remain kWrapUnit, as CoilMesh
// has already divided by it.
GameObject* BuildWrap(const char* name, Transform* model, std::shared_ptr<Mesh> coils) {
    GameObject* go = Child(name, model);
    go->transform()->SetLocalScale(Vector3(kWrapUnit));
    MeshRenderer* mr = Draw(go, std::move(coils));
    mr->material.outline = false;
    mr->material.SetFloat("_Grow", 0.0f);
    return go;
}

// A yellow badge with a red "!", turned to the camera while shown.
Transform* BuildReactionIcon(Transform* npc, float height) {
    static std::shared_ptr<Mesh> mesh = [] {
        Mesh m;
        // A quarter turn around x lays the cylinder's axis along z, so the badge shows its round
        // face. The bar and the dot sit at z = -0.04, on the -z face of a disc that is 0.05 thick.
        Add(m, MeshGen::Cylinder(0.3f, 0.05f, 24), Color(1.0f, 0.86f, 0.15f, 1), At(Vector3(0), {90, 0, 0}));
        Add(m, MeshGen::Box({0.08f, 0.28f, 0.03f}), Color(0.9f, 0.12f, 0.1f, 1), At({0, 0.06f, -0.04f}));
        Add(m, MeshGen::Sphere(0.05f, 10, 8), Color(0.9f, 0.12f, 0.1f, 1), At({0, -0.15f, -0.04f}));
        return Share(std::move(m));
    }();
    // Two objects: the anchor holds the height over the NPC's origin, and the icon below it can be
    // scaled and turned without losing that height. The icon starts at scale zero, so it cannot be
    // seen until something enlarges it.
    GameObject* anchor = Child("Reaction", npc, {0, height, 0});
    GameObject* icon = Child("Reaction Icon", anchor->transform());
    icon->transform()->SetLocalScale(Vector3(0));
    MeshRenderer* mr = Draw(icon, mesh, Color::White(), ShaderKind::UnlitColor);
    mr->material.outline = false;
    // Starts switched off. BuildNpc fetches this component from the returned icon and keeps it in
    // reactionFaceCamera, so it must sit on the icon and not on the anchor.
    icon->AddComponent<FaceTowardsCamera>()->SetEnabled(false);
    return icon->transform();
}

ParticleSystem* AddParticles(GameObject* go, const ParticleSystem::Desc& desc) {
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->desc = desc;
    return ps;
}

// The common start for the effects here; callers then change the fields they need. The duration is
// set equal to the particle lifetime, so an effect whose children play longer has to raise it, as
// the barrel's does.
ParticleSystem::Desc Burst(int count, float speed, float life, float size, Color from, Color to) {
    ParticleSystem::Desc d;
    d.burstCount = count;
    d.startSpeed = speed;
    d.startLifetime = life;
    d.duration = life;
    d.startSize = size;
    d.startColor = from;
    d.endColor = to;
    return d;
}

// The burned figure: six bodies held together by ball joints, spaced so that the shapes
// do not touch at rest. Inactive until the NPC burns.
Ragdoll* BuildRagdoll(Transform* npc, const BodyMeshes& m, float scale) {
    // A child of the NPC's unscaled root and not of the model, so it needs the character's scale
    // itself.
    GameObject* root = Child("Ragdoll", npc);
    root->transform()->SetLocalScale(Vector3(scale));
    auto* ragdoll = root->AddComponent<Ragdoll>();
    const Color charred{0.17f, 0.14f, 0.13f, 1};
    // One body of the figure: where it stands, its collider and the mesh drawn for it. The mesh
    // has its origin at a joint while the body's is at its centre, and lookAt makes up the
    // difference.
    struct Part {
        const char* name;
        Vector3 at;
        int shape;  // 0 box, 1 sphere, 2 capsule
        Vector3 size;  // box size; sphere radius in x; capsule radius, height
        std::shared_ptr<Mesh> look;
        Vector3 lookAt;
    };
    // Places and mesh offsets add up to the standing rig, so the burned figure takes over in the
    // same stance. The left arm's body at (-0.33, 1.07) plus (0.03, 0.34) gives (-0.3, 1.41), the
    // rig's shoulder; a leg's 0.36 + 0.43 gives 0.79, the rig's hip joint.
    const Part parts[] = {
        {"Torso", {0, 1.08f, 0}, 0, {0.46f, 0.66f, 0.28f}, m.torso, {0, 0.07f, 0}},
        {"Head", {0, 1.7f, 0}, 1, {0.21f, 0, 0}, m.head, {0, -0.15f, 0}},
        {"Left Arm", {-0.33f, 1.07f, 0}, 2, {0.075f, 0.64f, 0}, m.arm, {0.03f, 0.34f, 0}},
        {"Right Arm", {0.33f, 1.07f, 0}, 2, {0.075f, 0.64f, 0}, m.arm, {-0.03f, 0.34f, 0}},
        {"Left Leg", {-0.12f, 0.36f, 0}, 2, {0.085f, 0.7f, 0}, m.leg, {0, 0.43f, 0}},
        {"Right Leg", {0.12f, 0.36f, 0}, 2, {0.085f, 0.7f, 0}, m.leg, {0, 0.43f, 0}},
    };
    // Filled in the order of the parts table. The joins and the smoke below pick bodies by that
    // index (0 torso, 1 head, 2 and 3 arms, 4 and 5 legs), so reordering the table means
    // renumbering them.
    std::vector<Rigidbody*> bodies;
    for (const Part& p : parts) {
        GameObject* go = Child(p.name, root->transform(), p.at);
        auto* rb = go->AddComponent<Rigidbody>();
        rb->SetMass(0.25f);
        rb->SetDrag(0.1f);
        rb->SetAngularDrag(0.6f);
        Collider* col = nullptr;
        if (p.shape == 0) {
            auto* box = go->AddComponent<BoxCollider>();
            box->SetSize(p.size);
            col = box;
        } else if (p.shape == 1) {
            auto* sphere = go->AddComponent<SphereCollider>();
            sphere->SetRadius(p.size.x);
            col = sphere;
        } else {
            auto* cap = go->AddComponent<CapsuleCollider>();
            cap->SetRadius(p.size.x);
            cap->SetHeight(p.size.y);
            col = cap;
        }
        col->SetFriction(0.8f);
        // The mesh hangs on a child so that it can be shifted without moving the body or its
        // collider.
        GameObject* look = Child("Look", go->transform(), p.lookAt);
        Draw(look, p.look, charred);
        ragdoll->_rb.emplace_back(rb);
        ragdoll->_collider.emplace_back(col);
        bodies.push_back(rb);
    }
    // Each anchor is given in its own body's space, and at rest both must name the same point, or
    // the joint would pull the bodies as soon as it works. For the neck, 1.08 + 0.37 and 1.7 -
    // 0.25 are both 1.45; for the left hip, 1.08 - 0.35 and 0.36 + 0.37 are both 0.73.
    auto join = [&](int a, Vector3 anchorA, int b, Vector3 anchorB) {
        RagdollJoint j;
        j.body = bodies[static_cast<size_t>(a)];
        j.connectedBody = bodies[static_cast<size_t>(b)];
        j.anchor = anchorA;
        j.connectedAnchor = anchorB;
        ragdoll->joints.push_back(j);
    };
    join(0, {0, 0.37f, 0}, 1, {0, -0.25f, 0});          // neck
    join(0, {-0.29f, 0.28f, 0}, 2, {0.04f, 0.29f, 0});  // shoulders
    join(0, {0.29f, 0.28f, 0}, 3, {-0.04f, 0.29f, 0});
    join(0, {-0.12f, -0.35f, 0}, 4, {0, 0.37f, 0});     // hips
    join(0, {0.12f, -0.35f, 0}, 5, {0, 0.37f, 0});
    // Smoulders: smoke rising off the torso and a few embers, from the moment it burns.
    ParticleSystem::Desc smoke = Burst(6, 0.6f, 1.6f, 0.45f, Color(0.22f, 0.2f, 0.2f, 0.8f), Color(0.55f, 0.55f, 0.55f, 0));
    // Turns the one-off burst into a steady stream: it repeats and adds 16 particles a second. The
    // negative gravity is what makes the smoke climb.
    smoke.loop = true;
    smoke.rateOverTime = 16;
    smoke.gravity = -0.18f;
    smoke.spreadAngle = 25;
    smoke.sizeOverLifeEnd = 2.6f;
    AddParticles(Child("Smoke", bodies[0]->transform(), {0, 0.3f, 0}), smoke);
    ParticleSystem::Desc embers = Burst(8, 1.4f, 0.7f, 0.07f, Color(1.0f, 0.62f, 0.15f, 1), Color(1.0f, 0.2f, 0.05f, 0));
    embers.loop = true;
    embers.rateOverTime = 10;
    embers.gravity = -0.1f;
    embers.spreadAngle = 40;
    AddParticles(Child("Embers", bodies[0]->transform()), embers);
    root->SetActive(false);
    return ragdoll;
}

// Keeps the boss's meter over its head on screen; removes itself with the boss.
class CaptureMeterFollow : public Component {
public:
    Ref<Transform> target;
    Ref<RectTransform> meter;
    Vector3 offset{0, 3.3f, 0};

    // Runs in the late update, when the boss has normally moved for this frame, so the meter does
    // not trail behind it. The offset of 3.3 clears the boss's capsule, whose top is at about 2.5.
    void LateUpdate() override {
        Transform* t = target.get();
        if (!t) {
            // The boss is gone. This component sits on the canvas object, so destroying that takes
            // the meter with it.
            Destroy(gameObject());
            return;
        }
        Camera* cam = Camera::main();
        RectTransform* rt = meter.get();
        // Without a camera the meter keeps its last place until there is one again.
        if (!cam || !rt) return;
        Vector3 sp = cam->WorldToScreenPoint(t->position() + offset);
        rt->transform()->SetPosition(Vector3(sp.x, sp.y, 0));
        // A point behind the camera still projects to screen coordinates, so depth decides: zero
        // or less shrinks the meter to nothing. Scaling rather than deactivating leaves this
        // follower running.
        rt->transform()->SetLocalScale(Vector3(sp.z > 0 ? 1.0f : 0.0f));
    }
};

// An overlay canvas of its own (canvases draw in screen space, so it cannot hang under
// the boss), following the boss.
Slider* BuildCaptureMeter(Transform* boss, int tries) {
    // Created without a parent and named after the boss, so the boss should have its final name by
    // the time this is called.
    GameObject* canvasGo = GameObject::Create(boss->gameObject()->name + " Meter");
    auto* canvas = canvasGo->AddComponent<Canvas>();
    // Under the main canvas: the pause, settings and end screens cover it; the HUD keeps
    // to the edges, clear of the arena it follows the boss over.
    canvas->sortingOrder = -1;
    canvasGo->AddComponent<CanvasScaler>();
    RectTransform* bar = CreateUiObject("Meter", canvasGo->transform());
    bar->SetSizeDelta({190, 30});
    auto* back = bar->gameObject()->AddComponent<UiImage>();
    back->color = Color(0.1f, 0.08f, 0.12f, 0.85f);
    back->cornerRadius = 8;
    back->raycastTarget = false;
    RectTransform* area = CreateUiObject("Fill Area", bar);
    area->Stretch();
    // An inset of 4 on each side leaves a dark rim around the fill: of the bar's 190 by 30, the
    // fill area gets 182 by 22.
    area->SetOffsetMin({4, 4});
    area->SetOffsetMax({-4, -4});
    RectTransform* fill = CreateUiObject("Fill", area);
    fill->Stretch();
    auto* fillImage = fill->gameObject()->AddComponent<UiImage>();
    fillImage->color = Color(0.93f, 0.2f, 0.25f, 1);
    fillImage->cornerRadius = 5;
    fillImage->raycastTarget = false;
    auto* slider = bar->gameObject()->AddComponent<Slider>();
    slider->fillRect = fill;
    slider->transition = Selectable::Transition::None;
    // Only a display: the player cannot drag it, and its images let pointer hits through to what
    // lies below.
    slider->SetInteractable(false);
    slider->SetWholeNumbers(true);
    // The range is set before the value, so the value already fits when it arrives. With 3 tries
    // the bar starts full at 3 and moves in whole steps.
    slider->SetMaxValue(static_cast<float>(tries));
    slider->SetValue(static_cast<float>(tries));
    auto* follow = canvasGo->AddComponent<CaptureMeterFollow>();
    follow->target = boss;
    follow->meter = bar;
    return slider;
}

// What BuildNpc needs to know about a kind. The meshes are chosen by type through BodyFor, so of
// the look only the scale is read from here; new colours in a recipe would not show. The type and
// the boss flag are separate and have to agree.
struct NpcRecipe {
    const char* name;
    NpcType type;
    Look look;
    int captureTries;
    float speed;
    bool boss;
};

// Puts the physics and behaviour components on an unscaled root and the drawn figure on a "Model"
// child, then fills in the references between them by hand. Since the root stays at scale 1,
// whatever hangs directly on it has to include the character's scale in its own numbers.
GameObject* BuildNpc(const NpcRecipe& recipe, Transform* parent) {
    const BodyMeshes& meshes = BodyFor(recipe.type);
    // Built once for all kinds. The wraps hang under the scaled model, so the same coils fit the
    // boss: a radius of 0.4 is drawn as 0.54.
    static const std::shared_ptr<Mesh> bodyCoils = CoilMesh(0.4f, {0.98f, 1.1f, 1.22f, 1.34f});
    static const std::shared_ptr<Mesh> legCoils = CoilMesh(0.27f, {0.26f, 0.44f, 0.62f});
    const float s = recipe.look.scale;

    GameObject* go = GameObject::Create(recipe.name, parent);
    go->tag = "Npc";
    auto* rb = go->AddComponent<Rigidbody>();
    rb->SetMass(100.0f);
    rb->SetDrag(6.0f);
    rb->SetUseGravity(false);
    // Upright and on the ground: only the walk and the pushes of others move it.
    rb->SetConstraints(RigidbodyConstraints::FreezeRotation | RigidbodyConstraints::FreezePositionY);
    auto* capsule = go->AddComponent<CapsuleCollider>();
    // For scale 1 the capsule reaches from 0.05 to 1.85, a little clear of the floor; for the boss
    // at 1.35 it has radius 0.486 and height 2.43.
    capsule->SetRadius(0.36f * s);
    capsule->SetHeight(1.8f * s);
    capsule->SetCenter({0, 0.95f * s, 0});
    capsule->SetFriction(0.0f);
    auto* ropeCollider = go->AddComponent<RopeCollider>();
    // Has to follow the sizing of the capsule, because the rope collider takes its shape from it
    // here.
    ropeCollider->CopyFrom(*capsule);
    ropeCollider->center = capsule->center();
    auto* capturable = go->AddComponent<Npc_Capturable>();
    auto* wander = go->AddComponent<NpcWander>();
    // Npc_Boss is a kind of Npc, so the code below, and the lookups of Npc on the finished object,
    // treat both alike.
    Npc* npc = recipe.boss ? go->AddComponent<Npc_Boss>() : go->AddComponent<Npc>();
    auto* anim = go->AddComponent<Npc_AnimationController>();
    go->AddComponent<NpcReactions>();

    GameObject* model = Child("Model", go->transform());
    // The scale goes on the model alone and reaches the bones, the wraps and the blob shadow below
    // it.
    model->transform()->SetLocalScale(Vector3(s));
    HumanRig rig = BuildRig(model->transform(), meshes);
    auto* animator = model->AddComponent<Animator>();
    animator->SetController(NpcAnimatorController());
    animator->SetRig(rig);
    auto* shadow = model->AddComponent<BlobShadow>();
    shadow->radius = 0.45f * s;

    npc->npcType = recipe.type;
    npc->npcWander = wander;
    npc->npcModel = model->transform();
    npc->_rigidbody = rb;
    npc->capturable = capturable;
    npc->capsuleCollider = capsule;
    npc->ropeSimCollider = ropeCollider;
    npc->animationController = anim;
    // Only the kind's default; the "captureTries" override of a placement can replace it.
    npc->captureTries = recipe.captureTries;
    npc->wrapBody = BuildWrap("Wrap Body", model->transform(), bodyCoils);
    npc->wrapLegs = BuildWrap("Wrap Legs", model->transform(), legCoils);
    // Attached to the unscaled root, so the height allows for the scale itself: 0.45 for a normal
    // figure and 0.45 + 0.9 * 0.35 = 0.765 for the boss.
    npc->caughtReactionEmoji = BuildReactionIcon(go->transform(), 0.45f + 0.9f * (s - 1.0f));
    npc->reactionFaceCamera = npc->caughtReactionEmoji->gameObject()->GetComponent<FaceTowardsCamera>();
    npc->reactionDuration = 0.6f;
    npc->ragdoll = BuildRagdoll(go->transform(), meshes, s);
    // Only a boss gets the dust, so uncaptureGroundParticle stays unset on the others. It does not
    // play on awake and waits to be started.
    if (recipe.boss) {
        GameObject* dust = Child("Break Free Dust", go->transform(), {0, 0.1f, 0});
        ParticleSystem::Desc d = Burst(36, 3.5f, 0.7f, 0.35f, Color(0.86f, 0.8f, 0.68f, 0.9f), Color(0.8f, 0.75f, 0.65f, 0));
        d.spreadAngle = 80;
        d.playOnAwake = false;
        d.sizeOverLifeEnd = 1.8f;
        npc->uncaptureGroundParticle = AddParticles(dust, d);
    }

    wander->npc = npc;
    wander->rb = rb;
    wander->speed = recipe.speed;
    wander->directionChangeInterval = 1.0f;
    wander->maxHeadingChange = 30.0f;
    wander->flipDuration = 0.5f;

    anim->animator = animator;
    // These names must match the states in NpcAnimatorController letter for letter, including the
    // lower case of "caught" and "walk" below.
    anim->idleAnimNames = {"Idle", "Idle Look", "Idle Hips"};
    anim->fightAnimNames = {"Fight Punch", "Fight Kick"};
    anim->caughtAnimName = "caught";
    anim->walkAnimName = "walk";
    return go;
}

// The boss's meter is a root object; it is made once the boss has its placed name.
class BossMeterMaker : public Component {
public:
    // Makes the meter only for an NPC that takes more than one try, so a boss overridden to 1 goes
    // without, and one that already has a meter keeps it.
    void Awake() override {
        Npc* npc = GetComponent<Npc>();
        if (npc && !npc->captureMeter && npc->captureTries > 1)
            npc->captureMeter = BuildCaptureMeter(transform(), npc->captureTries);
        // Its work is done after one run. This removes just the component; the boss itself stays.
        Destroy(this);
    }
};

// ------------------------------------------------------------------ obstacles

// What a hazard going off looks like besides its own burst: a flash, a fireball, debris
// thrown out and smoke that lingers. Played with the burst (Obstacle plays them all).
void AddBlastLayers(GameObject* fx, Color fire, Color debris) {
    // Each layer becomes a child of the effect object, with its automatic start switched off so
    // that it waits for the burst. The settings come by value, so the change stays in here.
    auto layer = [&](const char* name, ParticleSystem::Desc d) {
        d.playOnAwake = false;
        AddParticles(Child(name, fx->transform()), d);
    };
    ParticleSystem::Desc flash = Burst(3, 0.2f, 0.16f, 3.2f, Color(1, 1, 0.92f, 1), Color(1, 0.9f, 0.5f, 0));
    flash.sizeOverLifeEnd = 1.5f;
    layer("Flash", flash);
    // The fireball's end colour is derived from the fire colour by cutting green and blue: the
    // barrel's (1, 0.55, 0.12) fades towards (1, 0.22, 0.036), a deep red, with alpha 0.
    ParticleSystem::Desc ball = Burst(36, 3.2f, 0.7f, 0.8f, Color(1.0f, 0.95f, 0.6f, 1), Color(fire.r, fire.g * 0.4f, fire.b * 0.3f, 0));
    ball.gravity = -0.35f;
    ball.sizeOverLifeEnd = 1.7f;
    layer("Fire", ball);
    ParticleSystem::Desc bits = Burst(26, 9.0f, 1.1f, 0.15f, debris, Color(debris.r, debris.g, debris.b, 0));
    // Positive gravity pulls the debris down, while the negative values of the fire and the smoke
    // let them rise.
    bits.gravity = 1.6f;
    bits.spreadAngle = 75;
    layer("Debris", bits);
    // At 1.9 seconds this is the longest-lived layer, so an effect object that removes itself has
    // to last at least that long.
    ParticleSystem::Desc smoke = Burst(24, 1.5f, 1.9f, 0.9f, Color(0.35f, 0.33f, 0.32f, 0.75f), Color(0.6f, 0.6f, 0.6f, 0));
    smoke.gravity = -0.12f;
    smoke.sizeOverLifeEnd = 2.4f;
    layer("Smoke", smoke);
}

GameObject* ObstacleRoot(const char* name, Transform* parent) {
    GameObject* go = GameObject::Create(name, parent);
    go->tag = "Obstacle";
    return go;
}

// Finishes a hazard whose body collider is already sized and centred, since the rope collider is
// copied from it. T needs the four fields set below. The radius given is the kind's default, which
// the "radius" override can replace.
template <class T>
T* AddObstacle(GameObject* go, ObstacleType type, float radius, Collider& collider, ParticleSystem* effect) {
    auto* rc = go->AddComponent<RopeCollider>();
    rc->CopyFrom(collider);
    rc->center = collider.center();
    auto* capturable = go->AddComponent<Npc_Capturable>();
    T* o = go->AddComponent<T>();
    o->obstacleType = type;
    o->radius = radius;
    o->capturable = capturable;
    o->explosionEffect = effect;
    return o;
}

GameObject* BuildBarrel(Transform* parent) {
    // Made at the first barrel and shared by the later ones. The same pattern serves the other
    // props.
    static std::shared_ptr<Mesh> mesh = [] {
        Mesh m;
        const Color red{0.82f, 0.14f, 0.1f, 1}, rib{0.55f, 0.08f, 0.06f, 1};
        Add(m, MeshGen::Cylinder(0.42f, 0.96f, 24), red, At({0, 0.48f, 0}));
        // The ribs' radius of 0.445 against the drum's 0.42 makes them stand out by 0.025. The
        // collider's 0.45 encloses both.
        Add(m, MeshGen::Cylinder(0.445f, 0.06f, 24), rib, At({0, 0.22f, 0}));
        Add(m, MeshGen::Cylinder(0.445f, 0.06f, 24), rib, At({0, 0.74f, 0}));
        Add(m, MeshGen::Cylinder(0.36f, 0.03f, 24), Color(0.25f, 0.22f, 0.2f, 1), At({0, 0.97f, 0}));
        Add(m, MeshGen::Cylinder(0.05f, 0.05f, 10), Color(0.7f, 0.7f, 0.7f, 1), At({0.2f, 0.99f, 0}));
        // The warning label on the side the camera sees (it films from -z).
        Add(m, MeshGen::Box({0.34f, 0.3f, 0.03f}), Color(1.0f, 0.83f, 0.1f, 1), At({0, 0.48f, -0.42f}));
        // Set a little further out than the label: the label's face is at z = -0.435 and the
        // mark's at -0.45, so the mark is not hidden behind it.
        Add(m, MeshGen::Box({0.05f, 0.16f, 0.02f}), kDark, At({0, 0.51f, -0.44f}));
        Add(m, MeshGen::Box({0.05f, 0.05f, 0.02f}), kDark, At({0, 0.39f, -0.44f}));
        return Share(std::move(m));
    }();
    GameObject* go = ObstacleRoot("Barrel", parent);
    Draw(Child("Look", go->transform()), mesh)->castShadow = true;
    auto* col = go->AddComponent<CapsuleCollider>();
    col->SetRadius(0.45f);
    col->SetHeight(1.0f);
    col->SetCenter({0, 0.5f, 0});
    GameObject* fx = Child("Explosion", go->transform(), {0, 0.6f, 0});
    ParticleSystem::Desc d = Burst(70, 7.5f, 0.75f, 0.55f, Color(1.0f, 0.8f, 0.2f, 1), Color(0.6f, 0.1f, 0.05f, 0));
    d.gravity = 0.25f;
    d.sizeOverLifeEnd = 1.8f;
    d.playOnAwake = false;
    // The object goes away when this burst is done, and the blast layers are its children. Burst
    // would have set a duration of 0.75, cutting off smoke that lives 1.9 seconds.
    d.destroyWhenDone = true;
    d.duration = 2.0f;  // stays while its smoke and debris play
    AddBlastLayers(fx, Color(1.0f, 0.55f, 0.12f, 1), Color(0.25f, 0.12f, 0.08f, 1));
    AddObstacle<Barrel_Explosive>(go, ObstacleType::barrel, 2.5f, *col, AddParticles(fx, d));
    return go;
}

GameObject* BuildFuseBox(Transform* parent) {
    static std::shared_ptr<Mesh> mesh = [] {
        Mesh m;
        const Color grey{0.56f, 0.6f, 0.63f, 1}, dark{0.3f, 0.32f, 0.35f, 1}, yellow{1.0f, 0.85f, 0.1f, 1};
        Add(m, MeshGen::Box({0.95f, 0.12f, 0.6f}), dark, At({0, 0.06f, 0}));
        // Front details are stacked outwards from this cabinet's face at z = -0.225: the yellow
        // panel ends at -0.245 and the bolt at -0.26, so each shows in front of the one before.
        Add(m, MeshGen::Box({0.8f, 1.1f, 0.45f}), grey, At({0, 0.67f, 0}));
        Add(m, MeshGen::Box({0.84f, 0.06f, 0.5f}), dark, At({0, 1.24f, 0}));
        // The warning panel on the side the camera sees (it films from -z).
        Add(m, MeshGen::Box({0.36f, 0.36f, 0.02f}), yellow, At({0, 0.74f, -0.235f}));
        // A lightning bolt: three slanted strokes.
        Add(m, MeshGen::Box({0.05f, 0.14f, 0.02f}), kDark, At({0.03f, 0.82f, -0.25f}, {0, 0, -25}));
        Add(m, MeshGen::Box({0.14f, 0.04f, 0.02f}), kDark, At({0, 0.74f, -0.25f}, {0, 0, 10}));
        Add(m, MeshGen::Box({0.05f, 0.14f, 0.02f}), kDark, At({-0.03f, 0.66f, -0.25f}, {0, 0, -25}));
        // Door seams and a handle, so it reads as a cabinet with a front.
        Add(m, MeshGen::Box({0.02f, 0.95f, 0.02f}), dark, At({0.2f, 0.67f, -0.232f}));
        Add(m, MeshGen::Box({0.04f, 0.16f, 0.04f}), dark, At({0.28f, 0.67f, -0.24f}));
        Add(m, MeshGen::Sphere(0.05f, 10, 8), Color(0.2f, 0.85f, 1.0f, 1), At({0.3f, 1.3f, -0.1f}));
        Add(m, MeshGen::Cylinder(0.04f, 0.5f, 8), kDark, At({-0.3f, 1.5f, -0.1f}));
        return Share(std::move(m));
    }();
    GameObject* go = ObstacleRoot("FuseBox", parent);
    Draw(Child("Look", go->transform()), mesh)->castShadow = true;
    auto* col = go->AddComponent<BoxCollider>();
    // Covers the cabinet from the floor to 1.3; the thin rod on top reaches above it.
    col->SetSize({0.85f, 1.3f, 0.5f});
    col->SetCenter({0, 0.65f, 0});
    GameObject* fx = Child("Discharge", go->transform(), {0, 0.9f, -0.2f});
    ParticleSystem::Desc d = Burst(60, 6.5f, 0.4f, 0.14f, Color(0.75f, 0.95f, 1.0f, 1), Color(0.1f, 0.4f, 1.0f, 0));
    // On top of the 60 particles at the start, 90 a second over the 0.8 second duration add about
    // 72, so the discharge crackles on instead of ending in one puff.
    d.rateOverTime = 90;
    d.duration = 0.8f;
    d.playOnAwake = false;
    AddBlastLayers(fx, Color(0.55f, 0.85f, 1.0f, 1), Color(0.15f, 0.17f, 0.2f, 1));
    AddObstacle<FuseBox_Explosive>(go, ObstacleType::electric, 2.5f, *col, AddParticles(fx, d));
    return go;
}

GameObject* BuildSpike(Transform* parent) {
    static std::shared_ptr<Mesh> mesh = [] {
        Mesh m;
        const Color plate{0.28f, 0.28f, 0.3f, 1}, steel{0.8f, 0.82f, 0.86f, 1};
        Add(m, MeshGen::Box({1.5f, 0.12f, 1.5f}), plate, At({0, 0.06f, 0}));
        const Color stripe{1.0f, 0.8f, 0.1f, 1};
        for (float o : {-0.72f, 0.72f}) {
            // Slightly larger than the plate, 1.52 against 1.5 and 0.13 high against 0.12. With
            // equal sizes the faces would coincide and flicker.
            Add(m, MeshGen::Box({1.52f, 0.13f, 0.07f}), stripe, At({0, 0.065f, o}));
            Add(m, MeshGen::Box({0.07f, 0.13f, 1.52f}), stripe, At({o, 0.065f, 0}));
        }
        // Nine cones in a 3 by 3 grid, at -0.42, 0 and 0.42 along both axes.
        for (int x = -1; x <= 1; ++x)
            for (int z = -1; z <= 1; ++z)
                Add(m, MeshGen::Cone(0.13f, 0.55f, 12), steel,
                    At({0.42f * static_cast<float>(x), 0.39f, 0.42f * static_cast<float>(z)}));
        return Share(std::move(m));
    }();
    GameObject* go = ObstacleRoot("Spike", parent);
    Draw(Child("Look", go->transform()), mesh)->castShadow = true;
    auto* col = go->AddComponent<BoxCollider>();
    col->SetSize({1.5f, 0.65f, 1.5f});
    col->SetCenter({0, 0.32f, 0});
    GameObject* fx = Child("Spikes", go->transform(), {0, 0.5f, 0});
    ParticleSystem::Desc d = Burst(40, 5.5f, 0.55f, 0.16f, Color(0.9f, 0.9f, 0.95f, 1), Color(0.8f, 0.1f, 0.1f, 0));
    d.gravity = 1.0f;
    d.spreadAngle = 60;
    d.playOnAwake = false;
    // No blast layers hang on this effect, so the duration of 0.55 that Burst sets is long enough
    // before it removes itself.
    d.destroyWhenDone = true;
    AddObstacle<Spike_Obstacle>(go, ObstacleType::spike, 2.0f, *col, AddParticles(fx, d));
    return go;
}

// ------------------------------------------------------------------ fence

std::shared_ptr<Mesh> FencePieceMesh() {
    static std::shared_ptr<Mesh> mesh = [] {
        Mesh m;
        const Color post{0.43f, 0.28f, 0.16f, 1}, wood{0.58f, 0.4f, 0.24f, 1};
        // The posts' centres are one unit apart at the ends of the rails, so pieces set side by
        // side at that distance have their posts in the same place and read as one fence.
        Add(m, MeshGen::Box({0.14f, 1.2f, 0.14f}), post, At({-0.5f, 0.6f, 0}));
        Add(m, MeshGen::Box({0.14f, 1.2f, 0.14f}), post, At({0.5f, 0.6f, 0}));
        Add(m, MeshGen::Box({1.0f, 0.1f, 0.06f}), wood, At({0, 0.45f, 0}));
        Add(m, MeshGen::Box({1.0f, 0.1f, 0.06f}), wood, At({0, 0.98f, 0}));
        return Share(std::move(m));
    }();
    return mesh;
}

GameObject* BuildFencePiece(Transform* parent) {
    GameObject* go = GameObject::Create("Fence Piece", parent);
    // The tag shared with the play area's walls, so code that looks for "Bound" treats a fence the
    // same way.
    go->tag = "Bound";
    Draw(go, FencePieceMesh());
    auto* box = go->AddComponent<BoxCollider>();
    // Twice as high as the 1.2 posts and about twice as deep, so the barrier is larger than what
    // is drawn.
    box->SetSize({1.0f, 2.4f, 0.3f});
    box->SetCenter({0, 1.2f, 0});
    auto* rc = go->AddComponent<RopeCollider>();
    rc->CopyFrom(*box);
    rc->center = box->center();
    return go;
}

GameObject* BuildFenceRow(Transform* parent) {
    GameObject* go = GameObject::Create("Fence", parent);
    auto* spawn = go->AddComponent<Spawn_Fence>();
    // Looks the piece up by name, so it depends on RegisterNpcTemplates having registered
    // "Props/Fence Piece". The count and size below are defaults that FenceOverrides can change.
    spawn->prefab = Resources::Load("Props/Fence Piece").value;
    spawn->count = 6;
    spawn->size = 1.0f;
    return go;
}

// ------------------------------------------------------------------ effects

GameObject* BuildPoof(Transform* parent) {
    GameObject* go = GameObject::Create("Poof", parent);
    ParticleSystem::Desc d = Burst(28, 2.6f, 0.6f, 0.5f, Color(1, 1, 1, 0.95f), Color(0.85f, 0.85f, 0.9f, 0));
    d.gravity = -0.15f;
    d.sizeOverLifeEnd = 1.7f;
    // Only the root removes itself. Its 0.6 seconds outlast the blink's 0.14 and the sparkles'
    // 0.5, so neither child is cut short; lengthening one of them means raising the root's
    // duration too.
    d.destroyWhenDone = true;
    AddParticles(go, d);
    // The pop: a bright blink and a ring of gold sparkles, the coins' colour.
    ParticleSystem::Desc blink = Burst(2, 0.1f, 0.14f, 2.2f, Color(1, 1, 0.9f, 1), Color(1, 0.95f, 0.6f, 0));
    blink.sizeOverLifeEnd = 1.6f;
    AddParticles(Child("Blink", go->transform()), blink);
    ParticleSystem::Desc sparkle = Burst(26, 6.0f, 0.5f, 0.16f, Color(1.0f, 0.86f, 0.25f, 1), Color(1, 1, 0.8f, 0));
    sparkle.gravity = 0.5f;
    sparkle.spreadAngle = 100;
    AddParticles(Child("Sparkles", go->transform()), sparkle);
    return go;
}

GameObject* BuildEvil(Transform* parent) {
    GameObject* go = GameObject::Create("Evil", parent);
    ParticleSystem::Desc smoke = Burst(34, 1.6f, 1.1f, 0.6f, Color(0.4f, 0.06f, 0.5f, 0.95f), Color(0.1f, 0.0f, 0.15f, 0));
    smoke.gravity = -0.2f;
    smoke.sizeOverLifeEnd = 2.0f;
    smoke.destroyWhenDone = true;
    AddParticles(go, smoke);
    ParticleSystem::Desc sparks = Burst(18, 4.5f, 0.5f, 0.12f, Color(1.0f, 0.2f, 0.15f, 1), Color(1.0f, 0.6f, 0.1f, 0));
    // The sparks end after 0.5 seconds and clear themselves away before the smoke on the root,
    // which runs for 1.1.
    sparks.destroyWhenDone = true;
    AddParticles(Child("Sparks", go->transform()), sparks);
    return go;
}

GameObject* BuildPowerText(Transform* parent) {
    GameObject* go = GameObject::Create("PowerText", parent);
    auto* power = go->AddComponent<Korvane::PowerText>();
    GameObject* label = Child("Text", go->transform());
    auto* text = label->AddComponent<TextLabel>();
    text->fontSize = 64;
    text->raycastTarget = false;
    // The label sits on a child object, so the component on the root is given its reference here.
    power->_text = text;
    return go;
}

// ------------------------------------------------------------------ registration

std::vector<PlacementOverride> NpcOverrides() {
    // Each entry gives the level field's name, its type, its lowest and highest value and the
    // setter. The setters do nothing on an object without the component. The declared type has to
    // suit the get call, since the json library throws when a value of another kind is read.
    return {
        // An NPC with no tries could never be taken: a level holding one can never be won.
        {"captureTries", PlacementOverride::Type::Integer, 1, 100,
         [](GameObject* g, const json& v) {
             if (auto* n = g->GetComponent<Npc>()) n->captureTries = v.get<int>();
         }},
        {"speed", PlacementOverride::Type::Number, -20, 20,
         [](GameObject* g, const json& v) {
             if (auto* w = g->GetComponent<NpcWander>()) w->speed = v.get<float>();
         }},
        {"isFighting", PlacementOverride::Type::Bool, 0, 1,
         [](GameObject* g, const json& v) {
             if (auto* a = g->GetComponent<Npc_AnimationController>()) a->isFighting = v.get<bool>();
         }},
    };
}

// One list serves the barrel, the fuse box and the spikes, because the setter goes through
// Obstacle. It replaces the radius that AddObstacle filled in: 2.5 for the first two, 2 for the
// spikes.
std::vector<PlacementOverride> ObstacleOverrides() {
    return {{"radius", PlacementOverride::Type::Number, 0.5, 10, [](GameObject* g, const json& v) {
                 if (auto* o = g->GetComponent<Obstacle>()) o->radius = v.get<float>();
             }}};
}

// A count of 0 is accepted and so allows a row without pieces.
std::vector<PlacementOverride> FenceOverrides() {
    return {
        {"count", PlacementOverride::Type::Integer, 0, 100,
         [](GameObject* g, const json& v) {
             if (auto* f = g->GetComponent<Spawn_Fence>()) f->count = v.get<int>();
         }},
        {"size", PlacementOverride::Type::Number, 0.2, 5,
         [](GameObject* g, const json& v) {
             if (auto* f = g->GetComponent<Spawn_Fence>()) f->size = v.get<float>();
         }},
    };
}

// The meter maker is added after BuildNpc has put the Npc in place, because its Awake looks that
// component up on the same object.
GameObject* BuildPlacedNpc(const NpcRecipe& recipe, Transform* parent) {
    GameObject* go = BuildNpc(recipe, parent);
    if (recipe.boss) go->AddComponent<BossMeterMaker>();
    return go;
}

}  // namespace

// Has to run before a level or an effect asks for one of these names. The builders are only handed
// over here and do their work when called. The NPC names are the ones CheckLevelPopulation counts
// by, so renaming one means changing it there and in the level templates.
void RegisterNpcTemplates() {
    RegisterPlacementTemplate(PlacementGroup::Npc, "Prisoner", "Prisoner", [](Transform* p) {
        return BuildPlacedNpc({"Prisoner", NpcType::prisoner, PrisonerLook(), 1, 1.6f, false}, p);
    }, NpcOverrides());
    RegisterPlacementTemplate(PlacementGroup::Npc, "Police", "Police", [](Transform* p) {
        return BuildPlacedNpc({"Police", NpcType::police, PoliceLook(), 1, 1.3f, false}, p);
    }, NpcOverrides());
    RegisterPlacementTemplate(PlacementGroup::Npc, "Boss", "Boss", [](Transform* p) {
        // Three tries give the boss a meter with three steps. The last value selects Npc_Boss, the
        // dust and the meter, and goes together with the boss type at the front.
        return BuildPlacedNpc({"Boss", NpcType::boss, BossLook(), 3, 1.1f, true}, p);
    }, NpcOverrides());
    RegisterPlacementTemplate(PlacementGroup::Obstacle, "Barrel", "Barrel", BuildBarrel, ObstacleOverrides());
    RegisterPlacementTemplate(PlacementGroup::Obstacle, "FuseBox", "FuseBox", BuildFuseBox, ObstacleOverrides());
    RegisterPlacementTemplate(PlacementGroup::Obstacle, "Spike", "Spike", BuildSpike, ObstacleOverrides());
    // Registered ahead of the "Fence" row, whose builder loads it by exactly this name.
    Resources::RegisterTemplate("Props/Fence Piece", BuildFencePiece);
    RegisterPlacementTemplate(PlacementGroup::Obstacle, "Fence", "Fence", BuildFenceRow, FenceOverrides());
    Resources::RegisterTemplate("Effects/Poof", BuildPoof);
    Resources::RegisterTemplate("Effects/Evil", BuildEvil);
    Resources::RegisterTemplate("Effects/PowerText", BuildPowerText);
}
