/*
 * Turns a finger or mouse stroke on the floor into a simulated rope. Update collects points more
 * than minDistance apart and slows time while the stroke lasts; the release, or StopDraw when the
 * rope length is used up, starts GenerateRope. That routine waits for a fixed step in the middle,
 * so generating_ keeps new strokes out until it ends. The flags drawingInitiated, pressMapped_ and
 * isDrawStopped carry the state of the stroke from frame to frame, and isDrawStopped also decides
 * whether the rope stays open. A finished rope is handed to its Rope_Winding and announced through
 * onRopeDrawnEvent.
 */
#include "game/rope/DrawRope.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <glm/geometric.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "game/core/GameContext.h"
#include "game/core/Game_Events.h"
#include "game/core/LevelRecords.h"
#include "engine/physics/Physics.h"
#include "engine/render/Mesh.h"
#include "game/rope/Effect_RopeSpawn.h"
#include "engine/rope/Rope.h"
#include "engine/rope/RopeBlueprint.h"
#include "game/rope/RopeComponents.h"
#include "game/rope/Rope_Winding.h"
#include "engine/scene/Renderers.h"
#include "engine/services/Log.h"
#include "engine/ui/EventSystem.h"
#include "game/widgets/Ui_Raycast.h"

namespace {
constexpr float kDrawingTimeScale = 0.3f;
constexpr float kClosedLoopGap = 1.5f;  // ends at most this far apart close the loop
}  // namespace

// Clears the generating flag however a run ends, also when its routine is stopped.
struct DrawRopeRunGuard {
    // Held as a Ref because the routine's locals may be destroyed after the DrawRope itself is
    // gone.
    Ref<DrawRope> owner;
    ~DrawRopeRunGuard() {
        if (DrawRope* d = owner.get()) d->generating_ = false;
    }
};

void DrawRope::Awake() {
    ropeSpawnEffect = FindObjectOfType<Effect_RopeSpawn>();
}

void DrawRope::Start() {
    _plane.normal = {0, 1, 0};
    _plane.distance = -0.1f;
    if (DrawTrail) {
        DrawTrail->startColor = drawStartColor;
        DrawTrail->endColor = drawStartColor;
    }
}

bool DrawRope::IsRecording() const {
    GameContext* game = GameContext::Current();
    const bool permitted = game && game->IsRopeDrawAllowed() && !game->IsLevelFinished();
    // A held press that has not met the floor yet does not count as recording, hence pressMapped_
    // in the test.
    return permitted && drawingInitiated && !isDrawStopped && !generating_ && pressMapped_ && Input::GetMouseButton(0);
}

void DrawRope::GetTouchPos() {
    if (Input::touchCount() > 0) {
        const Vector2 p = Input::GetTouch(0).position;
        touchPos = {p.x, p.y, 0};
    } else {
        const Vector2 p = Input::mousePosition();
        touchPos = {p.x, p.y, 0};
    }
}

// Writes hit only on success. When there is no camera or the ray misses the plane, the caller's
// point stays as it was and must not be taken for a new one.
bool DrawRope::MapToFloor(Vector3& hit) {
    GetTouchPos();
    Camera* cam = Camera::main();
    if (!cam) return false;
    const Ray ray = cam->ScreenPointToRay({touchPos.x, touchPos.y});
    float enter = 0;
    if (!_plane.Raycast(ray, enter)) return false;
    hit = ray.GetPoint(enter);
    return true;
}

bool DrawRope::PressOnInterface() {
    if (Ui_Raycast::instance && Ui_Raycast::instance->IsUiClicked()) return true;
    // Every canvas's hit test at the finger itself (a touch is not always where the
    // mouse pointer is, and the coin counter has a canvas of its own).
    GetTouchPos();
    EventSystem* events = EventSystem::current();
    return events && !events->RaycastAll(Vector2(touchPos.x, touchPos.y)).empty();
}

bool DrawRope::RopeInPlay() {
    // One rope at a time, whatever re-allowed drawing (a move bought mid-loop).
    for (Rope_Winding* w : FindObjectsOfType<Rope_Winding>())
        if (w && !w->removed()) return true;
    return false;
}

bool DrawRope::IsCameraZooming() {
    GameContext* game = GameContext::Current();
    return game && game->IsCameraZooming();
}

// Returns 0 when there is no upgrade data. Any drawn distance is then at the limit, so no point
// gets stored. The warning is logged once because this is asked again for each new step of a
// stroke.
float DrawRope::RopeLength() {
    GameContext* game = GameContext::Current();
    LevelData* skills = game ? game->GetSkills() : nullptr;
    if (skills && skills->upgradeData) return skills->upgradeData->ropeLength;
    if (!warnedNoRopeLength_) {
        warnedNoRopeLength_ = true;
        Log::Warn("DrawRope: the scene has no upgraded rope length; every drawing stops at once");
    }
    return 0;
}

void DrawRope::Update() {
    GameContext* game = GameContext::Current();
    if (!game || game->IsPaused()) return;  // a paused game takes no drawing (and keeps its time scale)
    // A finished drawing still being turned into a rope takes no new gesture.
    const bool permitted = game->IsRopeDrawAllowed() && !game->IsLevelFinished() && !generating_;
    if (permitted) {
        if (Input::GetMouseButtonDown(0)) {
            // A refused press returns before any of the drawing state below is reset.
            if (PressOnInterface() || Input::touchCount() > 1 || RopeInPlay()) return;
            game->RopeGaugeStarted();
            drawingInitiated = true;
            isDrawStopped = false;
            drawnDistance = 0;
            drawPoints.clear();
            trailMesh = std::make_shared<Mesh>();
            _trailVertexIndex = 0;
            if (DrawTrail) DrawTrail->positions.clear();
            Vector3 hit;
            pressMapped_ = MapToFloor(hit);
            if (pressMapped_) {
                startPoint = prevPoint = currentPoint = endPoint = hit;
                if (Time::timeScale() != kDrawingTimeScale) Time::SetTimeScale(kDrawingTimeScale);
            }
        }

        if (Input::GetMouseButton(0) && drawingInitiated) {
            // While the camera zooms, a finger held still would map to moving floor points, so
            // none are taken.
            if (IsCameraZooming()) return;
            Vector3 hit;
            const bool mapped = MapToFloor(hit);
            if (mapped && !pressMapped_) {
                // The press missed the floor: the drawing starts where the finger first meets it.
                pressMapped_ = true;
                startPoint = prevPoint = currentPoint = endPoint = hit;
                if (Time::timeScale() != kDrawingTimeScale) Time::SetTimeScale(kDrawingTimeScale);
                return;
            }
            if (mapped) endPoint = hit;
            if (pressMapped_ && glm::distance(startPoint, endPoint) > minDistance) {
                currentPoint = endPoint;
                // The length is checked before the point is stored, so the step that reaches the
                // limit never enters drawPoints.
                if (RopeLengthReached()) return;
                // The start of the step is stored, not its end, so the list runs one point behind
                // the finger. After a press at A and steps to B and C it holds A and B, while C
                // waits in currentPoint; GenerateRope passes that one to ClosedRing separately.
                drawPoints.push_back(startPoint);
                if (DrawTrail) {
                    DrawTrail->positions.resize(static_cast<size_t>(_trailVertexIndex) + 1);
                    DrawTrail->positions[static_cast<size_t>(_trailVertexIndex)] =
                        drawPoints[static_cast<size_t>(_trailVertexIndex)];
                }
                startPoint = endPoint;
                ++_trailVertexIndex;
                prevPoint = currentPoint;
            }
        }

        if (!Input::GetMouseButtonUp(0) || !drawingInitiated) return;
        // The lift carries a position of its own: it closes the ring.
        releasePoint_ = currentPoint;
        if (Vector3 hit; pressMapped_ && !isDrawStopped && MapToFloor(hit)) releasePoint_ = hit;
        // The first step stores the press itself, so three stored points mean three steps longer
        // than minDistance.
        if (drawPoints.size() > 2) {
            StartGeneration();
        } else {
            // Too short for a rope: nothing is spent and nothing stays on screen.
            _trailVertexIndex = 0;
            drawingInitiated = false;
            pressMapped_ = false;
            if (DrawTrail) DrawTrail->positions.clear();
        }
    }
    // Reached after a release, and also on frames where drawing is not permitted. That second way
    // ends the slow motion when the rope ran out with the finger still down, since StopDraw
    // withdraws the permission.
    if (Time::timeScale() != 1.0f) Time::SetTimeScale(1.0f);
}

bool DrawRope::RopeLengthReached() {
    // prevPoint is the end of the last stored step; Update moves it on only after this returns
    // false. With a length of 10 and 9.5 already drawn, a step of 0.8 gives 10.3 and stops the
    // drawing.
    drawnDistance += glm::distance(prevPoint, currentPoint);
    if (GameContext* game = GameContext::Current()) game->RopeGaugeDrawn(drawnDistance);
    if (drawnDistance >= RopeLength()) {
        StopDraw();
        return true;
    }
    ChangeTrailColor(drawnDistance);
    return false;
}

void DrawRope::ChangeTrailColor(float distance) {
    const float length = RopeLength();
    // The colour follows the share of rope used: 5 of 20 is a quarter of the way to
    // drawLimitColor. A length of 0 shows the limit colour and avoids dividing by zero.
    const Color c = Color::Lerp(drawStartColor, drawLimitColor, length > 0 ? distance / length : 1.0f);
    if (DrawTrail) {
        DrawTrail->startColor = c;
        DrawTrail->endColor = c;
    }
}

void DrawRope::StopDraw() {
    // One run per drawing: a stop that comes after the release (or a second stop) has
    // nothing left to turn into a rope.
    if (!drawingInitiated || generating_ || drawPoints.size() < 3) return;
    // Set before the run starts, because GenerateRope reads it to leave this rope open.
    isDrawStopped = true;
    ClearTrail();
    StartGeneration();
    if (GameContext* game = GameContext::Current()) game->SetRopeDrawAllowed(false);
}

// Leaves the points of DrawTrail alone, so the drawn line remains until GenerateRope clears it
// after its wait.
void DrawRope::ClearTrail() {
    if (trailMesh) trailMesh->Clear();
    if (trailCollider) trailCollider->ClearMesh();
}

void DrawRope::StartGeneration() { StartRoutine(GenerateRope()); }

// Returns the drawn points with the newest point and the release added, ending on an exact copy of
// the first point. With minStep 0.2 the keep distance is 0.1: a release 0.05 from the last point
// is dropped, one 0.3 from both ends is added. The lower bound of 1e-3 still filters out
// coinciding points when minStep is 0.
std::vector<Vector3> DrawRope::ClosedRing(const std::vector<Vector3>& drawn, const Vector3& newest,
                                          const Vector3& release, float minStep) {
    std::vector<Vector3> ring = drawn;
    if (ring.empty()) return ring;
    // A tail shorter than a step would only crowd particles onto one spot.
    const float keep = std::max(minStep * 0.5f, 1e-3f);
    auto add = [&](const Vector3& p) {
        if (glm::distance(ring.back(), p) > keep && glm::distance(ring.front(), p) > keep) ring.push_back(p);
    };
    add(newest);
    add(release);
    // With only three points, replacing the last would leave two distinct ones and no area, so the
    // start is appended instead.
    if (ring.size() > 3 && glm::distance(ring.back(), ring.front()) <= keep)
        ring.back() = ring.front();  // already back at the start
    else
        ring.push_back(ring.front());
    return ring;
}

void DrawRope::EndDrawing() {
    drawingInitiated = false;
    pressMapped_ = false;
}

Routine DrawRope::GenerateRope() {
    if (generating_) {
        Log::Warn("DrawRope: a rope is already being generated; this drawing is ignored");
        co_return;
    }
    generating_ = true;
    // Created after the check above, so a refused second run cannot clear the flag of the run
    // still at work.
    DrawRopeRunGuard guard{this};
    // The run works on its own copy: the rope is the drawing that started it.
    std::vector<Vector3> points = drawPoints;
    const Vector3 newest = currentPoint, release = releasePoint_;
    const float height = std::abs(drawHeight);

    ClearTrail();
    _trailVertexIndex = 0;

    // Common exit for a failed run. It does not touch generating_; the guard clears that at the
    // co_return after each call.
    auto abandon = [this](const std::string& why) {
        Log::Error("DrawRope: " + why + "; no rope is made");
        if (DrawTrail) DrawTrail->positions.clear();
        drawPoints.clear();
        EndDrawing();
        // Nothing was spent: the player may draw again.
        GameContext* game = GameContext::Current();
        if (game && !game->IsLevelFinished()) game->SetRopeDrawAllowed(true);
    };
    if (points.size() < 3) {
        abandon("a rope needs 3 drawn points, the drawing has " + std::to_string(points.size()));
        co_return;
    }
    if (!RopePrefrab || !AnchorPrefab) {
        abandon(std::string("the ") + (!RopePrefrab ? "rope" : "anchor") + " template is missing");
        co_return;
    }
    GameObject* ropeParent = Instantiate(*RopePrefrab);
    RopeComponents* comp = ropeParent ? ropeParent->GetComponent<RopeComponents>() : nullptr;
    if (!comp || !comp->Rope || !comp->ropeWinding) {
        if (ropeParent) Destroy(ropeParent);
        abandon("the rope template has no RopeComponents with a rope and its Rope_Winding");
        co_return;
    }
    // Both objects can be destroyed during the co_await below. The Refs show that afterwards,
    // which the raw pointers could not.
    Ref<GameObject> rootRef = ropeParent;
    Ref<RopeComponents> compRef = comp;

    std::shared_ptr<RopeBlueprint> blueprint = RopeBlueprint::Create();
    blueprint->path.Clear();
    blueprint->resolution = ropeResolution > 0 ? ropeResolution : 1.0f;
    blueprint->pooledParticles = 500;

    // Measured between the stored points, before the release is added: ends 1.2 apart are joined,
    // ends 1.8 apart stay open. A drawing stopped by its length is already marked and stays open
    // even if its ends meet.
    if (glm::distance(points.front(), points.back()) > kClosedLoopGap) isDrawStopped = true;
    const bool open = isDrawStopped;
    // A closed drawing becomes a ring: no gap between its ends for anything to slip through.
    if (!open) points = ClosedRing(points, newest, release, minDistance);
    if (open) {
        // Only an open rope loses gravity and collisions; a closed one keeps the settings of its
        // template.
        comp->Rope->solver.gravity = {0, 0, 0};
        comp->Rope->solver.collisions = false;
    }
    for (size_t i = 0; i < points.size(); ++i) {
        // Only x and z come from the drawing. Every control point gets the same height, so the
        // rope starts out flat.
        const Vector3& p = points[i];
        blueprint->path.AddControlPoint({p.x, height, p.z}, {0, 0, 0}, {0, 0, 0}, {0, 1, 0}, 0.1f, 0.1f, 0.3f,
                                        RopeFilter::Default, Color(1, 1, 1, 1), "p" + std::to_string(i));
    }
    blueprint->path.FlushEvents();
    // The rope joins the simulation on the step after the release, at any frame rate.
    co_await blueprint->GenerateOnFixedStep();

    if (DrawTrail) DrawTrail->positions.clear();
    // Fetched again after the wait; a null here means the rope's components are gone and the run
    // is given up.
    comp = compRef.get();
    if (!rootRef || !comp || !comp->Rope) {
        abandon("the rope was removed while it was being generated");
        co_return;
    }
    std::vector<Vector3> controlPoints;
    controlPoints.reserve(blueprint->path.controlPoints().size());
    for (const RopePathPoint& cp : blueprint->path.controlPoints()) controlPoints.push_back(cp.position);
    if (ropeSpawnEffect) ropeSpawnEffect->SpawnEffect(controlPoints);

    if (!comp->DynamicPoint || !comp->StaticPoint) comp->CollectAttachments();
    const auto& groups = blueprint->particleGroups();
    // The anchors take the first and last point and are tied to the first and last particle group.
    // In a closed ring these points are equal, so both anchors stand on one spot; in an open rope
    // they mark its two ends.
    GameObject* anchor1 = Instantiate(*AnchorPrefab, ropeParent->transform());
    GameObject* anchor2 = Instantiate(*AnchorPrefab, ropeParent->transform());
    if (anchor1) {
        anchor1->transform()->SetPosition({points.front().x, height, points.front().z});
        anchor1->name = "Anchor 1";
        if (comp->DynamicPoint) {
            comp->DynamicPoint->SetTarget(anchor1->transform());
            if (!groups.empty()) comp->DynamicPoint->SetParticleGroup(groups.front());
        }
    }
    if (anchor2) {
        anchor2->transform()->SetPosition({points.back().x, height, points.back().z});
        anchor2->name = "Anchor 2";
        if (comp->StaticPoint) {
            comp->StaticPoint->SetTarget(anchor2->transform());
            if (!groups.empty()) comp->StaticPoint->SetParticleGroup(groups.back());
        }
    }
    if (!comp->Rope->SetBlueprint(blueprint->Instantiate())) {
        // The anchors are children of ropeParent and go with it.
        Destroy(ropeParent);
        abandon("the rope simulation refused the drawn path");
        co_return;
    }
    comp->Rope->SetMass(1);

    drawPoints.clear();
    if (allowWinding && comp->ropeWinding) {
        comp->ropeWinding->isDrawingStopped = open;
        comp->ropeWinding->medianHeight = height;
        // Started on the winding component, not on this one, so the shrinking belongs to the rope
        // it works on. Both fields are set first, so they are ready when it begins.
        comp->ropeWinding->StartRoutine(comp->ropeWinding->Shrinking());
    }
    EndDrawing();
    // Cleared before the event and not left to the guard, so that listeners already find the
    // drawing finished.
    generating_ = false;
    Game_Events::onRopeDrawnEvent.Invoke();
}
