#pragma once
// Tweens: animate one value through a getter/setter from its present value (read when
// the tween starts, i.e. once its delay is over) to an end value over a duration.
//
//   DOMove(transform, {0, 2, 0}, 0.5f).SetEase(Ease::OutBack).OnComplete([this] { Land(); });
//   Sequence s = Tween::Sequence();
//   s.Append(DOScale(t, 1.2f, 0.1f)).Append(DOScale(t, 1.0f, 0.1f)).SetLoops(-1);
//
// Lifetime: every tween is bound to a target Object and dies with it (no write, no
// callback once the target is destroyed). Transform shortcuts bind to the Transform;
// Tween::To(target, ...) binds to `target`; the target-less To is for values the caller
// owns and outlives the tween. Handles (TweenHandle, Sequence) are weak: they read as
// inactive once the tween is gone, so keeping one in a field is always safe.
//
// Frame: the World's TweenSystem steps every tween in stage 5 (after routines). A tween
// made earlier in a frame advances in that frame's stage; one made by a tween callback
// advances from the next frame on. Scaled tweens use Time::deltaTime, SetUpdate(true)
// ones Time::unscaledDeltaTime; SetUpdateFixed ones advance in each fixed step instead.
// The frame's clock has already moved when a component's Update or a routine makes a
// tween, so by the end of that frame it reads one delta ahead of the clock it was made
// at; SetFromNow makes its first step 0 s instead, for timelines whose moments are felt
// as well as seen (a haptic on an entrance's beat).
//
// Shortcuts for other modules (UI, materials) are thin wrappers over Tween::To with the
// owning component as target, for example:
//
//   TweenHandle DOFade(Image* img, float alpha, float d) {
//       return DOFade(img, [img] { return img->color; }, [img](Color c) { img->color = c; }, alpha, d);
//   }
//   TweenHandle DOFillAmount(Image* img, float v, float d) {
//       return Tween::To(img, [img] { return img->fillAmount; }, [img](float f) { img->fillAmount = f; }, v, d);
//   }
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "engine/core/Math.h"
#include "engine/core/World.h"

class Object;
class Transform;
struct TweenCore;
struct TweenStore;

// ---------------------------------------------------------------- easing

enum class Ease : uint8_t {
    Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InBack, OutBack, InOutBack,
    InElastic, OutElastic, InOutElastic,
    InBounce, OutBounce, InOutBounce,
    Count
};

// Eased progress for t in [0, 1]: exactly 0 at t <= 0 and 1 at t >= 1. Back uses an
// overshoot of 1.70158 (about 10 %), Elastic an amplitude of 1 and a period of 0.3
// (0.45 for InOut).
float EaseValue(Ease ease, float t);
// Same with an explicit Back overshoot / Elastic amplitude and Elastic period (0 = default).
float EaseValue(Ease ease, float t, float overshootOrAmplitude, float period);
const char* EaseName(Ease ease);

using EaseFunction = float (*)(float t);  // custom curve: 0 at 0, 1 at 1

enum class LoopType : uint8_t {
    Restart,     // each loop starts again from the start value
    Yoyo,        // every other loop plays backwards
    Incremental  // each loop continues from where the previous one ended
};

enum class RotateMode : uint8_t {
    Fast,           // shortest way per axis, never more than 180 degrees
    FastBeyond360,  // the full given angle, beyond 360 included (720 = two turns)
    LocalAxisAdd,   // adds the given Euler rotation about the object's own axes
    WorldAxisAdd    // adds it about the world axes (the parent's axes for local rotations)
};

// ---------------------------------------------------------------- handles

// Weak reference to a tween in its World's TweenSystem.
struct TweenRef {
    std::weak_ptr<void> alive;  // expires with the TweenSystem
    TweenStore* store = nullptr;
    uint32_t index = 0;
    uint32_t generation = 0;
    TweenCore* Get() const;  // null once the tween was killed, finished or its system is gone
};

// Settings, callbacks and controls shared by tweens and sequences. Every call on a handle
// whose tween is gone does nothing. Settings are read when the tween starts: set them in
// the same frame the tween is made. Tweens inside a sequence are run by it: their timing
// is fixed once appended and Kill/Pause/Complete go through the sequence.
template <class Self>
class TweenControl {
public:
    Self& SetEase(Ease ease);
    Self& SetEase(Ease ease, float overshootOrAmplitude, float period = 0);
    Self& SetEase(EaseFunction curve);
    Self& SetDelay(float seconds);           // before the first loop only
    Self& SetLoops(int loops, LoopType type = LoopType::Restart);  // -1 = forever
    Self& SetUpdate(bool ignoreTimeScale);   // true: runs on real (unscaled) time
    Self& SetFromNow();                      // counts from this moment, not from the frame's start
    // Runs on the fixed steps instead of the frame (with SetUpdate(true), each step
    // counts the real time it stands for): for tweens that move what the simulation
    // collides with or decide when play goes on, so they land on the same step at any
    // frame rate.
    Self& SetUpdateFixed(bool fixed = true);
    Self& SetAutoKill(bool autoKill);        // false: stays alive (complete) after its end
    Self& SetRelative(bool relative = true); // end value = start + given value
    Self& SetId(const std::string& id);
    Self& SetId(int id);
    Self& SetTarget(Object* target);         // kill-by-target key; the tween also dies with it

    Self& OnStart(std::function<void()> fn);        // once, when the delay is over
    Self& OnUpdate(std::function<void()> fn);       // every step, after the value is written
    Self& OnStepComplete(std::function<void()> fn); // at the end of each loop
    Self& OnComplete(std::function<void()> fn);     // at the end of the last loop
    Self& OnKill(std::function<void()> fn);         // when killed (also by auto-kill at the end)

    // Kills the tween; complete=true first jumps it to its end (OnComplete runs).
    void Kill(bool complete = false);
    // Jumps to the end and fires OnComplete; a tween looping forever ends its current loop.
    void Complete();
    void Pause();
    void Play();
    void TogglePause();
    // Back to the start (values written back) and playing; includeDelay runs the delay again.
    void Restart(bool includeDelay = true);
    // Back to the start (values written back) and paused.
    void Rewind();
    // Jumps to `time` seconds after the delay, without callbacks.
    void Goto(float time, bool andPlay = false);

    bool IsActive() const;    // not yet killed
    bool IsPlaying() const;   // active, not paused, not complete
    bool IsComplete() const;
    bool IsNested() const;    // inside a sequence
    float Duration(bool includeLoops = true) const;  // -1 when looping forever
    float Elapsed(bool includeLoops = true) const;   // seconds after the delay
    int CompletedLoops() const;
    explicit operator bool() const { return IsActive(); }

    const TweenRef& ref() const { return ref_; }

protected:
    TweenControl() = default;
    explicit TweenControl(TweenRef r) : ref_(std::move(r)) {}
    Self& self() { return static_cast<Self&>(*this); }
    TweenRef ref_;
};

class TweenHandle : public TweenControl<TweenHandle> {
public:
    TweenHandle() = default;
    explicit TweenHandle(TweenRef r) : TweenControl(std::move(r)) {}
};

// A timeline of tweens, intervals and callbacks. Add everything before its first step
// (the frame it is made in); a nested sequence must be complete before it is added.
// Tweens start (read their start values) when the sequence reaches them. Callbacks fire
// each time the playhead passes them while playing (also backwards in yoyo loops).
class Sequence : public TweenControl<Sequence> {
public:
    Sequence() = default;
    explicit Sequence(TweenRef r) : TweenControl(std::move(r)) {}
    operator TweenHandle() const { return TweenHandle(ref_); }

    Sequence& Append(const TweenHandle& tween);            // at the end
    Sequence& Join(const TweenHandle& tween);              // with the last added item
    Sequence& Insert(float atTime, const TweenHandle& tween);
    Sequence& Prepend(const TweenHandle& tween);           // at 0, everything else moves back
    Sequence& AppendInterval(float seconds);
    Sequence& PrependInterval(float seconds);
    Sequence& AppendCallback(std::function<void()> fn);
    Sequence& InsertCallback(float atTime, std::function<void()> fn);
};

extern template class TweenControl<TweenHandle>;
extern template class TweenControl<Sequence>;

// ---------------------------------------------------------------- facade

template <class G>
using TweenValueOf = std::remove_cvref_t<std::invoke_result_t<G&>>;

template <class T>
inline constexpr bool kTweenable =
    std::is_same_v<T, float> || std::is_same_v<T, double> || std::is_same_v<T, int> ||
    std::is_same_v<T, Vector2> || std::is_same_v<T, Vector3> || std::is_same_v<T, Vector4> ||
    std::is_same_v<T, Color> || std::is_same_v<T, Quaternion>;

// Static facade over the current World's TweenSystem. With no TweenSystem (add one with
// world.AddSystem<TweenSystem>()) calls log an error and return inactive handles.
class Tween {
public:
    // Tweens the value behind getter/setter to `end`; the value type is the getter's
    // (float, double, int, Vector2/3/4, Color, Quaternion). Bound to `target`: the tween
    // dies with it, so the setter may capture it.
    template <class G, class S>
        requires std::is_invocable_v<G&> && std::is_invocable_v<S&, TweenValueOf<G>>
    static TweenHandle To(Object* target, G getter, S setter, const std::type_identity_t<TweenValueOf<G>>& end,
                          float duration) {
        using T = TweenValueOf<G>;
        static_assert(kTweenable<T>, "Tween::To supports float, double, int, Vector2/3/4, Color and Quaternion");
        return Make(target, std::function<T()>(std::move(getter)), std::function<void(T)>(std::move(setter)), end,
                    duration);
    }
    // Unbound form: only for values owned by the caller that outlive the tween.
    template <class G, class S>
        requires std::is_invocable_v<G&> && std::is_invocable_v<S&, TweenValueOf<G>>
    static TweenHandle To(G getter, S setter, const std::type_identity_t<TweenValueOf<G>>& end, float duration) {
        return To(nullptr, std::move(getter), std::move(setter), end, duration);
    }

    static ::Sequence Sequence();
    // Calls `callback` after `seconds` (scaled, or real time with ignoreTimeScale).
    // The target form is dropped when `target` is destroyed; the unbound form survives
    // scene loads, so its callback must only reach things that live as long.
    static TweenHandle DelayedCall(Object* target, float seconds, std::function<void()> callback,
                                   bool ignoreTimeScale = false);
    static TweenHandle DelayedCall(float seconds, std::function<void()> callback, bool ignoreTimeScale = false);

    // Kill functions return how many tweens they killed; complete=true jumps them to their
    // end first (OnComplete runs). Only tweens outside sequences are matched.
    static int Kill(const Object* target, bool complete = false);
    static int Kill(const std::string& id, bool complete = false);
    static int Kill(const char* id, bool complete = false) { return Kill(std::string(id), complete); }
    static int Kill(int id, bool complete = false);
    static int KillAll(bool complete = false);
    static int Complete(const Object* target);
    static int Pause(const Object* target);
    static int Play(const Object* target);
    static bool IsTweening(const Object* target);  // some active, unpaused tween has this target
    static int PlayingCount();                     // top-level tweens currently playing

private:
    static TweenHandle Make(Object* t, std::function<float()> g, std::function<void(float)> s, float e, float d);
    static TweenHandle Make(Object* t, std::function<double()> g, std::function<void(double)> s, double e, float d);
    static TweenHandle Make(Object* t, std::function<int()> g, std::function<void(int)> s, int e, float d);
    static TweenHandle Make(Object* t, std::function<Vector2()> g, std::function<void(Vector2)> s, Vector2 e, float d);
    static TweenHandle Make(Object* t, std::function<Vector3()> g, std::function<void(Vector3)> s, Vector3 e, float d);
    static TweenHandle Make(Object* t, std::function<Vector4()> g, std::function<void(Vector4)> s, Vector4 e, float d);
    static TweenHandle Make(Object* t, std::function<Color()> g, std::function<void(Color)> s, Color e, float d);
    static TweenHandle Make(Object* t, std::function<Quaternion()> g, std::function<void(Quaternion)> s, Quaternion e,
                            float d);
};

// ---------------------------------------------------------------- Transform shortcuts
// All bind to the Transform. Positions and rotations in world space unless "Local".

TweenHandle DOMove(Transform* t, const Vector3& to, float duration);
TweenHandle DOMoveX(Transform* t, float to, float duration);
TweenHandle DOMoveY(Transform* t, float to, float duration);
TweenHandle DOMoveZ(Transform* t, float to, float duration);
TweenHandle DOLocalMove(Transform* t, const Vector3& to, float duration);
TweenHandle DOLocalMoveX(Transform* t, float to, float duration);
TweenHandle DOLocalMoveY(Transform* t, float to, float duration);
TweenHandle DOLocalMoveZ(Transform* t, float to, float duration);

TweenHandle DORotate(Transform* t, const Vector3& euler, float duration, RotateMode mode = RotateMode::Fast);
TweenHandle DOLocalRotate(Transform* t, const Vector3& euler, float duration, RotateMode mode = RotateMode::Fast);
TweenHandle DORotateQuaternion(Transform* t, const Quaternion& to, float duration);       // shortest way
TweenHandle DOLocalRotateQuaternion(Transform* t, const Quaternion& to, float duration);

TweenHandle DOScale(Transform* t, const Vector3& to, float duration);  // local scale
TweenHandle DOScale(Transform* t, float to, float duration);
TweenHandle DOScaleX(Transform* t, float to, float duration);
TweenHandle DOScaleY(Transform* t, float to, float duration);
TweenHandle DOScaleZ(Transform* t, float to, float duration);

// Punch: the value swings around its start with decaying amplitude and ends exactly on
// it. vibrato = swings per second; elasticity 1 swings back as far as forward, 0 only
// back to the start. The ease shapes each swing. Local position / rotation / scale.
TweenHandle DOPunchPosition(Transform* t, const Vector3& punch, float duration, int vibrato = 10,
                            float elasticity = 1.0f);
TweenHandle DOPunchRotation(Transform* t, const Vector3& punch, float duration, int vibrato = 10,
                            float elasticity = 1.0f);
TweenHandle DOPunchScale(Transform* t, const Vector3& punch, float duration, int vibrato = 10,
                         float elasticity = 1.0f);

// Shake: random jolts (vibrato per second) of up to `strength` per axis, each turned by at
// most `randomness` degrees from the reverse of the last; fadeOut shrinks them to zero.
// Ends exactly on the start value. Uses the game's seeded Random.
TweenHandle DOShakePosition(Transform* t, float duration, const Vector3& strength, int vibrato = 10,
                            float randomness = 90.0f, bool fadeOut = true);
TweenHandle DOShakePosition(Transform* t, float duration, float strength = 1.0f, int vibrato = 10,
                            float randomness = 90.0f, bool fadeOut = true);
TweenHandle DOShakeRotation(Transform* t, float duration, const Vector3& strength, int vibrato = 10,
                            float randomness = 90.0f, bool fadeOut = true);
TweenHandle DOShakeRotation(Transform* t, float duration, float strength = 90.0f, int vibrato = 10,
                            float randomness = 90.0f, bool fadeOut = true);
TweenHandle DOShakeScale(Transform* t, float duration, const Vector3& strength, int vibrato = 10,
                         float randomness = 90.0f, bool fadeOut = true);

// ---------------------------------------------------------------- colour helpers
// For UI graphics, sprites and materials: the owner passes itself as target and its
// colour getter/setter. Colours stay within [0, 1] even under overshooting eases.

TweenHandle DOColor(Object* target, std::function<Color()> getter, std::function<void(Color)> setter,
                    const Color& to, float duration);
// Tweens only the alpha, so a colour tween on the same value may run alongside.
TweenHandle DOFade(Object* target, std::function<Color()> getter, std::function<void(Color)> setter, float alpha,
                   float duration);

// ---------------------------------------------------------------- system

// Steps every tween in the AfterRoutines stage. Add one per World:
// world.AddSystem<TweenSystem>().
class TweenSystem : public EngineSystem {
public:
    TweenSystem();
    ~TweenSystem() override;
    void PollInput() override;
    void AfterRoutines() override;
    // Tweens set to SetUpdateFixed, once per fixed step (before physics).
    void FixedStep(float dt) override;
    // One tween stage with explicit frame times (AfterRoutines uses Time's).
    void Step(float deltaTime, float unscaledDeltaTime);
    // The current World's system, or null.
    static TweenSystem* Current();

    size_t activeCount() const;  // live tweens, nested ones included
    size_t slotCount() const;    // pooled storage, live or free
    TweenStore& store() { return *store_; }

private:
    std::unique_ptr<TweenStore> store_;
};
