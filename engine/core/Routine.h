#pragma once
// Timed sequences as C++20 coroutines:
//
//   Routine Door::Open() { co_await Wait(0.5f); Log::Info("open"); }
//   StartRoutine(Open());
//
// A routine runs at once up to its first wait. Waits resume in a later frame (or a
// later fixed step), never in the frame they were entered.
#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

class Component;
struct RoutineState;

enum class WaitKind { None, Frame, Scaled, Realtime, FixedStep, FixedTime, Until, Child };

class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        void await_suspend(Handle) const noexcept {}
        void await_resume() const noexcept {}
    };

    struct promise_type {
        WaitKind wait = WaitKind::None;
        double resumeAt = 0;       // time (scaled or real) at which a timed wait ends
        uint64_t suspendFrame = 0;  // frame in which the wait was entered
        std::function<bool()> until;
        uint64_t suspendFixed = 0;  // fixed step in which the wait was entered
        uint64_t resumeStep = 0;    // fixed step at which a fixed-time wait ends
        std::shared_ptr<RoutineState> child;
        RoutineState* self = nullptr;
        bool done = false;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        FinalAwaiter final_suspend() noexcept {
            done = true;
            return {};
        }
        void return_void() {}
        void unhandled_exception();
        // co_await another Routine: it runs to completion as a child.
        struct ChildAwaiter {
            Routine* child;
            bool await_ready() const noexcept { return false; }
            bool await_suspend(Handle h);
            void await_resume() const noexcept {}
        };
        ChildAwaiter await_transform(Routine&& r) { return ChildAwaiter{&r}; }
        ChildAwaiter await_transform(Routine& r) { return ChildAwaiter{&r}; }
        template <class A> A&& await_transform(A&& a) { return static_cast<A&&>(a); }
    };

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    // Hands the coroutine over (the scheduler owns it from then on).
    Handle Release() {
        Handle h = h_;
        h_ = {};
        return h;
    }
    bool valid() const { return static_cast<bool>(h_); }

private:
    Handle h_{};
};

// Awaitables.
struct WaitAwaiter {
    WaitKind kind;
    double seconds = 0;
    std::function<bool()> until;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};
WaitAwaiter Wait(float seconds);          // scaled game time
WaitAwaiter WaitRealtime(float seconds);  // real (unscaled) time
WaitAwaiter NextFrame();
WaitAwaiter NextFixedStep();
// Scaled game time counted in fixed steps (at least one), resumed inside the step: what
// moves bodies or decides outcomes waits this way, so it lands on the same step at any
// frame rate.
WaitAwaiter WaitFixed(float seconds);
WaitAwaiter WaitUntil(std::function<bool()> predicate);

// Handle of a started routine, for StopRoutine. Empty when the start was refused.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::weak_ptr<RoutineState> s) : s_(std::move(s)) {}
    bool running() const;
    std::shared_ptr<RoutineState> lock() const { return s_.lock(); }

private:
    std::weak_ptr<RoutineState> s_;
};

struct RoutineState {
    Routine::Handle h{};
    Component* owner = nullptr;
    std::weak_ptr<void> ownerLife;
    RoutineState* parent = nullptr;
    bool finished = false;
    bool executing = false;
    ~RoutineState();
};

// The engine's routine scheduler (one per World).
class RoutineRunner {
public:
    std::shared_ptr<RoutineState> Start(Component* owner, Routine r);
    void Stop(const std::shared_ptr<RoutineState>& s);
    void StopAllOf(const Component* owner);
    // Resumes routines whose frame or timed waits are over.
    void ResumeFrame(double scaledTime, double realTime, uint64_t frame);
    // Resumes routines waiting for a fixed step.
    void ResumeFixed(uint64_t fixedStep);
    // Drops routines whose owner is gone or inactive.
    void Prune();
    void Clear();
    size_t count() const { return running_.size(); }

private:
    bool OwnerAlive(const RoutineState& s) const;
    std::vector<std::shared_ptr<RoutineState>> running_;
};
