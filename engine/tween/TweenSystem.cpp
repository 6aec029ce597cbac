/*
 * Advances pooled tween records in time and writes the resulting values to Transforms or through
 * type-erased accessors. Step and StepFixed walk the active list and hand each running top-level
 * tween to Goto, which locates the loop and position, applies the value and then fires callbacks.
 * A sequence goes through the same Goto, which moves its children by calling Goto on them, so
 * nested records are skipped in the stepping loops. Killing only marks a record; Compact later
 * returns its slot to the free list with a new generation, which turns old handles inactive. User
 * callbacks can kill the tween or its target, so life is checked again after most calls that may
 * run them.
 */
#include <algorithm>
#include <cmath>

#include "engine/core/Diagnostics.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/tween/TweenDetail.h"

// ---------------------------------------------------------------- records

void TweenCore::Reset() {
    // Keeps vector capacity so recycled records do not allocate again.
    auto keepWaypoints = std::move(waypoints);
    auto keepSegEnds = std::move(segEnds);
    auto keepItems = std::move(items);
    // The assignment below would set generation back to 1, and an old handle to this slot could
    // then match a new tween.
    uint32_t gen = generation;
    *this = TweenCore();
    keepWaypoints.clear();
    keepSegEnds.clear();
    keepItems.clear();
    waypoints = std::move(keepWaypoints);
    segEnds = std::move(keepSegEnds);
    items = std::move(keepItems);
    generation = gen;
}

TweenStore::TweenStore() = default;
TweenStore::~TweenStore() = default;

// Slots on the free list were Reset by Compact, so a reused record starts from the same defaults
// as a new one.
uint32_t TweenStore::Create(TweenKind kind) {
    uint32_t slot;
    if (!free.empty()) {
        slot = free.back();
        free.pop_back();
    } else {
        // A new chunk is needed when the last one is full: with count at 128 a second chunk is
        // added and slot 128 becomes chunks[1][0]. Existing chunks do not move.
        if (count % kChunk == 0) chunks.push_back(std::make_unique<TweenCore[]>(kChunk));
        slot = count++;
    }
    TweenCore& c = At(slot);
    c.kind = kind;
    if (kind == TweenKind::Sequence || kind == TweenKind::Call) c.ease = Ease::Linear;
    active.push_back(slot);
    return slot;
}

TweenRef TweenStore::RefOf(uint32_t slot) {
    TweenRef r;
    r.alive = alive;
    r.store = this;
    r.index = slot;
    r.generation = At(slot).generation;
    return r;
}

// Both tests are needed: a killed record keeps its generation until Compact, and after that its
// slot may hold another tween with killed false. The Alive call can itself kill the record.
TweenCore* TweenStore::Resolve(uint32_t index, uint32_t generation) {
    if (index >= count) return nullptr;
    TweenCore* c = &At(index);
    if (c->generation != generation || c->killed) return nullptr;
    return Alive(*c) ? c : nullptr;  // a handle reads inactive as soon as its target is gone
}

TweenCore* TweenRef::Get() const {
    // The store pointer dangles once the store is destroyed, so the shared token is tested before
    // it is used.
    if (!store || alive.expired()) return nullptr;
    return store->Resolve(index, generation);
}

// ---------------------------------------------------------------- values

namespace {
int Components(TweenValueKind k) {
    switch (k) {
        case TweenValueKind::Float:
        case TweenValueKind::Double:
        case TweenValueKind::Int: return 1;
        case TweenValueKind::Vec2: return 2;
        case TweenValueKind::Vec3: return 3;
        default: return 4;
    }
}
Quaternion ToQuat(const double* v) {
    // The constructor takes w first, while the arrays hold x, y, z, w.
    return Quaternion(static_cast<float>(v[3]), static_cast<float>(v[0]), static_cast<float>(v[1]),
                      static_cast<float>(v[2]));
}
void FromQuat(const Quaternion& q, double* v) {
    v[0] = q.x;
    v[1] = q.y;
    v[2] = q.z;
    v[3] = q.w;
}
Vector3 ToVec3(const double* v) {
    return Vector3(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
}
void FromVec3(const Vector3& p, double* v) {
    v[0] = p.x;
    v[1] = p.y;
    v[2] = p.z;
}
}  // namespace

float TweenStore::Eased(const TweenCore& c, float t) const {
    if (c.customEase) {
        // The custom curve is called only strictly between 0 and 1, so the ends are exact whatever
        // it returns there. The negated test also sends NaN to 0.
        if (!(t > 0.0f)) return 0.0f;
        if (t >= 1.0f) return 1.0f;
        return c.customEase(t);
    }
    return EaseValue(c.ease, t, c.easeParam, c.easePeriod);
}

// Fills only the components the property has; the axis cases write out[0] alone. A Custom tween
// without an accessor leaves out untouched, so Startup zeroes its buffer first.
void TweenStore::Read(TweenCore& c, double* out) {
    Transform* t = c.transform;
    switch (c.prop) {
        case TweenProp::Custom:
            if (c.access) c.access->Get(out);
            return;
        case TweenProp::Position: FromVec3(t->position(), out); return;
        case TweenProp::LocalPosition: FromVec3(t->localPosition(), out); return;
        case TweenProp::LocalScale: FromVec3(t->localScale(), out); return;
        case TweenProp::PositionAxis: out[0] = t->position()[c.axis]; return;
        case TweenProp::LocalPositionAxis: out[0] = t->localPosition()[c.axis]; return;
        case TweenProp::ScaleAxis: out[0] = t->localScale()[c.axis]; return;
        case TweenProp::Rotation: FromQuat(t->rotation(), out); return;
        case TweenProp::LocalRotation: FromQuat(t->localRotation(), out); return;
    }
}

void TweenStore::Write(TweenCore& c, const double* v) {
    Transform* t = c.transform;
    switch (c.prop) {
        case TweenProp::Custom:
            if (c.access) c.access->Set(v);
            return;
        case TweenProp::Position: t->SetPosition(ToVec3(v)); return;
        case TweenProp::LocalPosition: t->SetLocalPosition(ToVec3(v)); return;
        case TweenProp::LocalScale: t->SetLocalScale(ToVec3(v)); return;
        // The whole vector is read again at each write and only one component replaced, so tweens
        // on different axes of one Transform do not undo each other.
        case TweenProp::PositionAxis: {
            Vector3 p = t->position();
            p[c.axis] = static_cast<float>(v[0]);
            t->SetPosition(p);
            return;
        }
        case TweenProp::LocalPositionAxis: {
            Vector3 p = t->localPosition();
            p[c.axis] = static_cast<float>(v[0]);
            t->SetLocalPosition(p);
            return;
        }
        case TweenProp::ScaleAxis: {
            Vector3 s = t->localScale();
            s[c.axis] = static_cast<float>(v[0]);
            t->SetLocalScale(s);
            return;
        }
        case TweenProp::Rotation: t->SetRotation(ToQuat(v)); return;
        case TweenProp::LocalRotation: t->SetLocalRotation(ToQuat(v)); return;
    }
}

// More than a query: when the target has expired, a top-level tween is killed on the spot and a
// nested one is marked dead. Callers must stop using the tween when this returns false.
bool TweenStore::Alive(TweenCore& c) {
    if (c.killed || c.dead) return false;
    bool ok = (!c.bound || !c.targetLife.expired()) && (!c.checkProp || !c.propLife.expired());
    if (ok) return true;
    // The target is gone: no write and no callback may reach it any more.
    if (c.nested) {
        c.dead = true;
        // Only direct children are marked. A sequence among them is then skipped as a whole by
        // SeqMoveTo, so its own children are not reached through it.
        if (c.kind == TweenKind::Sequence)
            for (SeqItem& it : c.items)
                if (!it.IsCall()) At(it.index).dead = true;
    } else {
        Kill(c, false);
    }
    return false;
}

// Returns whether the caller may go on with the tween; false means it was killed or lost its
// target, possibly inside the callback.
bool TweenStore::Fire(TweenCore& c, std::function<void()>& slot) {
    if (!slot) return !c.killed && !c.dead;
    if (!Alive(c)) return false;
    // Moved out while it runs, so a callback that replaces itself does not destroy the
    // closure it is running in (moving a std::function never allocates).
    std::function<void()> fn = std::move(slot);
    slot = nullptr;
    fn();
    // The closure goes back for later loops, unless the callback stored a new one in the slot,
    // which then wins.
    if (!slot) slot = std::move(fn);
    return !c.killed && !c.dead;
}

// Runs once, when the delay has passed, so the start is the value at that moment and not at
// creation. For the Lerp and Euler cases it also turns change from the given end into a
// difference.
void TweenStore::Startup(TweenCore& c) {
    if (c.kind == TweenKind::Sequence || c.kind == TweenKind::Call) return;
    double cur[4] = {0, 0, 0, 0};
    Read(c, cur);
    const int n = Components(c.vkind);
    switch (c.calc) {
        case TweenCalc::Lerp:
            // With a current value of 4 and a given 10, an absolute tween gets change 6 and ends
            // at 10; a relative one keeps change 10 and ends at 14.
            for (int i = 0; i < n; ++i) {
                c.start[i] = cur[i];
                c.change[i] = c.relative ? c.change[i] : c.change[i] - cur[i];
            }
            break;
        case TweenCalc::Slerp: {
            std::copy(cur, cur + 4, c.start);
            if (c.relative) FromQuat(ToQuat(cur) * ToQuat(c.change), c.change);
            break;
        }
        case TweenCalc::Euler: {
            Vector3 s = Quat::ToEuler(ToQuat(cur));
            Vector3 e = ToVec3(c.change);
            if (c.relative) e += s;
            FromVec3(s, c.start);
            // Fast takes each axis from DeltaAngle; the other modes keep the plain difference, so
            // going from 350 to 10 gives a change of -340.
            for (int i = 0; i < 3; ++i)
                c.change[i] = c.rotateMode == RotateMode::Fast ? Mathf::DeltaAngle(s[i], e[i]) : e[i] - s[i];
            c.change[3] = 0;
            break;
        }
        // These keep change or the waypoints as given, since they are offsets; only the start
        // rotation has to be read.
        case TweenCalc::AddLocal:
        case TweenCalc::AddWorld:
        case TweenCalc::PathRot: std::copy(cur, cur + 4, c.start); break;
        case TweenCalc::Path: std::copy(cur, cur + 3, c.start); break;
    }
}

void TweenStore::ApplyValue(TweenCore& c, int64_t loop, double pos) {
    // A zero duration counts as finished and gives 1, which also avoids dividing by zero.
    float t01 = c.duration > 0 ? static_cast<float>(pos / c.duration) : 1.0f;
    // The flip comes before the easing, so the way back retraces the same curve: a quarter into an
    // odd loop is eased as 0.75.
    if (c.loopType == LoopType::Yoyo && (loop & 1)) t01 = 1.0f - t01;
    double out[4];
    switch (c.calc) {
        case TweenCalc::Lerp: {
            double k = Eased(c, t01);
            // Each finished loop adds one whole change: start 0, change 10, loop 2 and an eased
            // 0.5 give k = 2.5 and the value 25.
            if (c.loopType == LoopType::Incremental) k += static_cast<double>(loop);
            const int n = Components(c.vkind);
            for (int i = 0; i < n; ++i) out[i] = c.start[i] + c.change[i] * k;
            break;
        }
        // The loop index is not added here or in the path cases, so Incremental loops repeat the
        // same range for them.
        case TweenCalc::Slerp:
            FromQuat(glm::slerp(ToQuat(c.start), ToQuat(c.change), Eased(c, t01)), out);
            break;
        case TweenCalc::Euler:
        case TweenCalc::AddLocal:
        case TweenCalc::AddWorld: {
            double k = Eased(c, t01);
            if (c.loopType == LoopType::Incremental) k += static_cast<double>(loop);
            Vector3 e(static_cast<float>(c.change[0] * k), static_cast<float>(c.change[1] * k),
                      static_cast<float>(c.change[2] * k));
            Quaternion q;
            if (c.calc == TweenCalc::Euler)
                q = Quat::Euler(ToVec3(c.start) + e);
            else if (c.calc == TweenCalc::AddLocal)
                q = ToQuat(c.start) * Quat::Euler(e);
            else
                q = Quat::Euler(e) * ToQuat(c.start);
            FromQuat(q, out);
            break;
        }
        case TweenCalc::Path:
        case TweenCalc::PathRot: {
            // Segment k runs from waypoint k-1 (zero before the first) to waypoint k.
            size_t k = static_cast<size_t>(std::lower_bound(c.segEnds.begin(), c.segEnds.end(), t01) - c.segEnds.begin());
            // Rounding may leave t01 past the last end, hence the clamp. Needs at least one
            // waypoint and one segEnds entry per waypoint.
            if (k >= c.waypoints.size()) k = c.waypoints.size() - 1;
            float s0 = k ? c.segEnds[k - 1] : 0.0f;
            float len = c.segEnds[k] - s0;
            // The ease runs anew on each segment. With ends 0.25 and 1, t01 = 0.4 falls in segment
            // 1 and is eased as 0.15 / 0.75 = 0.2. A segment without length goes straight to its
            // end.
            float e = Eased(c, len > 0 ? (t01 - s0) / len : 1.0f);
            Vector3 from = k ? c.waypoints[k - 1] : Vector3(0);
            Vector3 off = from + (c.waypoints[k] - from) * e;
            if (c.calc == TweenCalc::Path)
                FromVec3(ToVec3(c.start) + off, out);
            else
                FromQuat(ToQuat(c.start) * Quat::Euler(off), out);
            break;
        }
    }
    // A custom ease or the wait for it may have ended the target's life, so it is checked right
    // before the write.
    if (!Alive(c)) return;
    Write(c, out);
}

// ---------------------------------------------------------------- timeline

namespace {
// Where a position p (after the delay) falls: loop index and position within it.
void Locate(const TweenCore& c, double p, int64_t& loop, double& pos, bool& done) {
    // Nothing to play: the tween is done at once on its last loop, so 3 loops give index 2 and an
    // endless tween gives index 0.
    if (c.duration <= 0) {
        loop = (c.loops > 0 ? c.loops : 1) - 1;
        pos = 0;
        done = true;
        return;
    }
    // The end belongs to the last loop, not to the start of a next one. With duration 2 and 3
    // loops, p = 6 gives loop 2 at position 2, while p = 2 gives loop 1 at position 0.
    if (c.loops >= 0 && p >= c.duration * c.loops) {
        loop = c.loops - 1;
        pos = c.duration;
        done = true;
        return;
    }
    loop = static_cast<int64_t>(std::floor(p / c.duration));
    pos = p - static_cast<double>(loop) * c.duration;
    // Floor and the multiplication round separately, so pos can land slightly outside the loop;
    // the lines below bring it back into range and keep the index within the loop count.
    if (pos >= c.duration) {
        ++loop;
        pos = 0;
    }
    if (pos < 0) pos = 0;
    if (c.loops >= 0 && loop > c.loops - 1) {
        loop = c.loops - 1;
        pos = c.duration;
    }
    done = false;
}
}  // namespace

// The one way to move a tween, forward or back. The order matters: the value is written and the
// state stored before the update, step and completion callbacks run, so these see the new
// position. Without play the same move happens silently.
void TweenStore::Goto(TweenCore& c, double t, bool play) {
    if (!Alive(c)) return;
    t = std::clamp(t, 0.0, c.Length());
    c.time = t;
    double p = t - c.delay;
    if (!c.started) {
        // Still in the delay: only time has moved, and the start value is not read yet.
        if (p < 0) return;
        Startup(c);
        if (!Alive(c)) return;
        // Set before onStart, so a callback that moves this tween does not run Startup a second
        // time.
        c.started = true;
        if (play && !Fire(c, c.onStart)) return;
    }
    // A started tween moved back into its delay holds its first position.
    if (p < 0) p = 0;
    int64_t loop;
    double pos;
    bool done;
    Locate(c, p, loop, pos, done);
    const bool wasComplete = c.complete;
    const int64_t before = c.stepsDone;
    // Counts finished loops. Moving a 1 s tween with 3 loops from 0.5 to 2.5 takes it from 0 to 2,
    // so onStepComplete fires twice below; at the end it is 3 although loop is 2. Moving back
    // fires none.
    const int64_t after = done ? std::max(c.loops, 1) : loop;

    if (c.kind == TweenKind::Sequence) {
        MoveSequence(c, loop, pos, play);
        if (!Alive(c)) return;
    } else {
        if (c.kind != TweenKind::Call) ApplyValue(c, loop, pos);
        if (!Alive(c)) return;
        c.loop = loop;
        c.pos = pos;
    }
    c.stepsDone = after;
    c.complete = done;
    if (!play) return;
    if (c.hasOnUpdate && !Fire(c, c.onUpdate)) return;
    if (c.hasOnStep && c.kind != TweenKind::Sequence)  // sequences fire their steps while walking
        for (int64_t i = before; i < after; ++i)
            if (!Fire(c, c.onStepComplete)) return;
    // Fires only on the change to complete. Moving back clears the flag, so the end can be reached
    // and reported again.
    if (done && !wasComplete) {
        if (c.kind == TweenKind::Call && !Fire(c, c.call)) return;
        // MoveSequence reports the loops it leaves behind but stays in the last one, so that
        // loop's step is reported here.
        if (c.kind == TweenKind::Sequence && !Fire(c, c.onStepComplete)) return;
        Fire(c, c.onComplete);
    }
}

// Walks the sequence's playhead loop by loop, so every item between the old and the new
// position is passed in order (callbacks fire, tweens reach their ends).
void TweenStore::MoveSequence(TweenCore& c, int64_t loop, double pos, bool play) {
    // Turns a position in a loop into one on the children's timeline. Odd Yoyo loops run
    // backwards: with duration 3, position 1 becomes 2.
    auto inner = [&](int64_t l, double p) { return (c.loopType == LoopType::Yoyo && (l & 1)) ? c.duration - p : p; };
    const bool forward = loop > c.loop || (loop == c.loop && pos >= c.pos);
    if (forward) {
        // Going from loop 0 to loop 2 at 0.5 with duration 2 and Restart plays to 2, rewinds,
        // plays to 2, rewinds, and the last call plays to 0.5.
        while (c.loop < loop) {
            SeqMoveTo(c, inner(c.loop, c.duration), play);
            if (!Alive(c)) return;
            ++c.loop;
            c.pos = 0;
            c.stepsDone = c.loop;
            if (play && !Fire(c, c.onStepComplete)) return;
            // A Yoyo loop begins where the previous one ended, so it must not be rewound.
            if (c.loopType != LoopType::Yoyo) SeqRewind(c);
        }
    } else {
        // Going back, the current loop is first played to its start; only then does the playhead
        // enter the end of the loop before.
        while (c.loop > loop) {
            SeqMoveTo(c, inner(c.loop, 0), play);
            if (!Alive(c)) return;
            --c.loop;
            c.pos = c.duration;
            c.stepsDone = c.loop;
            if (c.loopType != LoopType::Yoyo) {
                // Jump to the end of the previous loop without playing through it.
                c.seqPos = c.duration;
                for (SeqItem& it : c.items)
                    if (!it.IsCall() && At(it.index).started) Goto(At(it.index), c.duration - it.at, false);
            }
        }
    }
    SeqMoveTo(c, inner(loop, pos), play);
    c.pos = pos;
}

// Callback items fire on half-open ranges, so stopping on one does not fire it twice. Moving from
// 1 to 2 fires the item at 2 but not the one at 1; moving back from 2 to 1 fires the one at 1. The
// -1 before the start lets items at 0 fire.
void TweenStore::SeqMoveTo(TweenCore& c, double to, bool play) {
    const double from = c.seqPos;
    if (to >= from) {
        for (size_t i = 0; i < c.items.size(); ++i) {
            SeqItem& it = c.items[i];
            if (it.IsCall()) {
                if (play && from < it.at && it.at <= to && !Fire(c, it.fn)) return;
                continue;
            }
            TweenCore& child = At(it.index);
            double local = to - it.at;
            // Children not yet reached stay unstarted, so each reads its start value after earlier
            // items have written theirs.
            if (local < 0 || child.dead) continue;
            // Unchanged children are not written again (another item may own the value now);
            // a rewound sequence still runs, to pass its callbacks at 0.
            const bool rewoundSeq = child.kind == TweenKind::Sequence && child.seqPos < 0;
            if (child.started && !rewoundSeq && child.time == std::min(local, child.Length())) continue;
            Goto(child, local, play);
            if (!Alive(c)) return;
        }
    } else {
        // Reverse order, so when several tweens write one value the earliest writes last and its
        // start value remains.
        for (size_t i = c.items.size(); i-- > 0;) {
            SeqItem& it = c.items[i];
            if (it.IsCall()) {
                if (play && to <= it.at && it.at < from && !Fire(c, it.fn)) return;
                continue;
            }
            TweenCore& child = At(it.index);
            if (!child.started || child.dead) continue;
            // Items that begin after the new position are put back to their own start.
            double local = std::max(0.0, to - it.at);
            if (child.time == local) continue;
            Goto(child, local, play);
            if (!Alive(c)) return;
        }
    }
    // A jump back to the start (not played through) passes the callbacks at 0 again next time.
    c.seqPos = (!play && to <= 0) ? -1 : to;
}

// Back to the start of the timeline without playing through it.
void TweenStore::SeqRewind(TweenCore& c) {
    if (c.seqPos > 0) SeqMoveTo(c, 0, false);
    c.seqPos = -1;
}

// ---------------------------------------------------------------- control

void TweenStore::Kill(TweenCore& c, bool callbacks) {
    if (c.killed) return;
    // Set before anything else runs, so a callback or a child that leads back here returns at
    // once. The slot is not freed yet, which keeps references held by callers on the same record.
    c.killed = true;
    dirty = true;
    // Worked out here because Alive answers false as soon as killed is set.
    bool targetAlive = (!c.bound || !c.targetLife.expired()) && !c.dead;
    for (SeqItem& it : c.items)
        if (!it.IsCall()) Kill(At(it.index), callbacks);
    if (callbacks && targetAlive && c.onKill) {
        auto fn = std::move(c.onKill);
        fn();
    }
}

void TweenStore::Complete(TweenCore& c) {
    if (!Alive(c) || c.complete) return;
    // An endless tween has no end to go to, so it is cut at the end of its current loop: with 4
    // loops done, loops becomes 5. The cap keeps the count within an int.
    if (c.loops < 0) c.loops = static_cast<int>(std::min<int64_t>(c.stepsDone + 1, 1 << 30));
    Goto(c, c.Length(), true);
}

int TweenStore::KillMatching(const std::function<bool(const TweenCore&)>& match, bool complete) {
    int n = 0;
    // The size is read on each pass, so tweens added by callbacks are matched too. Nested tweens
    // are left to their sequence, whose Kill reaches them.
    for (size_t i = 0; i < active.size(); ++i) {
        TweenCore& c = At(active[i]);
        if (c.killed || c.nested || !match(c)) continue;
        if (!Alive(c)) continue;
        ++n;
        // Completing comes first because a killed tween can no longer be moved; its callbacks
        // therefore run before onKill.
        if (complete) Complete(c);
        Kill(c, true);
    }
    return n;
}

void TweenStore::Step(double dt, double unscaledDt) {
    stepping = true;
    const size_t n = active.size();  // tweens made by callbacks start next frame
    for (size_t i = 0; i < n; ++i) {
        TweenCore& c = At(active[i]);
        if (c.killed || c.nested || c.fixedStep) continue;
        if (!Alive(c)) continue;  // before the pause check: paused tweens die with their target too
        if (c.paused || c.complete) continue;
        const bool fresh = c.fresh;
        c.fresh = false;
        Goto(c, c.time + (fresh ? 0.0 : c.realTime ? unscaledDt : dt), true);
        // Without autoKill a finished tween stays in the list and is passed over until it is moved
        // back or killed.
        if (c.complete && c.autoKill && !c.killed) Kill(c, true);
    }
    stepping = false;
    if (dirty) Compact();
}

// Takes only the fixedStep tweens that Step passes over, so no tween is advanced by both.
void TweenStore::StepFixed(double dt, double realDt) {
    stepping = true;
    const size_t n = active.size();
    for (size_t i = 0; i < n; ++i) {
        TweenCore& c = At(active[i]);
        if (c.killed || c.nested || !c.fixedStep) continue;
        if (!Alive(c)) continue;
        if (c.paused || c.complete) continue;
        Goto(c, c.time + (c.realTime ? realDt : dt), true);
        if (c.complete && c.autoKill && !c.killed) Kill(c, true);
    }
    stepping = false;
    if (dirty) Compact();
}

// Squeezes killed slots out of active while keeping the creation order of the rest. It resets
// records, so it must run only when no TweenCore reference is still in use.
void TweenStore::Compact() {
    dirty = false;
    size_t w = 0;
    for (size_t i = 0; i < active.size(); ++i) {
        uint32_t slot = active[i];
        TweenCore& c = At(slot);
        if (c.killed) {
            // Raised before the slot is freed, so handles to the old tween fail in Resolve; Reset
            // carries the new number over.
            ++c.generation;
            c.Reset();
            free.push_back(slot);
        } else {
            active[w++] = slot;
        }
    }
    active.resize(w);
}

// All refusals come before the first change, so a refused call leaves both tweens as they were.
bool TweenStore::AddToSequence(uint32_t seqSlot, uint32_t childSlot, double at, const char* what) {
    TweenCore& seq = At(seqSlot);
    TweenCore& child = At(childSlot);
    const char* problem = nullptr;
    if (seq.started) problem = "the sequence has already started";
    else if (seq.nested) problem = "the sequence is already inside another one (fill it before adding it)";
    else if (&child == &seq) problem = "a sequence cannot contain itself";
    else if (child.nested) problem = "the tween is already in a sequence";
    else if (child.started) problem = "the tween has already started (add it in the frame it is made)";
    if (problem) {
        CoreWarn(std::string("Sequence::") + what + " refused: " + problem);
        return false;
    }
    // An endless child would have an infinite Length and make the sequence's duration infinite as
    // well.
    if (child.loops < 0) {
        CoreWarn(std::string("Sequence::") + what + ": a tween looping forever cannot be nested; it plays once");
        child.loops = 1;
    }
    child.nested = true;
    SeqItem item;
    item.at = at;
    item.index = childSlot;
    // Upper bound puts the new item after those with the same time, so ties run in the order they
    // were added.
    auto pos = std::upper_bound(seq.items.begin(), seq.items.end(), at,
                                [](double a, const SeqItem& b) { return a < b.at; });
    seq.items.insert(pos, std::move(item));
    // The child's delay and loops count: at 2, with delay 0.5 and two loops of 1 s, it ends at
    // 4.5.
    seq.duration = std::max(seq.duration, at + child.Length());
    seq.lastAt = at;
    return true;
}

// ---------------------------------------------------------------- system

TweenSystem::TweenSystem() : store_(std::make_unique<TweenStore>()) {}
TweenSystem::~TweenSystem() = default;

void TweenSystem::PollInput() { store_->frameOpen = true; }  // the frame's clock has just moved

void TweenSystem::AfterRoutines() {
    store_->frameOpen = false;  // tweens made by the stage's own callbacks live the next frame whole
    Step(Time::deltaTime(), Time::unscaledDeltaTime());
}

void TweenSystem::FixedStep(float dt) {
    // A real-time tween on fixed steps advances by the real time a step stands for.
    const float scale = Time::timeScale();
    // A step of 0.02 at time scale 0.5 stands for 0.04 real seconds. Near scale 0 the division
    // would blow up, so dt is used as it is.
    if (dt > 0) store_->StepFixed(dt, scale > 1e-6f ? dt / scale : dt);
}

void TweenSystem::Step(float deltaTime, float unscaledDeltaTime) {
    // Negative times are raised to 0, so a clock that jumps back does not play tweens backwards.
    store_->Step(std::max(0.0f, deltaTime), std::max(0.0f, unscaledDeltaTime));
}

TweenSystem* TweenSystem::Current() {
    World* w = World::CurrentOrNull();
    return w ? w->GetSystem<TweenSystem>() : nullptr;
}

// Includes nested tweens; killed ones still waiting for Compact are left out.
size_t TweenSystem::activeCount() const {
    size_t n = 0;
    for (uint32_t s : store_->active)
        if (!store_->At(s).killed) ++n;
    return n;
}
// Slots ever made, free ones included, so the number grows with the pool and does not shrink.
size_t TweenSystem::slotCount() const { return store_->Count(); }

TweenStore* CurrentTweenStore() {
    if (TweenSystem* s = TweenSystem::Current()) return &s->store();
    static const World* toldFor = nullptr;  // once per World, not per call
    // While there is no World, toldFor stays null and the message is logged on each call.
    if (toldFor != World::CurrentOrNull() || !toldFor) {
        toldFor = World::CurrentOrNull();
        CoreError(World::CurrentOrNull() ? "tween ignored: the World has no TweenSystem (add one with "
                                           "world.AddSystem<TweenSystem>())"
                                         : "tween ignored: no World exists yet");
    }
    return nullptr;
}
