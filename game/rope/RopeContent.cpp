/*
 * Reads the rope tuning from JSON and builds from it what a scene needs for drawing ropes.
 * AddRopeDrawing drives the whole: it loads the tuning, registers builder functions under template
 * names, loads those templates back into the DrawRope, then creates the trail, preview, effect
 * holder, feeler and floor. The same RopeTuning value feeds both the scene objects and the
 * builders, so a drawing and the rope made from it agree. A faulty file does not stop the setup,
 * since it yields the built-in defaults and an error text.
 */
#include "game/rope/RopeContent.h"

#include <cmath>
#include <memory>

#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "game/core/ContentReader.h"
#include "engine/physics/Physics.h"
#include "engine/render/Mesh.h"
#include "game/rope/DrawRope.h"
#include "game/rope/DrawingNpcCrossed.h"
#include "game/rope/Effect_RopeSpawn.h"
#include "engine/rope/Rope.h"
#include "game/rope/RopeComponents.h"
#include "game/rope/RopeFeedback.h"
#include "game/rope/RopeTrailPreview.h"
#include "engine/rope/RopeSystem.h"
#include "game/rope/RopeWinding_Data.h"
#include "game/rope/Rope_Winding.h"
#include "engine/scene/Renderers.h"
#include "engine/services/Log.h"

// Each section is optional: when it is absent its block is skipped and t keeps the defaults it was
// constructed with. Within a section every number is read with its own default from d and its
// lowest and highest value, so a new field needs its key in the ExpectObject list, a read here and
// a default in RopeTuning.
RopeTuningResult ParseRopeTuning(const std::string& text, const std::string& file) {
    ContentReader r(text, file);
    RopeTuning t;
    const RopeTuning d;
    if (r.ok() && r.ExpectObject(r.root(), "", {"drawing", "loop", "look", "solver", "anchor", "effect"})) {
        const auto& root = r.root();
        if (const auto* v = r.Member(root, "", "drawing", false); v && r.ExpectObject(*v, "drawing",
                {"minDistance", "startColor", "limitColor", "drawHeight", "allowWinding", "trailWidth",
                 "followerRadius"})) {
            t.drawing.minDistance = r.Float(*v, "drawing", "minDistance", d.drawing.minDistance, 0, 10);
            t.drawing.startColor = r.Colour(*v, "drawing", "startColor", d.drawing.startColor);
            t.drawing.limitColor = r.Colour(*v, "drawing", "limitColor", d.drawing.limitColor);
            // Both signs pass, since the height is used by its size: -0.5 and 0.5 each put the
            // feeler at 0.5 in AddRopeDrawing.
            t.drawing.drawHeight = r.Float(*v, "drawing", "drawHeight", d.drawing.drawHeight, -10, 10);
            t.drawing.allowWinding = r.Bool(*v, "drawing", "allowWinding", d.drawing.allowWinding);
            t.drawing.trailWidth = r.Float(*v, "drawing", "trailWidth", d.drawing.trailWidth, 0, 5);
            t.drawing.followerRadius = r.Float(*v, "drawing", "followerRadius", d.drawing.followerRadius, 0.01, 5);
        }
        if (const auto* v = r.Member(root, "", "loop", false); v && r.ExpectObject(*v, "loop", {"shrinkingDuration"}))
            t.loop.shrinkingDuration = r.Float(*v, "loop", "shrinkingDuration", d.loop.shrinkingDuration, 0, 60);
        if (const auto* v = r.Member(root, "", "look", false);
            v && r.ExpectObject(*v, "look", {"thicknessScale", "sides", "color", "cordRadius", "smoothing",
                                             "mergeSpacing", "twistPitch", "strands", "strandShade"})) {
            t.look.thicknessScale = r.Float(*v, "look", "thicknessScale", d.look.thicknessScale, 0, 10);
            t.look.sides = r.Int(*v, "look", "sides", d.look.sides, 3, 64);
            t.look.color = r.Colour(*v, "look", "color", d.look.color);
            t.look.cordRadius = r.Float(*v, "look", "cordRadius", d.look.cordRadius, 0, 2);
            t.look.smoothing = r.Int(*v, "look", "smoothing", d.look.smoothing, 0, 8);
            t.look.mergeSpacing = r.Float(*v, "look", "mergeSpacing", d.look.mergeSpacing, 0, 10);
            t.look.twistPitch = r.Float(*v, "look", "twistPitch", d.look.twistPitch, 0, 10);
            t.look.strands = r.Int(*v, "look", "strands", d.look.strands, 1, 8);
            t.look.strandShade = r.Float(*v, "look", "strandShade", d.look.strandShade, 0, 1);
        }
        if (const auto* v = r.Member(root, "", "solver", false); v && r.ExpectObject(*v, "solver",
                {"substeps", "damping", "sleepThreshold", "bending", "bendCompliance", "dynamicCompliance",
                 "resolution"})) {
            // The lower limit keeps the particle count per thickness above zero; at 2, particles
            // sit half a thickness apart.
            t.solver.resolution = r.Float(*v, "solver", "resolution", d.solver.resolution, 0.1, 10);
            t.solver.substeps = r.Int(*v, "solver", "substeps", d.solver.substeps, 1, 64);
            t.solver.damping = r.Float(*v, "solver", "damping", d.solver.damping, 0, 100);
            t.solver.sleepThreshold = r.Float(*v, "solver", "sleepThreshold", d.solver.sleepThreshold, 0, 100);
            t.solver.bending = r.Bool(*v, "solver", "bending", d.solver.bending);
            t.solver.bendCompliance = r.Float(*v, "solver", "bendCompliance", d.solver.bendCompliance, 0, 10);
            t.solver.dynamicCompliance =
                r.Float(*v, "solver", "dynamicCompliance", d.solver.dynamicCompliance, 0, 10);
        }
        if (const auto* v = r.Member(root, "", "anchor", false);
            v && r.ExpectObject(*v, "anchor", {"radius", "color"})) {
            t.anchor.radius = r.Float(*v, "anchor", "radius", d.anchor.radius, 0.01, 5);
            t.anchor.color = r.Colour(*v, "anchor", "color", d.anchor.color);
        }
        if (const auto* v = r.Member(root, "", "effect", false);
            v && r.ExpectObject(*v, "effect", {"burstCount", "lifetime", "speed", "size", "color"})) {
            t.effect.burstCount = r.Int(*v, "effect", "burstCount", d.effect.burstCount, 0, 200);
            t.effect.lifetime = r.Float(*v, "effect", "lifetime", d.effect.lifetime, 0.01, 10);
            t.effect.speed = r.Float(*v, "effect", "speed", d.effect.speed, 0, 50);
            t.effect.size = r.Float(*v, "effect", "size", d.effect.size, 0, 5);
            t.effect.color = r.Colour(*v, "effect", "color", d.effect.color);
        }
    }
    // One fault drops everything: with a bad value in "effect", a "drawing" section that was read
    // correctly is lost too, because a fresh RopeTuning is returned instead of t. Callers thus get
    // either the whole file or none of it.
    if (!r.ok()) return {RopeTuning{}, r.error()};
    return {t, {}};
}

RopeTuningResult LoadRopeTuning() {
    TextResult text = Resources::ReadText(kRopeTuningFile);
    // An empty error means success to the caller, so a failed read without a message is given one
    // here.
    if (!text) return {RopeTuning{}, text.error.empty() ? std::string(kRopeTuningFile) + ": not found" : text.error};
    return ParseRopeTuning(*text.text, text.path);
}

namespace {
// Builds a root holding RopeComponents and one child that carries the working parts. Rope and
// winding references are set here, while the two pins are left for CollectAttachments to find when
// the root starts.
GameObject* BuildRope(Transform* parent, const RopeTuning& t) {
    GameObject* root = GameObject::Create("Rope", parent);
    auto* comp = root->AddComponent<RopeComponents>();

    // The rope's own object: simulation, tube, both end pins and the loop logic. The
    // loop copies the tube's mesh into a collider here, so the capture test looks for
    // this tag.
    GameObject* body = GameObject::Create("Rope Body", root->transform());
    body->tag = "Rope";
    auto* rope = body->AddComponent<Rope>();
    rope->solver.substeps = t.solver.substeps;
    rope->solver.damping = t.solver.damping;
    rope->solver.sleepThreshold = t.solver.sleepThreshold;
    rope->solver.bending = t.solver.bending;
    rope->solver.bendCompliance = t.solver.bendCompliance;
    rope->collisionRadius = t.look.cordRadius;
    auto* tube = body->AddComponent<RopeExtrudedRenderer>();
    tube->SetRope(rope);
    tube->thicknessScale = t.look.thicknessScale;
    tube->sides = t.look.sides;
    tube->color = t.look.color;
    tube->smoothing = t.look.smoothing;
    tube->mergeSpacing = t.look.mergeSpacing;
    tube->twistPitch = t.look.twistPitch;
    tube->strands = t.look.strands;
    tube->strandShade = t.look.strandShade;
    // This pin has to be added before the static one: CollectAttachments tells them apart by order
    // alone, so swapping them would swap DynamicPoint and StaticPoint. Compliance is set only
    // here, as the tuning has a value just for the dynamic link.
    auto* first = body->AddComponent<RopeParticleAttachment>();
    first->attachmentType = RopeAttachmentType::Dynamic;
    first->compliance = t.solver.dynamicCompliance;
    first->SetRope(rope);
    auto* last = body->AddComponent<RopeParticleAttachment>();
    last->attachmentType = RopeAttachmentType::Static;
    last->SetRope(rope);
    auto* winding = body->AddComponent<Rope_Winding>();
    winding->shrinkingDuration = t.loop.shrinkingDuration;

    comp->Rope = rope;
    comp->ropeWinding = winding;
    return root;
}

GameObject* BuildAnchor(Transform* parent, const RopeTuning& t) {
    GameObject* go = GameObject::Create("Anchor", parent);
    auto* mr = go->AddComponent<MeshRenderer>();
    mr->SetMesh(std::make_shared<Mesh>(MeshGen::Sphere(t.anchor.radius, 12, 8)));
    mr->material.SetMainColor(t.anchor.color);
    return go;
}

GameObject* BuildSpawnEffect(Transform* parent, const RopeTuning& t) {
    GameObject* go = GameObject::Create("Rope Spawn Effect", parent);
    auto* ps = go->AddComponent<ParticleSystem>();
    // SpawnEffect makes one of these per control point, so the numbers multiply: a rope with 20
    // points and a burst of 6 asks for 120 particles.
    ps->desc.burstCount = t.effect.burstCount;
    ps->desc.startLifetime = t.effect.lifetime;
    ps->desc.duration = t.effect.lifetime;
    ps->desc.startSpeed = t.effect.speed;
    ps->desc.startSize = t.effect.size;
    ps->desc.startColor = t.effect.color;
    // Same colour with alpha 0, so particles fade out instead of vanishing at full strength.
    ps->desc.endColor = Color(t.effect.color.r, t.effect.color.g, t.effect.color.b, 0);
    ps->desc.spreadAngle = 60;
    // Effect_RopeSpawn keeps no reference to what it instantiates, so each effect has to remove
    // itself or they would pile up under the holder.
    ps->desc.destroyWhenDone = true;
    return go;
}
}  // namespace

void RegisterRopeTemplates(const RopeTuning& tuning) {
    // The lambdas capture tuning by value, since they may run long after this call returns and
    // AddRopeDrawing passes a reference into a local that is gone by then. Later changes to that
    // local do not reach the templates.
    Resources::RegisterTemplate(kRopeTemplate, [tuning](Transform* p) { return BuildRope(p, tuning); });
    Resources::RegisterTemplate(kAnchorTemplate, [tuning](Transform* p) { return BuildAnchor(p, tuning); });
    Resources::RegisterTemplate(kRopeSpawnEffectTemplate,
                                [tuning](Transform* p) { return BuildSpawnEffect(p, tuning); });
}

void AddRopeDrawing(DrawRope* d) {
    // DrawTrail doubles as the mark of a finished setup, as it is assigned further down; a
    // DrawRope that already has a trail from elsewhere is also left untouched.
    if (!d || d->DrawTrail) return;
    World& world = World::Current();
    if (!world.GetSystem<PhysicsWorld>()) world.AddSystem<PhysicsWorld>();
    if (!world.GetSystem<RopeSystem>()) world.AddSystem<RopeSystem>();

    RopeTuningResult loaded = LoadRopeTuning();
    if (!loaded.error.empty()) Log::Error(loaded.error + " (the built-in rope tuning is used)");
    const RopeTuning& t = loaded.value;
    // Registration comes before the Resources::Load calls below, which look these templates up by
    // name.
    RegisterRopeTemplates(t);

    d->minDistance = t.drawing.minDistance;
    d->drawStartColor = t.drawing.startColor;
    d->drawLimitColor = t.drawing.limitColor;
    d->drawHeight = t.drawing.drawHeight;
    d->allowWinding = t.drawing.allowWinding;
    d->ropeResolution = t.solver.resolution;
    d->RopePrefrab = Resources::Load(kRopeTemplate).value;
    d->AnchorPrefab = Resources::Load(kAnchorTemplate).value;

    GameObject* go = d->gameObject();
    go->layer = Layers::IgnoreRaycast;  // the trail collider never meets a capture sweep
    auto* trail = go->AddComponent<LineRenderer>();
    trail->startWidth = trail->endWidth = t.drawing.trailWidth;
    trail->startColor = trail->endColor = t.drawing.startColor;
    d->DrawTrail = trail;
    // The trail is shown as the rope it will become; the line keeps the points.
    trail->SetEnabled(false);
    auto* preview = GameObject::Create("Rope Trail Preview")->AddComponent<RopeTrailPreview>();
    preview->drawRope = d;
    preview->look = t.look;
    auto* trailCollider = go->AddComponent<MeshCollider>();
    trailCollider->SetTrigger(true);
    d->trailCollider = trailCollider;

    auto* effects = GameObject::Create("Rope Spawn Effects")->AddComponent<Effect_RopeSpawn>();
    effects->effectPrefab = Resources::Load(kRopeSpawnEffectTemplate).value;
    d->ropeSpawnEffect = effects;
    GameObject::Create("Rope Feedback")->AddComponent<RopeFeedback>();
    // BuildRope writes the same duration into each Rope_Winding, so both copies must keep coming
    // from the one tuning value.
    GameObject::Create("Rope Winding Data")->AddComponent<RopeWinding_Data>()->shrinkingDuration =
        t.loop.shrinkingDuration;

    GameObject* feeler = GameObject::Create("Draw Feeler");
    feeler->layer = Layers::IgnoreRaycast;
    auto* body = feeler->AddComponent<Rigidbody>();
    // DrawingNpcCrossed sets the position each frame while drawing; a kinematic body without
    // gravity stays where it is put instead of falling or being pushed.
    body->SetKinematic(true);
    body->SetUseGravity(false);
    auto* sphere = feeler->AddComponent<SphereCollider>();
    sphere->SetRadius(t.drawing.followerRadius);
    sphere->SetTrigger(true);
    auto* crossed = feeler->AddComponent<DrawingNpcCrossed>();
    crossed->drawRope = d;
    crossed->followHeight = std::abs(t.drawing.drawHeight);

    // The floor as the rope simulation sees it: a closed loop settles on it.
    GameObject* floor = GameObject::Create("Rope Floor");
    // The box is 2 high and centred at -1, so its top face lies at -1 + 1 = 0, the floor level.
    floor->transform()->SetPosition({0, -1, 0});
    auto* box = floor->AddComponent<RopeCollider>();
    box->shape = RopeColliderType::Box;
    box->size = {200, 2, 200};
}
