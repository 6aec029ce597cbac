#pragma once
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "game/rope/RopeContent.h"

struct Mesh;
class DrawRope;
class MeshRenderer;

// Shows the drawing as it is made the way the rope will look: the same cord, strands
// and thickness along the recorded points and on to the finger, in the trail's colour.
class RopeTrailPreview : public Component {
public:
    Ref<DrawRope> drawRope;
    RopeTuning::Look look;
    float ropeRadius = 0.3f;  // the drawn thickness, used when look.cordRadius is 0

    void Awake() override;
    void LateUpdate() override;

    const std::shared_ptr<Mesh>& mesh() const { return mesh_; }

private:
    std::shared_ptr<Mesh> mesh_;
    Ref<MeshRenderer> renderer_;
    std::vector<Vector3> points_;
    std::vector<float> radii_;
};
