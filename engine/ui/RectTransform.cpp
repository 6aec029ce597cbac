/*
 * Turns anchors, pivot, size and anchored position into a Transform's local position, and reads
 * that position back when other code has moved it. Sync walks from the top of the interface tree
 * down to this object, and at each level Pull takes in outside moves before Push writes the
 * result. Setters sync first, change their fields and then push, so a pending move is still read
 * with the old values. Children are not touched by a setter; they catch up at their own next sync.
 * The geometry queries build on the same synced state.
 */
#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/ui/Canvas.h"

namespace {
// Guards the setters: a NaN or infinity stored here would spread to the local position and to
// rectangles computed from it.
bool Finite(Vector2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
}  // namespace

RectTransform* RectOf(GameObject* go) { return go ? go->GetComponent<RectTransform>() : nullptr; }
RectTransform* RectOf(const Component* c) { return c ? c->GetComponent<RectTransform>() : nullptr; }

RectTransform* CreateUiObject(const std::string& name, Transform* parent) {
    GameObject* go = GameObject::Create(name, parent);
    go->layer = Layers::UI;
    return go->AddComponent<RectTransform>();
}

RectTransform* CreateUiObject(const std::string& name, RectTransform* parent) {
    // The conditional has type Transform*, so this picks the other overload, and a null parent
    // creates the object without one.
    return CreateUiObject(name, parent ? parent->transform() : nullptr);
}

// Looks at the immediate parent only. A plain Transform in between yields null, and this rectangle
// then counts as the top of its tree.
RectTransform* RectTransform::parentRect() const {
    Transform* p = transform()->parent();
    return p ? p->gameObject()->GetComponent<RectTransform>() : nullptr;
}

// ---------------------------------------------------------------- sync

Vector2 RectTransform::AnchorReference() const {
    // The point inside the anchor span at the pivot's fraction, in parent local units.
    const Vector2 anchorAtPivot = anchorMin_ + (anchorMax_ - anchorMin_) * pivot_;
    // For a parent from -100 to 100, anchors 0 to 1 and pivot 0.5, the fraction is 0.5 and the
    // reference lies at 0.
    return parentRect_.min() + parentRect_.size() * anchorAtPivot;
}

// The pivot is the origin of the result. A parent 200 wide, anchors 0.25 to 0.75 and sizeDelta 20
// give a width of 120, and with pivot 0.5 x is -60.
Rect RectTransform::ComputeRect() const {
    const Vector2 size = parentRect_.size() * (anchorMax_ - anchorMin_) + sizeDelta_;
    return Rect(-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y);
}

void RectTransform::Pull() const {
    const Vector3 lp = transform()->localPosition();
    // An untouched position is skipped on purpose: if the parent was resized meanwhile,
    // anchoredPosition_ must hold so that Push moves the object along with its anchors.
    if (wrote_ && lp == written_) return;
    // Moved from outside (or never written): the local position wins.
    const Vector2 ap = Vector2(lp.x, lp.y) - AnchorReference();
    // A non-finite position is not taken over; the last good anchored position stays and Push
    // writes it back.
    if (Finite(ap)) anchoredPosition_ = ap;
}

// Needs parentRect_ to be current. The depth z belongs to the Transform and is passed through
// unchanged.
void RectTransform::Push() const {
    const Vector3 lp = transform()->localPosition();
    const Vector2 p = AnchorReference() + anchoredPosition_;
    const Vector3 want(p.x, p.y, lp.z);
    if (want != lp) transform()->SetLocalPosition(want);
    // Remembered so that the next Pull can tell this write from a move made elsewhere.
    written_ = want;
    wrote_ = true;
    rect_ = ComputeRect();
}

void RectTransform::SyncFromParent(const RectTransform* parent) const {
    if (!parent) {
        const Canvas* c = gameObject()->GetComponent<Canvas>();
        if (c) {
            DriveAsRootCanvas(c);
            return;
        }
    }
    // Reads the parent's cached rectangle directly, so the parent has to be synced first. At the
    // top of a tree the empty rectangle puts the anchor reference at 0 and makes sizeDelta the
    // full size.
    parentRect_ = parent ? parent->rect_ : Rect();
    Pull();
    Push();
}

void RectTransform::DriveAsRootCanvas(const Canvas* canvas) const {
    // An overlay canvas covers the screen: centre pivot at the screen centre, scaled so
    // that its children work in canvas units.
    const float s = canvas->scaleFactor();
    const Vector2 screen(static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
    // Anchors, pivot and size are not mutable, hence the cast. On a top-level canvas these fields
    // are overwritten at each sync, so values set by other code do not last.
    auto* self = const_cast<RectTransform*>(this);
    self->anchorMin_ = self->anchorMax_ = Vector2(0, 0);
    self->pivot_ = Vector2(0.5f, 0.5f);
    // With a 540x960 screen and factor 0.5 the canvas measures 1080x1920 units and sits at (270,
    // 480).
    self->sizeDelta_ = screen / s;
    parentRect_ = Rect();
    anchoredPosition_ = screen * 0.5f;
    Transform* t = transform();
    const Vector3 want(anchoredPosition_.x, anchoredPosition_.y, 0);
    if (t->localPosition() != want) t->SetLocalPosition(want);
    if (t->localScale() != Vector3(s, s, 1)) t->SetLocalScale(Vector3(s, s, 1));
    if (t->localRotation() != Quaternion(1, 0, 0, 0)) t->SetLocalRotation(Quaternion(1, 0, 0, 0));
    written_ = want;
    wrote_ = true;
    rect_ = ComputeRect();
}

void RectTransform::Sync() const {
    // Hierarchies are shallow: walk up to the top of this interface tree, then down.
    const RectTransform* chain[64];
    int n = 0;
    for (const RectTransform* r = this; r && n < 64; r = r->parentRect()) chain[n++] = r;
    // chain[0] is this rectangle and chain[n - 1] the highest one reached. If the array is full,
    // the next ancestor's rectangle is used as it was last computed, without syncing it.
    chain[n - 1]->SyncFromParent(n == 64 ? chain[n - 1]->parentRect() : nullptr);
    for (int i = n - 2; i >= 0; --i) chain[i]->SyncFromParent(chain[i + 1]);
}

// ---------------------------------------------------------------- properties

void RectTransform::SetAnchorMin(Vector2 v) {
    if (!Finite(v)) return;
    // Comes before the change: a position written from outside has to be converted with the old
    // anchors. The same order holds in the other setters.
    Sync();
    anchorMin_ = v;
    Push();
}

void RectTransform::SetAnchorMax(Vector2 v) {
    if (!Finite(v)) return;
    Sync();
    anchorMax_ = v;
    Push();
}

void RectTransform::SetAnchors(Vector2 min, Vector2 max) {
    if (!Finite(min) || !Finite(max)) return;
    Sync();
    anchorMin_ = min;
    anchorMax_ = max;
    Push();
}

void RectTransform::SetPivot(Vector2 v) {
    if (!Finite(v)) return;
    // anchoredPosition_ is kept, so with coinciding anchors the pivot point stays put and the
    // rectangle shifts around it: at width 100, going from pivot 0.5 to 0 changes its span from
    // -50..50 to 0..100.
    Sync();
    pivot_ = v;
    Push();
}

Vector2 RectTransform::anchoredPosition() const {
    Sync();
    return anchoredPosition_;
}

void RectTransform::SetAnchoredPosition(Vector2 v) {
    if (!Finite(v)) return;
    Sync();
    anchoredPosition_ = v;
    Push();
}

void RectTransform::SetSizeDelta(Vector2 v) {
    if (!Finite(v)) return;
    Sync();
    sizeDelta_ = v;
    Push();
}

// At anchored position 0, sizeDelta 100 and pivot 0.5 this gives -50, and offsetMax gives 50.
Vector2 RectTransform::offsetMin() const {
    Sync();
    return anchoredPosition_ - sizeDelta_ * pivot_;
}

Vector2 RectTransform::offsetMax() const {
    Sync();
    return anchoredPosition_ + sizeDelta_ * (Vector2(1, 1) - pivot_);
}

void RectTransform::SetOffsetMin(Vector2 v) {
    if (!Finite(v)) return;
    Sync();
    // Moves the lower-left corner and leaves the opposite one in place. From offsets -50 and 50,
    // setting -30 gives a difference of 20: sizeDelta becomes 80, the position 10, and offsetMax
    // is still 10 + 40 = 50.
    const Vector2 offset = v - (anchoredPosition_ - sizeDelta_ * pivot_);
    sizeDelta_ -= offset;
    anchoredPosition_ += offset * (Vector2(1, 1) - pivot_);
    Push();
}

void RectTransform::SetOffsetMax(Vector2 v) {
    if (!Finite(v)) return;
    Sync();
    // The mirror case: moving the upper-right corner from 50 to 70 gives sizeDelta 120 and
    // position 10, so offsetMin stays at 10 - 60 = -50.
    const Vector2 offset = v - (anchoredPosition_ + sizeDelta_ * (Vector2(1, 1) - pivot_));
    sizeDelta_ += offset;
    anchoredPosition_ += offset * pivot_;
    Push();
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    if (!std::isfinite(size)) return;
    Sync();
    const int a = static_cast<int>(axis);
    // Takes off what the anchors already span. In a parent 200 wide with anchors 0 to 1, a size of
    // 150 needs a delta of -50.
    sizeDelta_[a] = size - parentRect_.size()[a] * (anchorMax_[a] - anchorMin_[a]);
    Push();
}

void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
    if (!std::isfinite(inset) || !std::isfinite(size)) return;
    Sync();
    const int a = (edge == Edge::Top || edge == Edge::Bottom) ? 1 : 0;
    const bool end = edge == Edge::Top || edge == Edge::Right;
    anchorMin_[a] = anchorMax_[a] = end ? 1.0f : 0.0f;
    sizeDelta_[a] = size;
    // From the top or right edge the position runs negative: inset 10, size 40 and pivot 0.5 give
    // -10 - 20 = -30. The other axis is left alone.
    anchoredPosition_[a] = end ? -inset - size * (1.0f - pivot_[a]) : inset + size * pivot_[a];
    Push();
}

void RectTransform::Stretch() {
    // The fields are all overwritten below, but Push still needs the up-to-date parent rectangle.
    Sync();
    anchorMin_ = Vector2(0, 0);
    anchorMax_ = Vector2(1, 1);
    sizeDelta_ = Vector2(0, 0);
    anchoredPosition_ = Vector2(0, 0);
    Push();
}

// ---------------------------------------------------------------- geometry

Rect RectTransform::rect() const {
    Sync();
    return rect_;
}

void RectTransform::GetLocalCorners(Vector3 out[4]) const {
    const Rect r = rect();
    out[0] = Vector3(r.x, r.y, 0);
    out[1] = Vector3(r.x, r.y + r.height, 0);
    out[2] = Vector3(r.x + r.width, r.y + r.height, 0);
    out[3] = Vector3(r.x + r.width, r.y, 0);
}

void RectTransform::GetWorldCorners(Vector3 out[4]) const {
    // Has to come before the matrix is read, since it syncs the local positions the matrix is
    // built from.
    GetLocalCorners(out);
    const Matrix4 m = transform()->localToWorldMatrix();
    for (int i = 0; i < 4; ++i) out[i] = Vector3(m * Vector4(out[i], 1.0f));
}

// Axis-aligned bounds, so a rotated rectangle reports more than its own area: a 100x100 square
// turned by 45 degrees is about 141 wide.
Rect RectTransform::screenRect() const {
    Vector3 c[4];
    GetWorldCorners(c);
    Vector2 lo(c[0]), hi(c[0]);
    for (int i = 1; i < 4; ++i) {
        lo = glm::min(lo, Vector2(c[i]));
        hi = glm::max(hi, Vector2(c[i]));
    }
    return Rect(lo.x, lo.y, hi.x - lo.x, hi.y - lo.y);
}

Rect RectTransform::canvasRect() const {
    Vector3 c[4];
    GetWorldCorners(c);
    const Canvas* canvas = GetComponentInParent<Canvas>();
    const Canvas* root = canvas ? canvas->rootCanvas() : nullptr;
    const RectTransform* rootRect = root ? RectOf(root) : nullptr;
    // Without a canvas above there are no canvas units to convert to, and the result is in world
    // units.
    if (!rootRect) return screenRect();
    const Matrix4 toCanvas = rootRect->transform()->worldToLocalMatrix();
    // Read from the cache, relying on the sync done for the corners. Subtracting its min moves the
    // origin from the pivot to the bottom-left: on a canvas 1080 wide, local x -540 becomes 0.
    const Rect rr = rootRect->rect_;
    Vector2 lo(0), hi(0);
    for (int i = 0; i < 4; ++i) {
        const Vector2 p = Vector2(toCanvas * Vector4(c[i], 1.0f)) - rr.min();
        lo = i == 0 ? p : glm::min(lo, p);
        hi = i == 0 ? p : glm::max(hi, p);
    }
    return Rect(lo.x, lo.y, hi.x - lo.x, hi.y - lo.y);
}

// Takes the screen point back through the inverse world matrix. For a rectangle at (100, 100) with
// scale 0.5, the point (150, 100) becomes local (100, 0). The output is written only on success.
bool RectTransform::ScreenPointToLocal(Vector2 screenPoint, Vector2& local) const {
    if (!Finite(screenPoint)) return false;
    Sync();
    const Matrix4 m = transform()->localToWorldMatrix();
    // A collapsed rectangle (scale 0 during a zoom) has no inverse and catches nothing.
    const float det = glm::determinant(m);
    if (!std::isfinite(det) || std::abs(det) < 1e-12f) return false;
    const Matrix4 inv = glm::inverse(m);
    // Ray along +z through the screen point, met with the rectangle's own plane.
    const Vector3 o(inv * Vector4(screenPoint.x, screenPoint.y, 0.0f, 1.0f));
    const Vector3 d(inv * Vector4(0.0f, 0.0f, 1.0f, 0.0f));
    // A ray parallel to the plane never meets it, and dividing by d.z would blow up.
    if (std::abs(d.z) < 1e-6f) return false;
    const float t = -o.z / d.z;
    const Vector2 p(o.x + d.x * t, o.y + d.y * t);
    if (!Finite(p)) return false;
    local = p;
    return true;
}

bool RectTransform::ContainsScreenPoint(Vector2 screenPoint) const {
    Vector2 local;
    if (!ScreenPointToLocal(screenPoint, local)) return false;
    // rect_ can be used directly because the successful call above has just synced it.
    return rect_.Contains(local);
}
