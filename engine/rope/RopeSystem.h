#pragma once
// Steps the ropes. Add one per World, after the physics: world.AddSystem<RopeSystem>().
// In each fixed step it gathers the enabled RopeColliders in world space, places every
// rope's attachment pins, steps every live rope by the fixed step and hands the pull of
// dynamic attachments to their Rigidbodies (felt by the next physics step). After
// LateUpdate it rebuilds the tubes of the extruded renderers whose rope moved.
#include <cstdint>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/World.h"
#include "engine/rope/RopeSolver.h"

class Rope;
class RopeParticleAttachment;
class RopeCollider;
class RopeExtrudedRenderer;

class RopeSystem : public EngineSystem {
public:
    int order() const override { return 200; }  // physics is 100, rendering 800
    void FixedStep(float dt) override;
    void PostLateUpdate() override;

    // Components register themselves while enabled; order of registration is the
    // order of stepping, so runs repeat exactly.
    void Register(Rope* r);
    void Unregister(Rope* r);
    void Register(RopeParticleAttachment* a);
    void Unregister(RopeParticleAttachment* a);
    void Register(RopeCollider* c);
    void Unregister(RopeCollider* c);
    void Register(RopeExtrudedRenderer* r);
    void Unregister(RopeExtrudedRenderer* r);

    // Lets every registered attachment of this rope take its offsets now.
    void BindAttachments(Rope& rope);

    int ropeCount() const { return static_cast<int>(ropes_.size()); }
    int colliderCount() const { return static_cast<int>(colliders_.size()); }
    // The world-space shapes used by the last step (enabled colliders only).
    const std::vector<RopeColliderShape>& lastShapes() const { return shapes_; }

    // The current World's rope system; logs once and returns null when there is none.
    static RopeSystem* Find(const char* who);

private:
    void ApplyAttachments(Rope& rope);
    void FeedBackForces(Rope& rope);

    std::vector<Ref<Rope>> ropes_;
    std::vector<Ref<RopeParticleAttachment>> attachments_;
    std::vector<Ref<RopeCollider>> colliders_;
    std::vector<Ref<RopeExtrudedRenderer>> renderers_;
    // Scratch of one step.
    std::vector<RopeColliderShape> shapes_;
    std::vector<int32_t> shapeFilters_;
    std::vector<RopeColliderShape> filtered_;
};
