/*
 * Creates tweens and sequences, and lets callers configure, control and find them. A creating
 * function takes a slot in the current TweenStore, fills its TweenCore and returns a handle to it,
 * or an empty handle when it has to refuse. End values are packed into doubles, so one core layout
 * serves all value types. Handle methods look the core up again on each call and do nothing once
 * it is gone. Sequences are assembled before they start, and after that the tweens inside are
 * controlled through the sequence. The static Tween functions search the store by target or id.
 */
#include "engine/tween/Tween.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Diagnostics.h"
#include "engine/core/Random.h"
#include "engine/core/Transform.h"
#include "engine/tween/TweenDetail.h"

namespace {
// ---------------------------------------------------------------- value packing

template <class T> struct Pack;
// Each Pack joins a type to its kind tag and converts it to and from a row of doubles. To and From
// must agree on the order of the components.
template <> struct Pack<float> {
    static constexpr TweenValueKind kind = TweenValueKind::Float;
    static void To(float v, double* o) { o[0] = v; }
    static float From(const double* v) { return static_cast<float>(v[0]); }
};
template <> struct Pack<double> {
    static constexpr TweenValueKind kind = TweenValueKind::Double;
    static void To(double v, double* o) { o[0] = v; }
    static double From(const double* v) { return v[0]; }
};
template <> struct Pack<int> {
    static constexpr TweenValueKind kind = TweenValueKind::Int;
    static void To(int v, double* o) { o[0] = v; }
    static int From(const double* v) {
        // Rounds to nearest, with halves away from zero, so 2.5 becomes 3. The clamp comes before
        // the cast because converting an out-of-range double to int is undefined.
        double r = std::round(v[0]);
        return static_cast<int>(std::clamp(r, -2147483648.0, 2147483647.0));
    }
};
template <> struct Pack<Vector2> {
    static constexpr TweenValueKind kind = TweenValueKind::Vec2;
    static void To(const Vector2& v, double* o) {
        o[0] = v.x;
        o[1] = v.y;
    }
    static Vector2 From(const double* v) { return {static_cast<float>(v[0]), static_cast<float>(v[1])}; }
};
template <> struct Pack<Vector3> {
    static constexpr TweenValueKind kind = TweenValueKind::Vec3;
    static void To(const Vector3& v, double* o) {
        o[0] = v.x;
        o[1] = v.y;
        o[2] = v.z;
    }
    static Vector3 From(const double* v) {
        return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
    }
};
template <> struct Pack<Vector4> {
    static constexpr TweenValueKind kind = TweenValueKind::Vec4;
    static void To(const Vector4& v, double* o) {
        for (int i = 0; i < 4; ++i) o[i] = v[i];
    }
    static Vector4 From(const double* v) {
        return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]), static_cast<float>(v[3])};
    }
};
template <> struct Pack<Color> {
    static constexpr TweenValueKind kind = TweenValueKind::Color;
    static void To(const Color& c, double* o) {
        o[0] = c.r;
        o[1] = c.g;
        o[2] = c.b;
        o[3] = c.a;
    }
    // Overshooting eases would leave [0, 1]; colours never do.
    static Color From(const double* v) {
        // Only the colour written out is clamped; To stores the channels as given.
        auto f = [](double x) { return Mathf::Clamp01(static_cast<float>(x)); };
        return {f(v[0]), f(v[1]), f(v[2]), f(v[3])};
    }
};
template <> struct Pack<Quaternion> {
    static constexpr TweenValueKind kind = TweenValueKind::Quat;
    static void To(const Quaternion& q, double* o) {
        o[0] = q.x;
        o[1] = q.y;
        o[2] = q.z;
        o[3] = q.w;
    }
    // The packed order is x, y, z, w but this constructor takes w first, hence v[3] in front.
    static Quaternion From(const double* v) {
        return Quaternion(static_cast<float>(v[3]), static_cast<float>(v[0]), static_cast<float>(v[1]),
                          static_cast<float>(v[2]));
    }
};

// Hides the value type behind TweenAccess, which deals only in doubles. It owns its getter and
// setter, so whatever they capture by value lives as long as this object.
template <class T>
struct FnAccess final : TweenAccess {
    std::function<T()> get;
    std::function<void(T)> set;
    FnAccess(std::function<T()> g, std::function<void(T)> s) : get(std::move(g)), set(std::move(s)) {}
    void Get(double* out) override { Pack<T>::To(get(), out); }
    void Set(const double* v) override { set(Pack<T>::From(v)); }
};

// Zero, negative, NaN and infinite times all become 0, so later arithmetic on durations and delays
// stays finite.
float SafeSeconds(float s) { return (s > 0 && std::isfinite(s)) ? s : 0.0f; }

// Stores the raw pointer together with a life token. An empty token and an expired one look alike,
// so bound records whether there was a target at all.
void Bind(TweenCore& c, Object* target) {
    c.target = target;
    c.bound = target != nullptr;
    if (target) c.targetLife = target->LifeToken();
}

// Shared by the getter and setter tweens. The functions are checked before a slot is taken, so a
// refused call leaves no half-built tween behind. The getter is not called here: only the end
// value is known at this point.
template <class T>
TweenHandle MakeValue(Object* target, std::function<T()> g, std::function<void(T)> s, const T& end, float d) {
    if (!g || !s) {
        CoreError("Tween::To needs both a getter and a setter; tween ignored");
        return {};
    }
    TweenStore* st = CurrentTweenStore();
    if (!st) return {};
    uint32_t slot = st->Create(TweenKind::Value);
    TweenCore& c = st->At(slot);
    c.vkind = Pack<T>::kind;
    c.calc = std::is_same_v<T, Quaternion> ? TweenCalc::Slerp : TweenCalc::Lerp;
    // At creation, change holds the end value as given, not a difference from the start.
    Pack<T>::To(end, c.change);
    c.duration = SafeSeconds(d);
    c.access = std::make_unique<FnAccess<T>>(std::move(g), std::move(s));
    Bind(c, target);
    return TweenHandle(st->RefOf(slot));
}

// A tween writing straight into a Transform (no getter/setter objects).
TweenCore* MakeTransform(Transform* t, TweenProp prop, TweenCalc calc, TweenValueKind vk, float duration,
                         const char* what, uint32_t& slot, TweenStore*& st) {
    // Returns null when refused, and callers must test for that before they use st or slot. what
    // is the public function's name, used in the message.
    if (!t) {
        CoreError(std::string(what) + ": the transform is null; tween ignored");
        return nullptr;
    }
    st = CurrentTweenStore();
    if (!st) return nullptr;
    slot = st->Create(calc == TweenCalc::Path || calc == TweenCalc::PathRot ? TweenKind::Path : TweenKind::Value);
    TweenCore& c = st->At(slot);
    c.prop = prop;
    c.calc = calc;
    c.vkind = vk;
    c.duration = SafeSeconds(duration);
    c.transform = t;
    // propLife follows the Transform being written, and Bind sets the target's token to the same
    // object. They part when SetTarget names another target.
    c.propLife = t->LifeToken();
    Bind(c, t);
    return &c;
}

TweenHandle Vec3Tween(Transform* t, TweenProp prop, const Vector3& to, float d, const char* what) {
    uint32_t slot = 0;
    TweenStore* st = nullptr;
    TweenCore* c = MakeTransform(t, prop, TweenCalc::Lerp, TweenValueKind::Vec3, d, what, slot, st);
    if (!c) return {};
    // The target is stored unchanged, whichever space prop refers to.
    Pack<Vector3>::To(to, c->change);
    return TweenHandle(st->RefOf(slot));
}

TweenHandle AxisTween(Transform* t, TweenProp prop, int axis, float to, float d, const char* what) {
    uint32_t slot = 0;
    TweenStore* st = nullptr;
    TweenCore* c = MakeTransform(t, prop, TweenCalc::Lerp, TweenValueKind::Float, d, what, slot, st);
    if (!c) return {};
    // axis is 0, 1 or 2 for x, y or z. The tween is a plain Float, so only change[0] is used.
    c->axis = static_cast<uint8_t>(axis);
    c->change[0] = to;
    return TweenHandle(st->RefOf(slot));
}

TweenHandle RotateTween(Transform* t, TweenProp prop, const Vector3& euler, float d, RotateMode mode,
                        const char* what) {
    // The two adding modes have their own calculation and all others share Euler, which is why the
    // mode itself is stored as well.
    TweenCalc calc = mode == RotateMode::LocalAxisAdd   ? TweenCalc::AddLocal
                     : mode == RotateMode::WorldAxisAdd ? TweenCalc::AddWorld
                                                        : TweenCalc::Euler;
    uint32_t slot = 0;
    TweenStore* st = nullptr;
    TweenCore* c = MakeTransform(t, prop, calc, TweenValueKind::Quat, d, what, slot, st);
    if (!c) return {};
    c->rotateMode = mode;
    // The value kind is Quat, yet change holds three Euler angles here, not the four parts of a
    // quaternion.
    Pack<Vector3>::To(euler, c->change);
    return TweenHandle(st->RefOf(slot));
}

TweenHandle QuatTween(Transform* t, TweenProp prop, const Quaternion& to, float d, const char* what) {
    uint32_t slot = 0;
    TweenStore* st = nullptr;
    TweenCore* c = MakeTransform(t, prop, TweenCalc::Slerp, TweenValueKind::Quat, d, what, slot, st);
    if (!c) return {};
    // Slerp expects unit quaternions, so a scaled input is normalised first.
    Pack<Quaternion>::To(glm::normalize(to), c->change);
    return TweenHandle(st->RefOf(slot));
}

// Swings for a punch or shake: one per 1/vibrato seconds, at least two.
int SwingCount(int vibrato, float duration, const char* what) {
    // 10 per second over 0.5 s gives 5 swings; over 0.1 s it gives 1, raised to 2 because one
    // swing leaves the start and another returns. The product is a double and is capped before the
    // cast, so a large vibrato cannot overflow the int.
    double n = std::floor(static_cast<double>(std::max(vibrato, 0)) * duration);
    if (n > 1000) {
        CoreWarn(std::string(what) + ": vibrato x duration above 1000 swings; using 1000");
        n = 1000;
    }
    return std::max(2, static_cast<int>(n));
}

TweenHandle PunchTween(Transform* t, TweenProp prop, bool rotation, const Vector3& punch, float d, int vibrato,
                       float elasticity, const char* what) {
    uint32_t slot = 0;
    TweenStore* st = nullptr;
    TweenCore* c = MakeTransform(t, prop, rotation ? TweenCalc::PathRot : TweenCalc::Path,
                                 rotation ? TweenValueKind::Quat : TweenValueKind::Vec3, d, what, slot, st);
    if (!c) return {};
    // Uses the cleaned duration from the core, not d, which may be negative or NaN.
    const int n = SwingCount(vibrato, c->duration, what);
    // Clamp01 is kept for finite input; NaN or infinity counts as 1, a full swing back.
    elasticity = std::isfinite(elasticity) ? Mathf::Clamp01(elasticity) : 1.0f;
    // Out to the punch, then alternately back (scaled by elasticity) and out again, the
    // amplitude falling linearly; the last swing returns to the start. Each swing lasts a
    // little longer than the one before, so the hit is quick and the settling slow.
    const float total = 0.5f * static_cast<float>(n) * static_cast<float>(n + 1);
    // With n = 4 the total is 10 and the segments end at 0.1, 0.3, 0.6 and 1. The waypoints are
    // punch, -0.75 * elasticity * punch, 0.5 * punch and zero.
    float acc = 0;
    for (int k = 0; k < n; ++k) {
        const float amp = 1.0f - static_cast<float>(k) / static_cast<float>(n);
        Vector3 wp(0);
        if (k == 0)
            wp = punch;
        else if (k < n - 1)
            wp = (k % 2 ? -elasticity : 1.0f) * amp * punch;
        c->waypoints.push_back(wp);
        acc += static_cast<float>(k + 1) / total;
        // The last end is set to exactly 1 because the float sum may land slightly beside it; min
        // stops an earlier one from passing 1.
        c->segEnds.push_back(k == n - 1 ? 1.0f : std::min(acc, 1.0f));
    }
    return TweenHandle(st->RefOf(slot));
}

Vector3 RandomUnit() {
    for (int i = 0; i < 8; ++i) {
        // Picks a point in a cube and keeps it only inside the unit ball, so the cube's corners
        // get no extra weight. Very short vectors are dropped too, as dividing by their length
        // would be unstable. After eight misses the x axis is used.
        Vector3 v(Random::Range(-1.0f, 1.0f), Random::Range(-1.0f, 1.0f), Random::Range(-1.0f, 1.0f));
        float l = glm::length(v);
        if (l > 1e-3f && l <= 1.0f) return v / l;
    }
    return {1, 0, 0};
}

// v turned by `degrees` about a random axis square to it.
Vector3 Turn(const Vector3& v, float degrees) {
    // The cross product vanishes when the random vector is parallel to v. A non-zero v cannot be
    // parallel to both y and x, so one of the two fallbacks gives an axis.
    Vector3 axis = glm::cross(v, RandomUnit());
    if (glm::length(axis) < 1e-4f) axis = glm::cross(v, Vector3(0, 1, 0));
    if (glm::length(axis) < 1e-4f) axis = glm::cross(v, Vector3(1, 0, 0));
    return Quat::AngleAxis(degrees, axis) * v;
}

TweenHandle ShakeTween(Transform* t, TweenProp prop, bool rotation, float d, const Vector3& strength, int vibrato,
                       float randomness, bool fadeOut, const char* what) {
    uint32_t slot = 0;
    TweenStore* st = nullptr;
    TweenCore* c = MakeTransform(t, prop, rotation ? TweenCalc::PathRot : TweenCalc::Path,
                                 rotation ? TweenValueKind::Quat : TweenValueKind::Vec3, d, what, slot, st);
    if (!c) return {};
    const int n = SwingCount(vibrato, c->duration, what);
    // 0 keeps the shake on one line, back and forth; 180 allows a turn of any size. Non-finite
    // input becomes 90.
    randomness = std::isfinite(randomness) ? std::clamp(randomness, 0.0f, 180.0f) : 90.0f;
    Vector3 dir = RandomUnit();
    for (int k = 0; k < n; ++k) {
        Vector3 wp(0);
        // The last waypoint stays zero, so the shake ends where it began.
        if (k < n - 1) {
            // Each jolt heads roughly back the way the last came, turned by up to `randomness`.
            if (k > 0) dir = Vec3::Normalized(Turn(-dir, Random::Range(-randomness, randomness)));
            // With n = 5 the fading amplitudes are 1, 0.75, 0.5 and 0.25. SwingCount returns at
            // least 2, so n - 1 is not zero.
            const float amp = fadeOut ? 1.0f - static_cast<float>(k) / static_cast<float>(n - 1) : 1.0f;
            // strength is applied per axis; a zero component keeps that axis still.
            wp = dir * strength * amp;
        }
        c->waypoints.push_back(wp);
        // Equal segments, unlike the lengthening ones of a punch: n = 5 ends them at 0.2, 0.4,
        // 0.6, 0.8 and 1.
        c->segEnds.push_back(k == n - 1 ? 1.0f : static_cast<float>(k + 1) / static_cast<float>(n));
    }
    return TweenHandle(st->RefOf(slot));
}

// ---------------------------------------------------------------- handle helpers

// The tween behind a handle for a control call; nested tweens refuse (their sequence runs them).
TweenCore* Controllable(const TweenRef& r, const char* what) {
    // A handle whose tween is gone gives null without a message; only the nested case warns.
    TweenCore* c = r.Get();
    if (c && c->nested) {
        CoreWarn(std::string(what) + " on a tween inside a sequence is ignored: control the sequence");
        return nullptr;
    }
    return c;
}

// The tween behind a handle for a timing setting (refused once inside a sequence).
TweenCore* Timeable(const TweenRef& r, const char* what) {
    // Refuses the same tweens as Controllable, but the advice differs: timing can still be set
    // before the tween is added.
    TweenCore* c = r.Get();
    if (c && c->nested) {
        CoreWarn(std::string(what) + " on a tween inside a sequence is ignored: set it before adding the tween");
        return nullptr;
    }
    return c;
}

// Sequences may be edited only until they start or are put into another one. A dead handle gives
// null silently, and so does one that is not a sequence.
TweenCore* EditableSequence(const TweenRef& r, const char* what) {
    TweenCore* c = r.Get();
    if (!c) return nullptr;
    if (c->kind != TweenKind::Sequence) return nullptr;
    if (c->started || c->nested) {
        CoreWarn(std::string("Sequence::") + what + " refused: " +
                 (c->started ? "the sequence has already started" : "the sequence is inside another one"));
        return nullptr;
    }
    return c;
}

void InsertCall(TweenCore& seq, double at, std::function<void()> fn) {
    SeqItem item;
    item.at = at;
    item.fn = std::move(fn);
    // Relies on items being sorted by time. upper_bound places the call behind items with the same
    // time, so equal times keep the order in which they were added.
    auto pos = std::upper_bound(seq.items.begin(), seq.items.end(), at,
                                [](double a, const SeqItem& b) { return a < b.at; });
    seq.items.insert(pos, std::move(item));
    // A call past the end lengthens the sequence: one at 3 s in a 2 s sequence makes it 3 s long.
    // lastAt moves too, so a following Join starts at this call.
    seq.duration = std::max(seq.duration, at);
    seq.lastAt = at;
}
}  // namespace

// ---------------------------------------------------------------- TweenControl

template <class Self> Self& TweenControl<Self>::SetEase(Ease ease) {
    // Passes the same "not given" values that EaseValue understands.
    return SetEase(ease, std::nanf(""), 0.0f);
}

template <class Self> Self& TweenControl<Self>::SetEase(Ease ease, float overshootOrAmplitude, float period) {
    if (TweenCore* c = ref_.Get()) {
        if (c->kind == TweenKind::Sequence) {
            CoreWarn("SetEase on a sequence is ignored: sequences run linearly, ease the tweens inside");
        } else {
            // An ease outside the enum falls back to OutQuad. A period stored as 0 makes the
            // elastic curves use their own default.
            c->ease = ease < Ease::Count ? ease : Ease::OutQuad;
            c->easeParam = overshootOrAmplitude;
            c->easePeriod = std::isfinite(period) && period > 0 ? period : 0.0f;
            // Choosing a named ease drops a custom curve set earlier.
            c->customEase = nullptr;
        }
    }
    return self();
}

template <class Self> Self& TweenControl<Self>::SetEase(EaseFunction curve) {
    // Sequences are skipped here without the warning that the named version gives.
    if (TweenCore* c = ref_.Get(); c && c->kind != TweenKind::Sequence) c->customEase = curve;
    return self();
}

template <class Self> Self& TweenControl<Self>::SetDelay(float seconds) {
    if (TweenCore* c = Timeable(ref_, "SetDelay")) {
        // The tween's clock includes the delay, so changing the delay after the start would shift
        // the position.
        if (c->started)
            CoreWarn("SetDelay on a tween that has already started is ignored");
        else
            c->delay = SafeSeconds(seconds);
    }
    return self();
}

template <class Self> Self& TweenControl<Self>::SetLoops(int loops, LoopType type) {
    if (TweenCore* c = Timeable(ref_, "SetLoops")) {
        // Any negative count is stored as -1, meaning endless, and 0 becomes 1.
        c->loops = loops < 0 ? -1 : std::max(loops, 1);
        c->loopType = type;
        // Sequences do not take Incremental; it is turned into Restart.
        if (c->kind == TweenKind::Sequence && type == LoopType::Incremental) c->loopType = LoopType::Restart;
    }
    return self();
}

template <class Self> Self& TweenControl<Self>::SetUpdate(bool ignoreTimeScale) {
    if (TweenCore* c = ref_.Get()) c->realTime = ignoreTimeScale;
    return self();
}

template <class Self> Self& TweenControl<Self>::SetFromNow() {
    // Matters only before the start, and marks the tween fresh only while the store has a frame
    // open.
    if (TweenCore* c = ref_.Get(); c && !c->started) c->fresh = ref_.store->frameOpen;
    return self();
}

template <class Self> Self& TweenControl<Self>::SetUpdateFixed(bool fixed) {
    if (TweenCore* c = ref_.Get()) c->fixedStep = fixed;
    return self();
}

// With this off, Complete and Goto on the handle do not kill a tween that has finished, so the
// handle can still be used to restart it.
template <class Self> Self& TweenControl<Self>::SetAutoKill(bool autoKill) {
    if (TweenCore* c = ref_.Get()) c->autoKill = autoKill;
    return self();
}

template <class Self> Self& TweenControl<Self>::SetRelative(bool relative) {
    if (TweenCore* c = ref_.Get()) {
        if (c->started)
            CoreWarn("SetRelative on a tween that has already started is ignored");
        else
            c->relative = relative;
    }
    return self();
}

template <class Self> Self& TweenControl<Self>::SetId(const std::string& id) {
    // Text and number ids are separate and a tween can carry both. The flags record that an id was
    // set, so 0 is a usable number id and not a mark for "none".
    if (TweenCore* c = ref_.Get()) {
        c->stringId = id;
        c->hasStringId = true;
    }
    return self();
}

template <class Self> Self& TweenControl<Self>::SetId(int id) {
    if (TweenCore* c = ref_.Get()) {
        c->intId = id;
        c->hasIntId = true;
    }
    return self();
}

// Changes which object the calls by target will match, and whose lifetime the tween follows; null
// leaves it without a target. checkProp is needed only when a built-in Transform property is
// written and the target is some other object, since otherwise the target's token already covers
// the Transform.
template <class Self> Self& TweenControl<Self>::SetTarget(Object* target) {
    if (TweenCore* c = ref_.Get()) {
        c->target = target;
        c->bound = target != nullptr;
        c->targetLife = target ? target->LifeToken() : std::weak_ptr<void>();
        // A Transform tween still dies with its Transform whatever its target.
        c->checkProp = c->prop != TweenProp::Custom && static_cast<const Object*>(c->transform) != target;
    }
    return self();
}

// One function per event: a later call replaces the earlier function, and an empty one removes it.
template <class Self> Self& TweenControl<Self>::OnStart(std::function<void()> fn) {
    if (TweenCore* c = ref_.Get()) c->onStart = std::move(fn);
    return self();
}
template <class Self> Self& TweenControl<Self>::OnUpdate(std::function<void()> fn) {
    if (TweenCore* c = ref_.Get()) {
        // The flag is read before the move, since a moved-from std::function is in an unspecified
        // state.
        c->hasOnUpdate = static_cast<bool>(fn);
        c->onUpdate = std::move(fn);
    }
    return self();
}
template <class Self> Self& TweenControl<Self>::OnStepComplete(std::function<void()> fn) {
    if (TweenCore* c = ref_.Get()) {
        c->hasOnStep = static_cast<bool>(fn);
        c->onStepComplete = std::move(fn);
    }
    return self();
}
template <class Self> Self& TweenControl<Self>::OnComplete(std::function<void()> fn) {
    if (TweenCore* c = ref_.Get()) c->onComplete = std::move(fn);
    return self();
}
template <class Self> Self& TweenControl<Self>::OnKill(std::function<void()> fn) {
    if (TweenCore* c = ref_.Get()) c->onKill = std::move(fn);
    return self();
}

template <class Self> void TweenControl<Self>::Kill(bool complete) {
    if (TweenCore* c = Controllable(ref_, "Kill")) {
        // Completing comes first because the store has to work on a tween that is still there. The
        // kill then follows whatever autoKill says.
        if (complete) ref_.store->Complete(*c);
        ref_.store->Kill(*c, true);
    }
}

template <class Self> void TweenControl<Self>::Complete() {
    if (TweenCore* c = Controllable(ref_, "Complete")) {
        ref_.store->Complete(*c);
        // Tests the state after the store's work, so the tween is removed only if it really ended
        // and autoKill is on.
        if (c->complete && c->autoKill) ref_.store->Kill(*c, true);
    }
}

template <class Self> void TweenControl<Self>::Pause() {
    if (TweenCore* c = Controllable(ref_, "Pause")) c->paused = true;
}
template <class Self> void TweenControl<Self>::Play() {
    if (TweenCore* c = Controllable(ref_, "Play")) c->paused = false;
}
template <class Self> void TweenControl<Self>::TogglePause() {
    if (TweenCore* c = Controllable(ref_, "TogglePause")) c->paused = !c->paused;
}

// The clock starts at the beginning of the delay: with a delay of 2 s, Restart(true) goes to 0 and
// Restart(false) to 2. A tween that has not started only gets its clock set, with no jump through
// the store.
template <class Self> void TweenControl<Self>::Restart(bool includeDelay) {
    TweenCore* c = Controllable(ref_, "Restart");
    if (!c) return;
    const double t = includeDelay ? 0.0 : c->delay;
    if (c->started) ref_.store->Goto(*c, t, false);
    else c->time = t;
    c->paused = false;
}

// Goes back to before the delay, like Restart(true), but leaves the tween paused.
template <class Self> void TweenControl<Self>::Rewind() {
    TweenCore* c = Controllable(ref_, "Rewind");
    if (!c) return;
    if (c->started) ref_.store->Goto(*c, 0, false);
    else c->time = 0;
    c->paused = true;
}

template <class Self> void TweenControl<Self>::Goto(float time, bool andPlay) {
    TweenCore* c = Controllable(ref_, "Goto");
    if (!c) return;
    // time counts from the end of the delay: with a delay of 1 s, Goto(0.5) sets the clock to 1.5.
    // Negative and non-finite times count as 0.
    ref_.store->Goto(*c, c->delay + std::max(0.0f, std::isfinite(time) ? time : 0.0f), false);
    c->paused = !andPlay;
    // A jump can reach the end, and then autoKill removes the tween even when andPlay is false.
    if (c->complete && c->autoKill) ref_.store->Kill(*c, true);
}

template <class Self> bool TweenControl<Self>::IsActive() const { return ref_.Get() != nullptr; }
// Depends only on the paused and complete flags, so a tween still waiting out its delay counts as
// playing.
template <class Self> bool TweenControl<Self>::IsPlaying() const {
    TweenCore* c = ref_.Get();
    return c && !c->paused && !c->complete;
}
template <class Self> bool TweenControl<Self>::IsComplete() const {
    TweenCore* c = ref_.Get();
    return c && c->complete;
}
template <class Self> bool TweenControl<Self>::IsNested() const {
    TweenCore* c = ref_.Get();
    return c && c->nested;
}
template <class Self> float TweenControl<Self>::Duration(bool includeLoops) const {
    TweenCore* c = ref_.Get();
    if (!c) return 0;
    // One pass without the delay. With loops included, -1 stands for endless and must not be used
    // as a length.
    if (!includeLoops) return static_cast<float>(c->duration);
    return c->loops < 0 ? -1.0f : static_cast<float>(c->FullDuration());
}
template <class Self> float TweenControl<Self>::Elapsed(bool includeLoops) const {
    TweenCore* c = ref_.Get();
    if (!c) return 0;
    // With loops this is the clock less the delay, held at 0 while the delay runs; otherwise it is
    // the position within the current pass.
    return includeLoops ? static_cast<float>(std::max(0.0, c->time - c->delay)) : static_cast<float>(c->pos);
}
template <class Self> int TweenControl<Self>::CompletedLoops() const {
    TweenCore* c = ref_.Get();
    // The count is 64 bits wide, so it is capped at 1073741824 to fit an int.
    return c ? static_cast<int>(std::min<int64_t>(c->stepsDone, 1 << 30)) : 0;
}

// The method bodies are in this source file, so other sources can link only against the types
// instantiated here. A new handle type needs its own line.
template class TweenControl<TweenHandle>;
template class TweenControl<Sequence>;

// ---------------------------------------------------------------- Sequence

Sequence& Sequence::Append(const TweenHandle& tween) {
    // An index has meaning only within its own store, so a tween from another store is ignored.
    // The new tween starts at the current end of the sequence.
    if (TweenCore* s = EditableSequence(ref_, "Append"); s && tween.ref().Get() && tween.ref().store == ref_.store)
        ref_.store->AddToSequence(ref_.index, tween.ref().index, s->duration, "Append");
    return *this;
}

Sequence& Sequence::Join(const TweenHandle& tween) {
    // Starts at lastAt, the start of the latest addition. After AppendInterval(1) on a 2 s
    // sequence that is 2, the beginning of the gap, where Append would use 3.
    if (TweenCore* s = EditableSequence(ref_, "Join"); s && tween.ref().Get() && tween.ref().store == ref_.store)
        ref_.store->AddToSequence(ref_.index, tween.ref().index, s->lastAt, "Join");
    return *this;
}

Sequence& Sequence::Insert(float atTime, const TweenHandle& tween) {
    // A negative or non-finite time inserts at 0.
    if (TweenCore* s = EditableSequence(ref_, "Insert"); s && tween.ref().Get() && tween.ref().store == ref_.store)
        ref_.store->AddToSequence(ref_.index, tween.ref().index, SafeSeconds(atTime), "Insert");
    return *this;
}

Sequence& Sequence::Prepend(const TweenHandle& tween) {
    TweenCore* s = EditableSequence(ref_, "Prepend");
    TweenCore* child = tween.ref().Get();
    if (!s || !child || tween.ref().store != ref_.store) return *this;
    // The old length is read before the add, which may change duration, and is used again below.
    const double old = s->duration;
    const double len = child->Length();
    // If the add is refused nothing has been shifted yet, so the sequence stays as it was.
    if (!ref_.store->AddToSequence(ref_.index, tween.ref().index, 0, "Prepend")) return *this;
    // Putting a 1 s tween before a 3 s sequence moves an item at 2 to 3 and makes the whole 4 s.
    // IsCall is tested first because a callback item names no tween, and its index could match the
    // child's by chance.
    for (SeqItem& it : s->items)
        if (it.IsCall() || it.index != tween.ref().index) it.at += len;
    // The stable sort keeps items with equal times in their existing order, which InsertCall
    // relies on.
    std::stable_sort(s->items.begin(), s->items.end(), [](const SeqItem& a, const SeqItem& b) { return a.at < b.at; });
    s->duration = old + len;
    s->lastAt = 0;
    return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
    if (TweenCore* s = EditableSequence(ref_, "AppendInterval")) {
        // A gap has no item of its own, only extra duration. lastAt marks where it begins, so a
        // following Join runs during the gap.
        s->lastAt = s->duration;
        s->duration += SafeSeconds(seconds);
    }
    return *this;
}

Sequence& Sequence::PrependInterval(float seconds) {
    if (TweenCore* s = EditableSequence(ref_, "PrependInterval")) {
        const double d = SafeSeconds(seconds);
        // Everything moves by the same amount, so the order holds and no sort is needed.
        for (SeqItem& it : s->items) it.at += d;
        s->duration += d;
        s->lastAt = 0;
    }
    return *this;
}

Sequence& Sequence::AppendCallback(std::function<void()> fn) {
    // An empty function is dropped without a message.
    if (!fn) return *this;
    if (TweenCore* s = EditableSequence(ref_, "AppendCallback")) InsertCall(*s, s->duration, std::move(fn));
    return *this;
}

Sequence& Sequence::InsertCallback(float atTime, std::function<void()> fn) {
    if (!fn) return *this;
    if (TweenCore* s = EditableSequence(ref_, "InsertCallback")) InsertCall(*s, SafeSeconds(atTime), std::move(fn));
    return *this;
}

// ---------------------------------------------------------------- facade

TweenHandle Tween::Make(Object* t, std::function<float()> g, std::function<void(float)> s, float e, float d) {
    // Each overload names T outright, and the packing and calculation used by MakeValue follow
    // from it.
    return MakeValue<float>(t, std::move(g), std::move(s), e, d);
}
TweenHandle Tween::Make(Object* t, std::function<double()> g, std::function<void(double)> s, double e, float d) {
    return MakeValue<double>(t, std::move(g), std::move(s), e, d);
}
TweenHandle Tween::Make(Object* t, std::function<int()> g, std::function<void(int)> s, int e, float d) {
    return MakeValue<int>(t, std::move(g), std::move(s), e, d);
}
TweenHandle Tween::Make(Object* t, std::function<Vector2()> g, std::function<void(Vector2)> s, Vector2 e, float d) {
    return MakeValue<Vector2>(t, std::move(g), std::move(s), e, d);
}
TweenHandle Tween::Make(Object* t, std::function<Vector3()> g, std::function<void(Vector3)> s, Vector3 e, float d) {
    return MakeValue<Vector3>(t, std::move(g), std::move(s), e, d);
}
TweenHandle Tween::Make(Object* t, std::function<Vector4()> g, std::function<void(Vector4)> s, Vector4 e, float d) {
    return MakeValue<Vector4>(t, std::move(g), std::move(s), e, d);
}
TweenHandle Tween::Make(Object* t, std::function<Color()> g, std::function<void(Color)> s, Color e, float d) {
    return MakeValue<Color>(t, std::move(g), std::move(s), e, d);
}
TweenHandle Tween::Make(Object* t, std::function<Quaternion()> g, std::function<void(Quaternion)> s, Quaternion e,
                        float d) {
    // MakeValue stores the end value as it gets it, so the unit length Slerp needs is ensured
    // here.
    return MakeValue<Quaternion>(t, std::move(g), std::move(s), glm::normalize(e), d);
}

::Sequence Tween::Sequence() {
    TweenStore* st = CurrentTweenStore();
    if (!st) return {};
    // Starts out empty; its length comes from what is added to it.
    return ::Sequence(st->RefOf(st->Create(TweenKind::Sequence)));
}

// A tween without a value whose duration is the wait. It therefore has a handle and can be paused,
// killed or given an id like the rest. A negative or non-finite wait becomes 0.
TweenHandle Tween::DelayedCall(Object* target, float seconds, std::function<void()> callback, bool ignoreTimeScale) {
    if (!callback) {
        CoreError("Tween::DelayedCall without a callback; ignored");
        return {};
    }
    TweenStore* st = CurrentTweenStore();
    if (!st) return {};
    uint32_t slot = st->Create(TweenKind::Call);
    TweenCore& c = st->At(slot);
    c.duration = SafeSeconds(seconds);
    c.call = std::move(callback);
    c.realTime = ignoreTimeScale;
    Bind(c, target);
    return TweenHandle(st->RefOf(slot));
}

TweenHandle Tween::DelayedCall(float seconds, std::function<void()> callback, bool ignoreTimeScale) {
    // Without a target, the calls that match by object cannot reach it; keep the handle or set an
    // id to cancel it.
    return DelayedCall(nullptr, seconds, std::move(callback), ignoreTimeScale);
}

namespace {
// Quiet lookup: killing or querying with no TweenSystem simply finds nothing.
TweenStore* QuietStore() {
    TweenSystem* s = TweenSystem::Current();
    return s ? &s->store() : nullptr;
}

template <class Fn> int ForEachTop(TweenStore& st, Fn&& fn) {
    int n = 0;
    // Uses an index and reads the size on each round because fn may run callbacks that create
    // tweens and grow the list, which would invalidate iterators. Tweens inside sequences are
    // skipped, and only those for which fn returns true are counted.
    for (size_t i = 0; i < st.active.size(); ++i) {
        TweenCore& c = st.At(st.active[i]);
        if (c.killed || c.nested || !st.Alive(c)) continue;
        if (fn(c)) ++n;
    }
    return n;
}
}  // namespace

int Tween::Kill(const Object* target, bool complete) {
    TweenStore* st = QuietStore();
    // Null is turned away because it would otherwise match the tweens that have no target.
    if (!st || !target) return 0;
    return st->KillMatching([target](const TweenCore& c) { return c.target == target; }, complete);
}

int Tween::Kill(const std::string& id, bool complete) {
    TweenStore* st = QuietStore();
    if (!st) return 0;
    // The flag keeps tweens that were not given an id out of the match.
    return st->KillMatching([&id](const TweenCore& c) { return c.hasStringId && c.stringId == id; }, complete);
}

int Tween::Kill(int id, bool complete) {
    TweenStore* st = QuietStore();
    if (!st) return 0;
    // Without the flag, asking for id 0 could match tweens whose number id was not set.
    return st->KillMatching([id](const TweenCore& c) { return c.hasIntId && c.intId == id; }, complete);
}

int Tween::KillAll(bool complete) {
    TweenStore* st = QuietStore();
    if (!st) return 0;
    return st->KillMatching([](const TweenCore&) { return true; }, complete);
}

int Tween::Complete(const Object* target) {
    TweenStore* st = QuietStore();
    if (!st || !target) return 0;
    return ForEachTop(*st, [st, target](TweenCore& c) {
        // Finished tweens that were kept alive are passed over and do not add to the count.
        if (c.target != target || c.complete) return false;
        st->Complete(c);
        if (c.complete && c.autoKill) st->Kill(c, true);
        return true;
    });
}

int Tween::Pause(const Object* target) {
    TweenStore* st = QuietStore();
    if (!st || !target) return 0;
    return ForEachTop(*st, [target](TweenCore& c) {
        // Returns how many tweens changed, so a second Pause in a row gives 0.
        if (c.target != target || c.paused) return false;
        c.paused = true;
        return true;
    });
}

int Tween::Play(const Object* target) {
    TweenStore* st = QuietStore();
    if (!st || !target) return 0;
    return ForEachTop(*st, [target](TweenCore& c) {
        if (c.target != target || !c.paused) return false;
        c.paused = false;
        return true;
    });
}

bool Tween::IsTweening(const Object* target) {
    TweenStore* st = QuietStore();
    if (!st || !target) return false;
    // Paused and finished tweens do not count. Nor do tweens inside a sequence, so an object moved
    // only by those gives false unless the sequence itself has it as target.
    return ForEachTop(*st, [target](TweenCore& c) { return c.target == target && !c.paused && !c.complete; }) > 0;
}

int Tween::PlayingCount() {
    TweenStore* st = QuietStore();
    if (!st) return 0;
    // A sequence counts as one, however many tweens it holds.
    return ForEachTop(*st, [](TweenCore& c) { return !c.paused && !c.complete; });
}

// ---------------------------------------------------------------- Transform shortcuts

TweenHandle DOMove(Transform* t, const Vector3& to, float d) { return Vec3Tween(t, TweenProp::Position, to, d, "DOMove"); }
// The number after the property is the axis: 0 for x, 1 for y, 2 for z.
TweenHandle DOMoveX(Transform* t, float to, float d) { return AxisTween(t, TweenProp::PositionAxis, 0, to, d, "DOMoveX"); }
TweenHandle DOMoveY(Transform* t, float to, float d) { return AxisTween(t, TweenProp::PositionAxis, 1, to, d, "DOMoveY"); }
TweenHandle DOMoveZ(Transform* t, float to, float d) { return AxisTween(t, TweenProp::PositionAxis, 2, to, d, "DOMoveZ"); }
TweenHandle DOLocalMove(Transform* t, const Vector3& to, float d) {
    return Vec3Tween(t, TweenProp::LocalPosition, to, d, "DOLocalMove");
}
TweenHandle DOLocalMoveX(Transform* t, float to, float d) {
    return AxisTween(t, TweenProp::LocalPositionAxis, 0, to, d, "DOLocalMoveX");
}
TweenHandle DOLocalMoveY(Transform* t, float to, float d) {
    return AxisTween(t, TweenProp::LocalPositionAxis, 1, to, d, "DOLocalMoveY");
}
TweenHandle DOLocalMoveZ(Transform* t, float to, float d) {
    return AxisTween(t, TweenProp::LocalPositionAxis, 2, to, d, "DOLocalMoveZ");
}

// euler is the rotation to reach, or the amount to add in the two adding modes.
TweenHandle DORotate(Transform* t, const Vector3& euler, float d, RotateMode mode) {
    return RotateTween(t, TweenProp::Rotation, euler, d, mode, "DORotate");
}
TweenHandle DOLocalRotate(Transform* t, const Vector3& euler, float d, RotateMode mode) {
    return RotateTween(t, TweenProp::LocalRotation, euler, d, mode, "DOLocalRotate");
}
TweenHandle DORotateQuaternion(Transform* t, const Quaternion& to, float d) {
    return QuatTween(t, TweenProp::Rotation, to, d, "DORotateQuaternion");
}
TweenHandle DOLocalRotateQuaternion(Transform* t, const Quaternion& to, float d) {
    return QuatTween(t, TweenProp::LocalRotation, to, d, "DOLocalRotateQuaternion");
}

TweenHandle DOScale(Transform* t, const Vector3& to, float d) { return Vec3Tween(t, TweenProp::LocalScale, to, d, "DOScale"); }
// The single number is copied to all three axes; the axis versions below change one.
TweenHandle DOScale(Transform* t, float to, float d) { return Vec3Tween(t, TweenProp::LocalScale, Vector3(to), d, "DOScale"); }
TweenHandle DOScaleX(Transform* t, float to, float d) { return AxisTween(t, TweenProp::ScaleAxis, 0, to, d, "DOScaleX"); }
TweenHandle DOScaleY(Transform* t, float to, float d) { return AxisTween(t, TweenProp::ScaleAxis, 1, to, d, "DOScaleY"); }
TweenHandle DOScaleZ(Transform* t, float to, float d) { return AxisTween(t, TweenProp::ScaleAxis, 2, to, d, "DOScaleZ"); }

// The punches work on the local properties, so the offset is relative to the parent. The flag
// after the property selects rotation offsets over plain vectors.
TweenHandle DOPunchPosition(Transform* t, const Vector3& punch, float d, int vibrato, float elasticity) {
    return PunchTween(t, TweenProp::LocalPosition, false, punch, d, vibrato, elasticity, "DOPunchPosition");
}
TweenHandle DOPunchRotation(Transform* t, const Vector3& punch, float d, int vibrato, float elasticity) {
    return PunchTween(t, TweenProp::LocalRotation, true, punch, d, vibrato, elasticity, "DOPunchRotation");
}
TweenHandle DOPunchScale(Transform* t, const Vector3& punch, float d, int vibrato, float elasticity) {
    return PunchTween(t, TweenProp::LocalScale, false, punch, d, vibrato, elasticity, "DOPunchScale");
}

TweenHandle DOShakePosition(Transform* t, float d, const Vector3& strength, int vibrato, float randomness, bool fadeOut) {
    return ShakeTween(t, TweenProp::LocalPosition, false, d, strength, vibrato, randomness, fadeOut, "DOShakePosition");
}
// One strength for all axes; the vector version can hold an axis still with a zero.
TweenHandle DOShakePosition(Transform* t, float d, float strength, int vibrato, float randomness, bool fadeOut) {
    return DOShakePosition(t, d, Vector3(strength), vibrato, randomness, fadeOut);
}
TweenHandle DOShakeRotation(Transform* t, float d, const Vector3& strength, int vibrato, float randomness, bool fadeOut) {
    return ShakeTween(t, TweenProp::LocalRotation, true, d, strength, vibrato, randomness, fadeOut, "DOShakeRotation");
}
TweenHandle DOShakeRotation(Transform* t, float d, float strength, int vibrato, float randomness, bool fadeOut) {
    return DOShakeRotation(t, d, Vector3(strength), vibrato, randomness, fadeOut);
}
TweenHandle DOShakeScale(Transform* t, float d, const Vector3& strength, int vibrato, float randomness, bool fadeOut) {
    return ShakeTween(t, TweenProp::LocalScale, false, d, strength, vibrato, randomness, fadeOut, "DOShakeScale");
}

// ---------------------------------------------------------------- colours

TweenHandle DOColor(Object* target, std::function<Color()> getter, std::function<void(Color)> setter,
                    const Color& to, float duration) {
    return MakeValue<Color>(target, std::move(getter), std::move(setter), to, duration);
}

TweenHandle DOFade(Object* target, std::function<Color()> getter, std::function<void(Color)> setter, float alpha,
                   float duration) {
    // Has to be checked here: the lambdas below are never empty themselves, so the check in
    // MakeValue would pass even with an empty getter inside.
    if (!getter || !setter) {
        CoreError("DOFade needs both a getter and a setter; tween ignored");
        return {};
    }
    auto get = [getter] { return getter().a; };
    // Reads the colour again for each write, so changes made to red, green or blue meanwhile
    // survive and only alpha is driven. The clamp is needed because this runs as a float tween,
    // which unlike Pack<Color> does not limit overshoot.
    auto set = [getter, setter](float a) {
        Color c = getter();
        c.a = Mathf::Clamp01(a);
        setter(c);
    };
    return MakeValue<float>(target, get, set, alpha, duration);
}
