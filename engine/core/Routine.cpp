/*
 * Runs coroutines that suspend on a wait and are resumed from the frame or the fixed-step pass. An
 * awaiter records in the promise what to wait for; ResumeFrame and ResumeFixed then let Advance
 * decide whether that wait is over. A routine that awaits another holds the child in its own
 * promise, so only outermost routines sit in running_ and Advance walks down the chain.
 * RoutineState owns the coroutine frame and destroys it, so a state must outlive any resume in
 * progress.
 */
#include "engine/core/Routine.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/core/Component.h"
#include "engine/core/Diagnostics.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

void Routine::promise_type::unhandled_exception() {
    try {
        // Rethrowing lets the handlers below tell exception types apart. Since done is set
        // afterwards, a parent awaiting this routine carries on as if it had returned.
        throw;
    } catch (const std::exception& e) {
        CoreError(std::string("routine stopped by an exception: ") + e.what());
    } catch (...) {
        CoreError("routine stopped by an unknown exception");
    }
    done = true;
}

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (h_) h_.destroy();
        h_ = o.h_;
        // Emptying the source leaves one owner, so the frame isn't destroyed twice.
        o.h_ = {};
    }
    return *this;
}

Routine::~Routine() {
    if (h_) h_.destroy();
}

RoutineState::~RoutineState() {
    if (h) h.destroy();
}

bool RoutineHandle::running() const {
    auto s = s_.lock();
    return s && !s->finished;
}

namespace {
void SetWait(Routine::Handle h, WaitKind kind) {
    auto& p = h.promise();
    p.wait = kind;
    // Remembering the frame makes the frame-phase waits resume in a later one at the earliest:
    // even Wait(0) gives up the rest of this frame.
    p.suspendFrame = Time::frameCount();
    p.suspendFixed = Time::fixedStepCount();
}
}  // namespace

void WaitAwaiter::await_suspend(Routine::Handle h) {
    SetWait(h, kind);
    auto& p = h.promise();
    if (kind == WaitKind::Scaled) p.resumeAt = GetTimeState().time + seconds;
    if (kind == WaitKind::Realtime) p.resumeAt = GetTimeState().unscaledTime + seconds;
    if (kind == WaitKind::Until) p.until = std::move(until);
    if (kind == WaitKind::FixedTime) {
        // Seconds become a whole number of steps, at least one: 0.1 s at 0.02 s per step is 5. The
        // cap below keeps the cast within the integer's range.
        const double steps = std::max(1.0, std::round(seconds / std::max(1e-6, double(Time::fixedDeltaTime()))));
        p.resumeStep = p.suspendFixed + static_cast<uint64_t>(std::min(steps, 1e15));
    }
}

WaitAwaiter Wait(float seconds) { return {WaitKind::Scaled, seconds, {}}; }
WaitAwaiter WaitRealtime(float seconds) { return {WaitKind::Realtime, seconds, {}}; }
WaitAwaiter NextFrame() { return {WaitKind::Frame, 0, {}}; }
WaitAwaiter NextFixedStep() { return {WaitKind::FixedStep, 0, {}}; }
// A non-finite time counts as 0, which still waits one fixed step.
WaitAwaiter WaitFixed(float seconds) { return {WaitKind::FixedTime, std::isfinite(seconds) ? seconds : 0.0, {}}; }
WaitAwaiter WaitUntil(std::function<bool()> predicate) { return {WaitKind::Until, 0, std::move(predicate)}; }

bool Routine::promise_type::ChildAwaiter::await_suspend(Handle parent) {
    auto cs = std::make_shared<RoutineState>();
    cs->h = child->Release();
    // An empty Routine has nothing to run; returning false lets the parent continue without
    // suspending.
    if (!cs->h) return false;
    RoutineState* ps = parent.promise().self;
    if (ps) {
        cs->owner = ps->owner;
        cs->ownerLife = ps->ownerLife;
    }
    cs->parent = ps;
    // Set before the first resume, because the child may await a routine of its own in that run,
    // and the grandchild takes its owner from here.
    cs->h.promise().self = cs.get();
    cs->executing = true;
    cs->h.resume();
    cs->executing = false;
    if (cs->h.promise().done) return false;  // finished without waiting: go on at once
    SetWait(parent, WaitKind::Child);
    parent.promise().child = std::move(cs);
    return true;
}

std::shared_ptr<RoutineState> RoutineRunner::Start(Component* owner, Routine r) {
    auto s = std::make_shared<RoutineState>();
    s->h = r.Release();
    if (!s->h) return nullptr;
    s->owner = owner;
    if (owner) s->ownerLife = owner->LifeToken();
    s->h.promise().self = s.get();
    // Added before the first resume, so a StopAllOf made from inside the routine's opening stretch
    // can find it.
    running_.push_back(s);
    s->executing = true;
    s->h.resume();
    s->executing = false;
    if (s->h.promise().done) s->finished = true;
    if (s->finished) running_.erase(std::remove(running_.begin(), running_.end(), s), running_.end());
    return s;
}

void RoutineRunner::Stop(const std::shared_ptr<RoutineState>& s) {
    if (!s) return;
    s->finished = true;
    // A routine that stops itself is only marked here; whoever resumed it removes it once control
    // returns, as its frame can't be destroyed while running.
    if (!s->executing) running_.erase(std::remove(running_.begin(), running_.end(), s), running_.end());
}

void RoutineRunner::StopAllOf(const Component* owner) {
    // Iterates over a copy because Stop erases from running_.
    for (auto& s : std::vector<std::shared_ptr<RoutineState>>(running_))
        if (s->owner == owner) Stop(s);
}

bool RoutineRunner::OwnerAlive(const RoutineState& s) const {
    if (!s.owner) return true;
    // The token is checked before the raw owner pointer is followed. An inactive owner also counts
    // as not alive, so deactivating it ends its routines instead of pausing them.
    if (s.ownerLife.expired()) return false;
    GameObject* go = s.owner->gameObject();
    return go && !go->IsDestroying() && go->activeInHierarchy();
}

namespace {
// Advances one routine (and its child chain) if its wait is over. Returns true when
// the routine has finished.
bool Advance(RoutineState& s, double scaled, double real, uint64_t frame, bool fixedPhase, uint64_t fixedStep) {
    if (s.finished) return true;
    auto& p = s.h.promise();
    bool go = false;
    switch (p.wait) {
        case WaitKind::None: go = !fixedPhase; break;
        case WaitKind::Frame: go = !fixedPhase && frame > p.suspendFrame; break;
        // The small tolerance absorbs rounding in the summed time, which could otherwise delay the
        // resume by a frame.
        case WaitKind::Scaled: go = !fixedPhase && frame > p.suspendFrame && scaled + 1e-9 >= p.resumeAt; break;
        case WaitKind::Realtime: go = !fixedPhase && frame > p.suspendFrame && real + 1e-9 >= p.resumeAt; break;
        case WaitKind::FixedStep: go = fixedPhase && fixedStep > p.suspendFixed; break;
        case WaitKind::FixedTime: go = fixedPhase && fixedStep >= p.resumeStep; break;
        case WaitKind::Until: go = !fixedPhase && frame > p.suspendFrame && p.until && p.until(); break;
        case WaitKind::Child: {
            // This copy keeps the child's state alive while it is advanced and its slot in the
            // promise is cleared.
            auto child = p.child;
            if (!child) {
                go = true;
                break;
            }
            // When the child finishes, the parent resumes in the same pass, so code after a child
            // that ended on a fixed step also runs in that step.
            go = Advance(*child, scaled, real, frame, fixedPhase, fixedStep);
            if (go) p.child.reset();
            break;
        }
    }
    if (!go) return false;
    // Cleared before resuming, because the body records its next wait during the resume; clearing
    // afterwards would wipe it.
    p.wait = WaitKind::None;
    p.until = nullptr;
    s.executing = true;
    s.h.resume();
    s.executing = false;
    if (s.h.promise().done) s.finished = true;
    return s.finished;
}
}  // namespace

void RoutineRunner::ResumeFrame(double scaledTime, double realTime, uint64_t frame) {
    // Resumed code may start or stop routines and so change running_. Those started during the
    // pass aren't in the copy and wait for the next one.
    auto snapshot = running_;
    for (auto& s : snapshot) {
        if (s->finished) continue;
        if (!OwnerAlive(*s)) {
            s->finished = true;
            continue;
        }
        Advance(*s, scaledTime, realTime, frame, false, 0);
    }
    running_.erase(std::remove_if(running_.begin(), running_.end(), [](auto& s) { return s->finished; }),
                   running_.end());
}

void RoutineRunner::ResumeFixed(uint64_t fixedStep) {
    auto snapshot = running_;
    for (auto& s : snapshot) {
        if (s->finished) continue;
        if (!OwnerAlive(*s)) {
            s->finished = true;
            continue;
        }
        // The zero times and frame go unused, since every wait that reads them is barred from the
        // fixed phase.
        Advance(*s, 0, 0, 0, true, fixedStep);
    }
    running_.erase(std::remove_if(running_.begin(), running_.end(), [](auto& s) { return s->finished; }),
                   running_.end());
}

void RoutineRunner::Prune() {
    for (auto& s : running_)
        if (!s->executing && !OwnerAlive(*s)) s->finished = true;
    running_.erase(std::remove_if(running_.begin(), running_.end(),
                                  [](auto& s) { return s->finished && !s->executing; }),
                   running_.end());
}

void RoutineRunner::Clear() {
    // Routines in the middle of a resume are only marked; they stay listed until the call that
    // resumed them cleans up.
    for (auto& s : running_) s->finished = true;
    running_.erase(std::remove_if(running_.begin(), running_.end(), [](auto& s) { return !s->executing; }),
                   running_.end());
}
