#pragma once
// Frames the arena for any screen shape. The camera keeps one fixed downward look (no
// yaw, whatever the NPCs do) and moves so that the arena - the level's fence and props -
// and every NPC still in the target group fit inside the part of the screen the HUD
// leaves free, with a margin. Aspect ratio, safe area and side panels all come in
// through that free region, so portrait, landscape and tall phones frame alike.
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/vcam/VirtualCamera.h"

class Transform;

class ArenaFraming : public VirtualCameraStage {
public:
    float pitch = 62.0f;       // degrees below the horizon
    float margin = 0.05f;      // of the free region's size, on every side
    float damping = 0.6f;      // seconds to settle; 0 snaps
    float npcRadius = 0.7f;    // around each NPC's feet...
    float npcHeight = 2.0f;    // ...up to the top of its head
    Ref<TargetGroup> group;    // the NPCs and hazards
    Ref<Transform> arenaRoot;  // the level's root: its fence and props are the arena
    Ref<GroupComposer> zoom;   // the pinch zoom's field-of-view floor, when present

    CameraStage Stage() const override { return CameraStage::Aim; }
    void MutateCameraState(VirtualCamera& vcam, VcamState& state, float deltaTime) override;
    void OnTargetsReset() override { hasHistory_ = false; }

    // Where on the screen the arena goes, as viewport fractions (0..1, origin bottom-left).
    // The HUD layout sets it; the whole screen until then.
    static void SetViewRegion(float x0, float y0, float x1, float y1);
    static void ViewRegion(float& x0, float& y0, float& x1, float& y1);

    // The camera position that fits `points` in the view region, seen with `rotation`
    // and a vertical field of view `fov` (degrees) on a screen of `aspect`.
    static Vector3 FitPosition(const std::vector<Vector3>& points, const Quaternion& rotation, float fov,
                               float aspect, float x0, float y0, float x1, float y1);

    // The level's scenery: renderers under root outside the NPCs (which move).
    static std::vector<class MeshRenderer*> ArenaRenderers(Transform* root);

    // The points framed this frame (arena corners, NPC extents).
    std::vector<Vector3> FramedPoints();

private:
    void GatherArena();
    std::vector<Vector3> arenaPoints_;
    int gatherTick_ = 0;
    float arenaGatheredAt_ = -1;
    bool hasHistory_ = false;
    Vector3 lastPosition_{0, 0, 0};
    float baseZoomFov_ = 0;
};
