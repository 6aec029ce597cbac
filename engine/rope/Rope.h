#pragma once
// The rope as scene components. A Rope simulates a blueprint copy with the engine's
// rope solver; RopeParticleAttachment pins one of its particle groups to a transform;
// RopeCollider gives an object a shape the rope is pushed out of; RopeExtrudedRenderer
// draws it as a tube. The RopeSystem (RopeSystem.h) steps every live rope in the fixed
// step, after physics, and rebuilds the tubes before rendering.
//
// Particles live in world space. The tube mesh is built in the renderer object's local
// space, so the MeshRenderer beside it, and a MeshCollider given the same mesh on the
// same object, both end up where the rope is.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/rope/RopeBlueprint.h"
#include "engine/rope/RopeSolver.h"

struct Mesh;
class Collider;
class MeshRenderer;
class Rigidbody;

class Rope : public Component {
public:
    Rope();
    ~Rope() override;

    // Solver settings, read at every step: gravity, collisions on/off, damping,
    // sleepThreshold, substeps and the rest of RopeSolverDesc. maxParticles is raised
    // to the blueprint's particle count when needed.
    RopeSolverDesc solver;
    // > 0: the radius of every particle (what the rope keeps from shapes, and the tube's
    // radius before thicknessScale), whatever the blueprint's thickness says; read when
    // a blueprint is set. A cord can so be thinner than its particles are spaced.
    float collisionRadius = 0.0f;

    // Builds the simulation from the blueprint (generated at once, with a warning, if it
    // was not). Null empties the rope. The rope keeps the pointer: hand it its own copy
    // (RopeBlueprint::Instantiate). On bad data the previous rope is kept and the
    // reason logged; returns whether the new blueprint was taken.
    bool SetBlueprint(std::shared_ptr<RopeBlueprint> blueprint);
    const std::shared_ptr<RopeBlueprint>& blueprint() const { return blueprint_; }

    // Total mass of the rope in kg, spread over its particles in proportion to the
    // blueprint's masses. Takes effect at once on a rope that has not been stepped yet
    // since its blueprint was set; on a rope already moving it waits for the next
    // SetBlueprint (the solver can only take masses along with positions).
    float mass() const;
    void SetMass(float kg);

    // Multiplies every rest length (1 = as drawn, 0 = contracted to nothing); applied
    // from the next step on, eased over its substeps. Negative is taken as 0; a
    // non-finite value is ignored.
    float stretchingScale() const { return stretchingScale_; }
    void SetStretchingScale(float scale);

    int particleCount() const { return static_cast<int>(positions_.size()); }
    // World-space particle positions as of the last step (or the build).
    const std::vector<Vector3>& particlePositions() const { return positions_; }
    Vector3 GetParticlePosition(int i) const;
    Vector3 GetParticleVelocity(int i) const;
    float GetParticleRadius(int i) const;
    float GetParticleMass(int i) const;
    bool IsParticlePinned(int i) const { return sim_.IsPinned(i); }
    // The blueprint's particle groups (empty without a blueprint).
    const std::vector<RopeBlueprintGroup>& ActiveParticleGroups() const;
    float CalculateLength() const { return sim_.Length(); }
    float restLength() const { return sim_.RestLength(); }
    // Counts builds and steps: changes whenever the particles may have moved.
    uint64_t simulationVersion() const { return version_; }
    // Bumped by every successful SetBlueprint (attachments rebind on a change).
    uint64_t buildSerial() const { return buildSerial_; }
    // Fixed steps simulated since the last build.
    uint64_t stepsSinceBuild() const { return stepsSinceBuild_; }
    const RopeSolver& simulation() const { return sim_; }

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class RopeSystem;
    bool Rebuild(const std::shared_ptr<RopeBlueprint>& bp);
    void BindAttachments();
    void ApplySettings();
    void BeginPins();
    void Pin(int particle, const Vector3& target, float compliance);
    void EndPins();
    void Simulate(float dt, std::span<const RopeColliderShape> shapes);

    RopeSolver sim_;
    RopeSolverDesc applied_;
    std::shared_ptr<RopeBlueprint> blueprint_;
    std::vector<Vector3> positions_;
    std::vector<uint8_t> pinned_, wanted_;
    float stretchingScale_ = 1.0f;
    float mass_ = -1.0f;  // < 0: the blueprint's own masses
    uint64_t version_ = 0, buildSerial_ = 0, stepsSinceBuild_ = 0;
};

// The Rope a helper component on `from` belongs to: on its object, in its parents,
// below it, else anywhere under its root.
Rope* FindRopeNear(const Component& from);

enum class RopeAttachmentType {
    Static,   // the group is pinned at the target; the rope does not pull it
    Dynamic,  // two-way: the group follows a soft link and the rope pulls the target's Rigidbody
};

// Pins a particle group of a rope to a transform. The group keeps the offset from the
// target it had when bound (see Bind), in the target's position and rotation (scale is
// ignored, so a target shrunk to nothing stays well defined), so it follows the
// target's moves and turns. A Dynamic attachment whose
// target has no simulated (non-kinematic) Rigidbody acts as a Static one.
class RopeParticleAttachment : public Component {
public:
    RopeAttachmentType attachmentType = RopeAttachmentType::Static;
    float compliance = 1e-4f;  // m/N of a dynamic link: how far a pull of 1 N stretches it

    // The rope whose particles are pinned. Unset, the attachment uses the Rope on its
    // own object, else in its parents, else below it, else anywhere under its root
    // (found once and kept while that rope lives).
    void SetRope(Rope* rope);
    Rope* rope() const;

    void SetTarget(Transform* target);
    Transform* target() const { return target_.get(); }

    // The group to pin: a group of the rope's blueprint or of a copy of it (matched by
    // name, else by its particle range). The index form picks the rope's own list.
    void SetParticleGroup(const RopeBlueprintGroup& group);
    void SetParticleGroup(int index);
    const RopeBlueprintGroup& particleGroup() const { return group_; }
    bool hasParticleGroup() const { return hasGroup_ || groupIndex_ >= 0; }

    // Takes the group's offsets from the target now. Runs by itself when the rope gets
    // a blueprint and when the target or group is set on a rope that has particles,
    // so the offsets are those of that moment; false while rope, target or group is
    // missing.
    bool Bind();

    // Particles pinned at the last step (empty while the attachment does nothing).
    int boundFirst() const { return boundFirst_; }
    int boundCount() const { return boundCount_; }
    // Force the rope put on the target at the last step (N); zero for a static pin.
    Vector3 lastForce() const { return lastForce_; }

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class RopeSystem;
    Rope* ResolveRope() const;
    bool ResolveGroup(const Rope& rope, int& first, int& count) const;
    bool BoundTo(const Rope& rope, const Transform& target, int first, int count) const;
    Vector3 PinTarget(const Transform& target, int k) const;

    Ref<Rope> rope_;
    mutable Ref<Rope> found_;
    Ref<Transform> target_;
    RopeBlueprintGroup group_;
    bool hasGroup_ = false;
    int groupIndex_ = -1;
    // Binding: offsets of the group's particles in the target's frame.
    uint64_t boundSerial_ = 0;
    uint64_t boundRope_ = 0, boundTarget_ = 0;  // instance ids
    bool dirty_ = true;
    bool warned_ = false;
    int boundFirst_ = 0, boundCount_ = 0;
    std::vector<Vector3> offsets_;
    Ref<Rigidbody> body_;  // set while a dynamic link pulls a body
    Vector3 lastForce_{0, 0, 0};
};

enum class RopeColliderType { Capsule, Sphere, Box };

// A shape the rope is pushed out of, placed by its object's transform (position,
// rotation, lossy scale). Switch it off with SetEnabled(false): the rope then passes
// through. Mirrors the physics colliders' parameters.
class RopeCollider : public Component {
public:
    RopeColliderType shape = RopeColliderType::Capsule;
    Vector3 center{0, 0, 0};  // local space
    float radius = 0.5f;      // capsule, sphere
    float height = 2.0f;      // capsule: full height including both caps
    int direction = 1;        // capsule axis: 0 = x, 1 = y, 2 = z
    Vector3 size{1, 1, 1};    // box: full extents, local space
    int32_t filter = RopeFilter::Default;

    // Takes shape and parameters from a capsule, sphere or box physics collider; false
    // (nothing changed) for other kinds.
    bool CopyFrom(const Collider& collider);
    // The shape in world space now.
    RopeColliderShape WorldShape() const;

    void OnEnable() override;
    void OnDisable() override;
};

// Draws its rope as a tube through the particles, into the shared mesh of a
// MeshRenderer on the same object (added if missing, marked dynamic). The mesh is
// rebuilt each frame the rope or these settings changed, before rendering.
class RopeExtrudedRenderer : public Component {
public:
    RopeExtrudedRenderer();
    ~RopeExtrudedRenderer() override;

    float thicknessScale = 1.0f;  // times the particle radii; 0 hides the rope (empty mesh)
    int sides = 8;                // corners of the tube's cross-section (3..64)
    Color color = Color::White();
    // The cord's look. smoothing: extra points per segment on a curve through the
    // particles (0 = straight between them). mergeSpacing: particles closer than this
    // many radii to the last one kept are drawn as one, so a rope bunched up where it
    // tightened reads as a cord, not a blob. twistPitch: metres per turn of the strands
    // (0 = plain); strands: how many; strandShade: how dark the grooves between them.
    int smoothing = 0;
    float mergeSpacing = 0.0f;
    float twistPitch = 0.0f;
    int strands = 3;
    float strandShade = 0.35f;

    // Unset: found like an attachment's rope (own object, parents, below, under the root).
    void SetRope(Rope* rope);
    Rope* rope() const;
    // The mesh the tube is built into (what a MeshCollider copies).
    std::shared_ptr<Mesh> GetMesh() const { return mesh_; }
    MeshRenderer* meshRenderer() const;
    // Rebuilds the mesh now from the rope's present particles.
    void Rebuild();
    // Rebuilds only if the rope, the settings or the object's placement changed.
    void RefreshIfChanged();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    Rope* ResolveRope() const;
    MeshRenderer* EnsureMeshRenderer();

    Ref<Rope> rope_;
    mutable Ref<Rope> found_;
    Ref<MeshRenderer> renderer_;
    std::shared_ptr<Mesh> mesh_;
    std::vector<Vector3> local_;
    std::vector<float> radii_;
    // What the mesh was last built from.
    uint64_t builtRope_ = 0;  // instance id
    uint64_t builtVersion_ = ~0ull;
    float builtScale_ = -1.0f;
    int builtSides_ = -1;
    uint64_t builtLook_ = 0;
    Color builtColor_{-1, -1, -1, -1};
    Matrix4 builtMatrix_{0.0f};
};
