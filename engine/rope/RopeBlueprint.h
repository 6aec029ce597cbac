#pragma once
// A rope blueprint: the authored path of a rope (its control points) and the particles
// and particle groups generated from it. It is a plain shared object, not a component:
// make one with RopeBlueprint::Create, fill its path, generate it (a routine, or at once
// with GenerateNow) and hand a copy (Instantiate) to a Rope component.
//
//   auto bp = RopeBlueprint::Create();
//   bp->path.Clear();
//   for (...) bp->path.AddControlPoint(pos, {}, {}, {0, 1, 0}, 0.1f, 0.1f, 0.3f, RopeFilter::Default,
//                                      Color::White(), "p" + std::to_string(i));
//   bp->path.FlushEvents();
//   co_await bp->Generate();
//   rope->SetBlueprint(bp->Instantiate());
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Routine.h"

// Collision filter of a control point or a rope collider, as one signed 32-bit value:
// the upper 16 bits are the categories it collides with (a mask), the lower 16 bits
// the categories it belongs to (one bit each). Two filters collide when each one's
// mask holds a category of the other.
namespace RopeFilter {
constexpr uint32_t Mask(int32_t filter) { return (static_cast<uint32_t>(filter) >> 16) & 0xFFFFu; }
constexpr uint32_t Categories(int32_t filter) { return static_cast<uint32_t>(filter) & 0xFFFFu; }
// category 0..15 (clamped); mask bit k means "collides with category k".
constexpr int32_t Make(uint32_t mask, int category) {
    const int c = category < 0 ? 0 : category > 15 ? 15 : category;
    return static_cast<int32_t>(((mask & 0xFFFFu) << 16) | (1u << c));
}
constexpr bool Collide(int32_t a, int32_t b) {
    return (Mask(a) & Categories(b)) != 0 && (Mask(b) & Categories(a)) != 0;
}
// Category 0, collides with every category (the value -65535).
inline constexpr int32_t Default = Make(0xFFFFu, 0);
}  // namespace RopeFilter

// One control point of a rope path. Tangents are offsets from the point: the segment to
// the next point is a cubic curve through position + outTangent and next.position +
// next.inTangent; with both zero it is a straight line.
struct RopePathPoint {
    Vector3 position{0, 0, 0};
    Vector3 inTangent{0, 0, 0};
    Vector3 outTangent{0, 0, 0};
    Vector3 normal{0, 1, 0};
    float mass = 0.1f;            // kg per particle made around this point
    float rotationalMass = 0.1f;  // kept for authoring; the rope's particles carry no orientation
    float thickness = 0.1f;       // particle radius around this point (m)
    int32_t filter = RopeFilter::Default;
    Color color = Color::White();
    std::string name;
};

// The control points of a blueprint, in the order they were added. Edits show at once
// in controlPoints(); FlushEvents announces them to the blueprint, which then counts
// its generated particles as stale until it is generated again.
class RopeBlueprintPath {
public:
    void Clear();
    void AddControlPoint(const Vector3& position, const Vector3& inTangent, const Vector3& outTangent,
                         const Vector3& normal, float mass, float rotationalMass, float thickness, int32_t filter,
                         const Color& color, std::string name);
    void AddControlPoint(RopePathPoint point);
    // Applies pending edits: after this the blueprint sees the path as final.
    void FlushEvents();

    const std::vector<RopePathPoint>& controlPoints() const { return points_; }
    int ControlPointCount() const { return static_cast<int>(points_.size()); }
    bool hasPendingChanges() const { return version_ != flushedVersion_; }
    uint64_t flushedVersion() const { return flushedVersion_; }

private:
    std::vector<RopePathPoint> points_;
    uint64_t version_ = 0;
    uint64_t flushedVersion_ = 0;
};

// The particles that belong to one control point: first .. first + count - 1.
struct RopeBlueprintGroup {
    std::string name;  // the control point's name
    int first = 0;
    int count = 0;
    bool operator==(const RopeBlueprintGroup&) const = default;
};

class RopeBlueprint : public std::enable_shared_from_this<RopeBlueprint> {
public:
    // Default cap on the particles of one rope: a drawn path of any length is
    // resampled to stay under it, so one frame's rope cost stays bounded.
    static constexpr int kDefaultMaxParticles = 256;

    static std::shared_ptr<RopeBlueprint> Create();
    // A copy of this blueprint (path and generated data) for a rope to own.
    std::shared_ptr<RopeBlueprint> Instantiate() const;

    RopeBlueprintPath path;
    float resolution = 1.0f;  // particles per rope diameter along the path (clamped to 0.01..10)
    // Spare particle slots the rope reserves beyond the generated ones, so a later
    // blueprint of up to that many more particles needs no new memory.
    int pooledParticles = 100;
    int maxParticles = kDefaultMaxParticles;  // resampling cap (>= 1)

    // Flushes pending path edits, waits one frame and builds the particles and one
    // particle group per control point, in path order. The routine keeps the blueprint
    // alive while it runs.
    Routine Generate();
    // The same, waiting for the next fixed step instead of the next frame: a rope made
    // for the simulation then starts on the step grid, whatever the frame time.
    Routine GenerateOnFixedStep();
    // The same build, now.
    void GenerateNow();

    bool generated() const { return generated_ && generatedVersion_ == path.flushedVersion(); }
    bool generating() const { return generating_ > 0; }

    const std::vector<RopeBlueprintGroup>& particleGroups() const { return groups_; }
    const std::vector<RopePathPoint>& controlPoints() const { return path.controlPoints(); }
    int particleCount() const { return static_cast<int>(positions_.size()); }
    const std::vector<Vector3>& positions() const { return positions_; }
    const std::vector<float>& radii() const { return radii_; }
    const std::vector<float>& masses() const { return masses_; }
    float totalMass() const;
    // The filter the rope collides with: its first control point's.
    int32_t filter() const { return filter_; }
    // The path asked for more particles than the cap: it was resampled more coarsely.
    bool capped() const { return capped_; }
    // What the last build repaired in the path (non-finite values and the like).
    const std::vector<std::string>& warnings() const { return warnings_; }

private:
    RopeBlueprint() = default;
    RopeBlueprint(const RopeBlueprint&) = default;
    static Routine GenerateRoutine(std::shared_ptr<RopeBlueprint> self, bool fixedStep);

    std::vector<Vector3> positions_;
    std::vector<float> radii_, masses_;
    std::vector<RopeBlueprintGroup> groups_;
    std::vector<std::string> warnings_;
    int32_t filter_ = RopeFilter::Default;
    bool capped_ = false;
    bool generated_ = false;
    uint64_t generatedVersion_ = 0;
    int generating_ = 0;
};
