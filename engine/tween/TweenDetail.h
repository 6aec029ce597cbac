#pragma once
// Internals of the tween module: the pooled tween records and the store that steps them.
// Only the tween sources include this.
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/tween/Tween.h"

enum class TweenKind : uint8_t { Value, Path, Sequence, Call };

// How the written value is made from the eased progress e.
enum class TweenCalc : uint8_t {
    Lerp,      // start + change * e, per component
    Slerp,     // quaternion start -> end (change holds the end)
    Euler,     // quaternion from Euler start + change * e
    AddLocal,  // start quaternion * Euler(change * e)
    AddWorld,  // Euler(change * e) * start quaternion
    Path,      // start + offset along the waypoints
    PathRot    // start quaternion * Euler(offset along the waypoints)
};

enum class TweenValueKind : uint8_t { Float, Double, Int, Vec2, Vec3, Vec4, Color, Quat };

// Where the value lives. Custom goes through the type-erased getter/setter.
enum class TweenProp : uint8_t {
    Custom,
    Position, LocalPosition, LocalScale,
    PositionAxis, LocalPositionAxis, ScaleAxis,
    Rotation, LocalRotation
};

// Type-erased getter/setter over up to four doubles (quaternions as x, y, z, w).
struct TweenAccess {
    virtual ~TweenAccess() = default;
    virtual void Get(double* out) = 0;
    virtual void Set(const double* v) = 0;
};

struct SeqItem {
    double at = 0;
    uint32_t index = 0;          // nested tween slot (when fn is empty)
    std::function<void()> fn;    // callback item
    bool IsCall() const { return static_cast<bool>(fn); }
};

struct TweenCore {
    // --- hot: read every step
    double time = 0;        // seconds since the tween's own start, delay included
    double duration = 0;    // one loop
    double delay = 0;
    int64_t loop = 0;       // loop of the last applied position
    double pos = 0;         // position in that loop
    int64_t stepsDone = 0;  // loops completed
    int loops = 1;          // -1 = forever
    TweenKind kind = TweenKind::Value;
    TweenCalc calc = TweenCalc::Lerp;
    TweenValueKind vkind = TweenValueKind::Float;
    TweenProp prop = TweenProp::Custom;
    LoopType loopType = LoopType::Restart;
    Ease ease = Ease::OutQuad;
    uint8_t axis = 0;
    RotateMode rotateMode = RotateMode::Fast;
    bool killed = false;
    bool dead = false;      // nested, target gone: skipped by its sequence
    bool paused = false;
    bool started = false;
    bool complete = false;
    bool nested = false;
    bool realTime = false;
    bool fixedStep = false;  // advanced by the fixed steps, not the frame
    bool autoKill = true;
    bool relative = false;
    bool bound = false;      // has a target whose life is checked
    bool checkProp = false;  // writes into a Transform other than the target
    bool hasOnUpdate = false;  // per-step callbacks, flagged here so stepping stays on hot lines
    bool hasOnStep = false;
    bool fresh = false;  // SetFromNow during a frame: its first step is of 0 s
    float easeParam = std::numeric_limits<float>::quiet_NaN();  // NaN = the curve's default
    float easePeriod = 0;
    EaseFunction customEase = nullptr;
    double start[4] = {0, 0, 0, 0};
    double change[4] = {0, 0, 0, 0};  // holds the given end value until startup
    Transform* transform = nullptr;
    std::weak_ptr<void> targetLife;
    std::weak_ptr<void> propLife;
    const Object* target = nullptr;
    std::unique_ptr<TweenAccess> access;

    // --- cold
    std::vector<Vector3> waypoints;  // Path offsets, the last is zero
    std::vector<float> segEnds;      // cumulative end of each waypoint's segment, last = 1
    std::vector<SeqItem> items;      // Sequence timeline, sorted by time
    double seqPos = -1;              // last applied sequence position (-1 = before its start)
    double lastAt = 0;               // time of the last added item (for Join)
    std::function<void()> call;      // DelayedCall body
    std::function<void()> onStart, onUpdate, onStepComplete, onComplete, onKill;
    std::string stringId;
    int intId = 0;
    bool hasStringId = false;
    bool hasIntId = false;
    uint32_t generation = 1;

    double FullDuration() const {
        if (duration <= 0) return 0;
        return loops < 0 ? std::numeric_limits<double>::infinity() : duration * loops;
    }
    double Length() const { return delay + FullDuration(); }  // own timeline, delay included
    void Reset();
};

struct TweenStore {
    TweenStore();
    ~TweenStore();

    // A fresh record (pooled) registered to be stepped; returns its slot.
    uint32_t Create(TweenKind kind);
    TweenCore& At(uint32_t slot) { return chunks[slot / kChunk][slot % kChunk]; }
    uint32_t Count() const { return count; }
    TweenRef RefOf(uint32_t slot);
    TweenCore* Resolve(uint32_t index, uint32_t generation);

    void Step(double dt, double unscaledDt);
    // Advances the tweens that run on fixed steps (the frame's Step skips them); realDt
    // is the real time the step stands for.
    void StepFixed(double dt, double realDt);
    // Moves the tween to `t` seconds on its own timeline; `play` fires callbacks.
    void Goto(TweenCore& c, double t, bool play);
    void Kill(TweenCore& c, bool callbacks);
    void Complete(TweenCore& c);
    bool Alive(TweenCore& c);  // target alive; marks it gone otherwise
    void Compact();
    int KillMatching(const std::function<bool(const TweenCore&)>& match, bool complete);

    bool AddToSequence(uint32_t seqSlot, uint32_t childSlot, double at, const char* what);

    std::shared_ptr<int> alive = std::make_shared<int>(0);
    // Records live in fixed chunks: stable addresses (callbacks may add tweens while a
    // record is in use) and neighbours in memory for the stepping loop.
    static constexpr uint32_t kChunk = 128;
    std::vector<std::unique_ptr<TweenCore[]>> chunks;
    uint32_t count = 0;
    std::vector<uint32_t> free;
    std::vector<uint32_t> active;  // creation order, nested ones included
    bool dirty = false;            // something was killed since the last compaction
    bool stepping = false;
    bool frameOpen = false;        // this frame's clock has moved and its tween stage not yet begun

private:
    void Startup(TweenCore& c);
    void ApplyValue(TweenCore& c, int64_t loop, double pos);
    void MoveSequence(TweenCore& c, int64_t loop, double pos, bool play);
    void SeqMoveTo(TweenCore& c, double to, bool play);
    void SeqRewind(TweenCore& c);
    bool Fire(TweenCore& c, std::function<void()>& slot);
    float Eased(const TweenCore& c, float t) const;
    void Read(TweenCore& c, double* out);
    void Write(TweenCore& c, const double* v);
};

// Store of the current World's TweenSystem, or null (after logging what to add).
TweenStore* CurrentTweenStore();
