#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/scene/Camera.h"

struct Mesh;
struct Template;
class LineRenderer;
class MeshCollider;
class Effect_RopeSpawn;

// Turns a one-finger drag across the floor into drawn points, shows them as a trail and
// turns them into a rope when the finger lifts (or the drawing is stopped early).
class DrawRope : public Component {
public:
    // Authored.
    float minDistance = 0.2f;  // a step must be longer than this to be recorded
    std::shared_ptr<const Template> RopePrefrab;
    std::shared_ptr<const Template> AnchorPrefab;
    Ref<LineRenderer> DrawTrail;
    Color drawStartColor = Color::White();
    Color drawLimitColor{1, 0, 0, 1};
    float drawHeight = -0.5f;  // the rope, its anchors and the capture test work at |drawHeight|
    Ref<MeshCollider> trailCollider;
    bool allowWinding = true;
    // Particles per drawn thickness along the rope. 1 spaces them a thickness apart; a
    // cord thinner than that (the rope's collisionRadius) needs more, or bodies slip
    // between its particles.
    float ropeResolution = 1.0f;

    // Run time.
    Vector3 startPoint{0, 0, 0};
    Vector3 endPoint{0, 0, 0};
    Vector3 currentPoint{0, 0, 0};
    Vector3 prevPoint{0, 0, 0};
    std::vector<Vector3> drawPoints;
    Plane _plane;
    int32_t _trailVertexIndex = 0;
    std::shared_ptr<Mesh> trailMesh;
    float drawnDistance = 0;
    Ref<Effect_RopeSpawn> ropeSpawnEffect;
    bool drawingInitiated = false;
    bool isDrawStopped = false;
    Vector3 touchPos{0, 0, 0};

    void Awake() override;
    void Start() override;
    void Update() override;

    void GetTouchPos();
    bool IsCameraZooming();
    // The press falls on the interface: any hit-test target of any canvas.
    bool PressOnInterface();
    // A rope drawn earlier is still in play (not yet removed).
    static bool RopeInPlay();
    bool RopeLengthReached();
    void ChangeTrailColor(float distance);
    // Ends the drawing early and turns what was drawn into a rope (3 points or more).
    void StopDraw();
    void ClearTrail();
    // Turns the drawn points into a rope, then clears drawingInitiated and raises
    // onRopeDrawnEvent.
    Routine GenerateRope();

    // True while a rope is being generated from a finished drawing.
    bool generating() const { return generating_; }
    // True while the finger is recording points (pressed, not stopped, not released).
    bool IsRecording() const;

    // The path of a closed drawing: the recorded points, then the newest accepted
    // position and the release position (each kept when it adds length), back to the
    // first point, so the rope's two ends meet.
    static std::vector<Vector3> ClosedRing(const std::vector<Vector3>& drawn, const Vector3& newest,
                                           const Vector3& release, float minStep);

private:
    bool MapToFloor(Vector3& hit);
    float RopeLength();
    void StartGeneration();
    void EndDrawing();

    bool generating_ = false;
    Vector3 releasePoint_{0, 0, 0};  // where the finger lifted (the newest position if unmapped)
    bool pressMapped_ = false;  // the press found the floor; until then the first hit starts the drawing
    bool warnedNoRopeLength_ = false;
    friend struct DrawRopeRunGuard;
};
