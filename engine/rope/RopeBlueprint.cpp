/*
 * Turns an authored control-point path into the particle arrays and groups a rope is built from.
 * Edits raise the path's version, a flush copies that number, and a build stores the flushed
 * number, so a later flushed edit makes the result stale. The routines flush, wait a frame or a
 * fixed step, then run the same build as the immediate call. That build cuts curves into straight
 * pieces, has BuildRopeParticles repair and space them, and maps the piece-level groups back onto
 * control points.
 */
#include "engine/rope/RopeBlueprint.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Diagnostics.h"
#include "engine/rope/RopePath.h"

namespace {

// Pieces a curved segment is cut into before particles are placed along it.
constexpr int kCurveSamples = 8;

bool IsZero(const Vector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }
bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

Vector3 Bezier(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d, float t) {
    const float u = 1.0f - t;
    return a * (u * u * u) + b * (3.0f * u * u * t) + c * (3.0f * u * t * t) + d * (t * t * t);
}

}  // namespace

void RopeBlueprintPath::Clear() {
    points_.clear();
    ++version_;
}

void RopeBlueprintPath::AddControlPoint(const Vector3& position, const Vector3& inTangent,
                                        const Vector3& outTangent, const Vector3& normal, float mass,
                                        float rotationalMass, float thickness, int32_t filter, const Color& color,
                                        std::string name) {
    RopePathPoint p;
    p.position = position;
    p.inTangent = inTangent;
    p.outTangent = outTangent;
    p.normal = normal;
    p.mass = mass;
    p.rotationalMass = rotationalMass;
    p.thickness = thickness;
    p.filter = filter;
    p.color = color;
    p.name = std::move(name);
    AddControlPoint(std::move(p));
}

void RopeBlueprintPath::AddControlPoint(RopePathPoint point) {
    points_.push_back(std::move(point));
    ++version_;
}

void RopeBlueprintPath::FlushEvents() { flushedVersion_ = version_; }

std::shared_ptr<RopeBlueprint> RopeBlueprint::Create() { return std::shared_ptr<RopeBlueprint>(new RopeBlueprint()); }

std::shared_ptr<RopeBlueprint> RopeBlueprint::Instantiate() const {
    std::shared_ptr<RopeBlueprint> copy(new RopeBlueprint(*this));
    // The copied count may include routines still waiting on the original; they decrement only
    // that one, so the copy's count would never return to zero.
    copy->generating_ = 0;
    return copy;
}

float RopeBlueprint::totalMass() const {
    double sum = 0.0;
    for (float m : masses_) sum += m;
    return static_cast<float>(sum);
}

Routine RopeBlueprint::Generate() { return GenerateRoutine(shared_from_this(), false); }
Routine RopeBlueprint::GenerateOnFixedStep() { return GenerateRoutine(shared_from_this(), true); }

Routine RopeBlueprint::GenerateRoutine(std::shared_ptr<RopeBlueprint> self, bool fixedStep) {
    // A count rather than a flag, so when two routines overlap, the first to finish does not clear
    // generating() for the other.
    ++self->generating_;
    self->path.FlushEvents();
    // The build runs after the request, not inside the input handling that asked for it.
    if (fixedStep)
        co_await NextFixedStep();
    else
        co_await NextFrame();
    // Flushes again, so edits made during the wait are part of this build.
    self->GenerateNow();
    --self->generating_;
}

void RopeBlueprint::GenerateNow() {
    path.FlushEvents();
    const std::vector<RopePathPoint>& pts = path.controlPoints();
    const size_t n = pts.size();

    // Curved segments become short straight pieces first; denseStart[j] is the index of
    // control point j among the pieces' points.
    std::vector<RopeControlPoint> dense;
    // With a curved segment followed by a straight one, the starts are 0, 8 and 9: the curve adds
    // its first point and seven inner ones.
    std::vector<size_t> denseStart(n, 0);
    dense.reserve(n);
    for (size_t j = 0; j < n; ++j) {
        const RopePathPoint& p = pts[j];
        denseStart[j] = dense.size();
        dense.push_back({p.position, p.thickness, p.mass});
        if (j + 1 == n) break;
        const RopePathPoint& q = pts[j + 1];
        // A segment with a non-finite end or tangent stays straight, because blending would spread
        // the bad value over all seven inner points; BuildRopeParticles repairs bad positions
        // later.
        if ((IsZero(p.outTangent) && IsZero(q.inTangent)) || !Finite(p.outTangent) || !Finite(q.inTangent) ||
            !Finite(p.position) || !Finite(q.position))
            continue;
        const Vector3 b = p.position + p.outTangent, c = q.position + q.inTangent;
        for (int k = 1; k < kCurveSamples; ++k) {
            const float t = static_cast<float>(k) / static_cast<float>(kCurveSamples);
            dense.push_back({Bezier(p.position, b, c, q.position, t), p.thickness + (q.thickness - p.thickness) * t,
                             p.mass + (q.mass - p.mass) * t});
        }
    }

    const int cap = std::max(1, maxParticles);
    RopeParticles built = BuildRopeParticles(dense, resolution, cap);
    positions_.assign(built.positions.begin(), built.positions.end());
    radii_ = std::move(built.radii);
    masses_ = std::move(built.masses);
    warnings_ = std::move(built.warnings);
    capped_ = built.capped;
    filter_ = n > 0 ? pts[0].filter : RopeFilter::Default;

    groups_.clear();
    groups_.reserve(n);
    const int total = static_cast<int>(positions_.size());
    for (size_t j = 0; j < n && total > 0; ++j) {
        // A control point owns everything up to the next one's first particle, including those on
        // its curve's inner pieces, and the last group runs to the end. Neighbours that landed on
        // the same particle give end - first = 0, so the count is raised to 1 and their groups
        // overlap.
        const int first = built.groups[denseStart[j]].first;
        const int end = j + 1 < n ? built.groups[denseStart[j + 1]].first : total;
        groups_.push_back({pts[j].name, first, std::max(1, end - first)});
    }
    for (const std::string& w : warnings_) CoreWarn("RopeBlueprint: " + w);
    generated_ = true;
    generatedVersion_ = path.flushedVersion();
}
