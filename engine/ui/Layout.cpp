/*
 * Works out how wide and high interface rectangles want to be and places them in rows or columns.
 * A rebuild first lets LayoutGroup::CalculateInput total the wanted sizes from the leaves up,
 * storing them in the group. SetLayout then reads those totals from the top down, so for a given
 * axis it has to run after the size step. Sizes come from LayoutUtility, which merges what an
 * object's components ask for. The per-frame pass compares a hash of the inputs with the one kept
 * from the last rebuild, and skips the layouts that match.
 */
#include "engine/ui/Layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>

#include "engine/core/GameObject.h"
#include "engine/ui/Graphic.h"

// ---------------------------------------------------------------- sizes

namespace {
// Selects which of the three sizes Property reads, so one loop over the components serves the
// three LayoutUtility getters.
enum class Prop { Min, Preferred, Flexible };

// Walks the enabled components and keeps one winner. LayoutElement offers at priority 1, groups
// and graphics at 0, so an element preferring 80 beats a text preferring 120. Two elements asking
// 80 and 90 give 90.
float Property(RectTransform* rect, int axis, Prop prop, float fallback) {
    // The highest-priority source with an opinion wins; among equals the largest value.
    float value = fallback;
    // Below both priorities in use, so the first valid offer replaces the fallback even when it is
    // smaller or 0.
    int priority = -1;
    auto offer = [&](int p, float v) {
        // Written as a negated test so that NaN is dropped together with the negative values that
        // mean "no override". Zero passes and does override.
        if (!(v >= 0)) return;
        if (p > priority || (p == priority && v > value)) {
            priority = p;
            value = v;
        }
    };
    for (auto& c : rect->gameObject()->components()) {
        if (!c->enabled() || c->IsDestroying()) continue;
        if (auto* le = ComponentCast<LayoutElement>(c.get())) {
            const float v = prop == Prop::Min ? (axis == 0 ? le->minWidth : le->minHeight)
                          : prop == Prop::Preferred ? (axis == 0 ? le->preferredWidth : le->preferredHeight)
                                                    : (axis == 0 ? le->flexibleWidth : le->flexibleHeight);
            offer(1, v);
        } else if (auto* lg = ComponentCast<LayoutGroup>(c.get())) {
            // These totals are the ones stored by the group's last CalculateInput, which is why
            // children must be calculated before their parents.
            offer(0, prop == Prop::Min ? lg->totalMin(axis)
                   : prop == Prop::Preferred ? lg->totalPreferred(axis) : lg->totalFlexible(axis));
        } else if (auto* g = ComponentCast<Graphic>(c.get())) {
            if (prop == Prop::Min) offer(0, 0.0f);
            else if (prop == Prop::Preferred) offer(0, axis == 0 ? g->preferredWidth() : g->preferredHeight());
        }
    }
    return value;
}

// A disabled LayoutElement has no say here, so switching the component off brings the object back
// into its parent's layout.
bool IgnoresLayout(GameObject* go) {
    for (auto& c : go->components())
        if (auto* le = ComponentCast<LayoutElement>(c.get()); le && le->enabled() && le->ignoreLayout) return true;
    return false;
}
}  // namespace

float LayoutUtility::GetMinSize(RectTransform* rect, int axis) { return Property(rect, axis, Prop::Min, 0.0f); }
// Raising the result to the min size lets callers interpolate from min to preferred without going
// backwards: min 100 with preferred 60 gives 100.
float LayoutUtility::GetPreferredSize(RectTransform* rect, int axis) {
    return std::max(GetMinSize(rect, axis), Property(rect, axis, Prop::Preferred, 0.0f));
}
float LayoutUtility::GetFlexibleSize(RectTransform* rect, int axis) {
    return Property(rect, axis, Prop::Flexible, 0.0f);
}

// ---------------------------------------------------------------- groups

std::vector<RectTransform*> LayoutGroup::Children() const {
    std::vector<RectTransform*> out;
    for (Transform* t : transform()->children()) {
        GameObject* g = t->gameObject();
        if (!g->activeSelf() || g->IsDestroying() || IgnoresLayout(g)) continue;
        if (RectTransform* rt = g->GetComponent<RectTransform>()) out.push_back(rt);
    }
    // The list is reversed, not the hierarchy, so sibling order stays as it was.
    if (reverseArrangement) std::reverse(out.begin(), out.end());
    return out;
}

// Gives the min, preferred and flexible size used for one child. A child whose size is not
// controlled counts with its present sizeDelta as both min and preferred.
void LayoutGroup::ChildSizes(RectTransform* child, int axis, bool controlSize, bool forceExpand, float& min,
                             float& preferred, float& flexible) const {
    if (!controlSize) {
        min = preferred = child->sizeDelta()[axis];
        flexible = 0;
    } else {
        min = LayoutUtility::GetMinSize(child, axis);
        preferred = LayoutUtility::GetPreferredSize(child, axis);
        flexible = LayoutUtility::GetFlexibleSize(child, axis);
    }
    // Applies to uncontrolled children too: their cell then grows with the spare space, while the
    // child keeps its own size inside it.
    if (forceExpand) flexible = std::max(flexible, 1.0f);
}

// Relies on TextAnchor being listed row by row, three to a row. MiddleRight is 5: 5 % 3 = 2 gives
// 1.0 across, and 5 / 3 = 1 gives 0.5 down.
float LayoutGroup::AlignmentOnAxis(int axis) const {
    const int a = static_cast<int>(childAlignment);
    return axis == 0 ? static_cast<float>(a % 3) * 0.5f : static_cast<float>(a / 3) * 0.5f;
}

// Distance from the left or top edge to where the content starts. With 300 available, padding 10 +
// 10 and content 100, 180 is spare; centred, the start is 10 + 90 = 100. Content that is too large
// makes the spare negative, so centred or far-aligned content starts before the padding. The
// caller must have checked that the group has a RectTransform.
float LayoutGroup::StartOffset(int axis, float requiredSpaceWithoutPadding) const {
    const float required = requiredSpaceWithoutPadding + (axis == 0 ? padding.horizontal() : padding.vertical());
    const float available = RectOf(this)->rect().size()[axis];
    return (axis == 0 ? padding.left : padding.top) + (available - required) * AlignmentOnAxis(axis);
}

// Puts a child's near edge at pos, measured from the parent's left or top edge. With setSize false
// the size argument is ignored and the child's own is used.
void LayoutGroup::Place(RectTransform* child, int axis, float pos, float size, float scale, bool setSize) const {
    // Children hang from the top-left corner; y grows downwards from it.
    child->SetAnchors(Vector2(0, 1), Vector2(0, 1));
    if (setSize) {
        Vector2 sd = child->sizeDelta();
        sd[axis] = size;
        child->SetSizeDelta(sd);
    } else {
        size = child->sizeDelta()[axis];
    }
    Vector2 ap = child->anchoredPosition();
    const Vector2 pivot = child->pivot();
    // Converts an edge distance into a pivot position. Vertically, pos 20, size 50 and pivot 0.5
    // give -20 - 25 = -45. The scale is included because a scaled rectangle grows and shrinks
    // around its pivot. The other axis of ap is written back unchanged.
    ap[axis] = axis == 0 ? pos + size * pivot[axis] * scale : -pos - size * (1.0f - pivot[axis]) * scale;
    child->SetAnchoredPosition(ap);
}

// Totals the sizes this group wants on one axis, padding included. Along the group's direction
// children add up; across it the largest one decides.
void LayoutGroup::CalculateInput(int axis) {
    const bool isVertical = vertical();
    const float combinedPadding = axis == 0 ? padding.horizontal() : padding.vertical();
    const bool controlSize = axis == 0 ? childControlWidth : childControlHeight;
    const bool useScale = axis == 0 ? childScaleWidth : childScaleHeight;
    const bool forceExpand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
    float tMin = combinedPadding, tPref = combinedPadding, tFlex = 0;
    // True when the axis runs across the group's direction: height for a horizontal group, width
    // for a vertical one.
    const bool alongOtherAxis = isVertical != (axis == 1);
    const std::vector<RectTransform*> children = Children();
    for (RectTransform* child : children) {
        float mn, pr, fl;
        ChildSizes(child, axis, controlSize, forceExpand, mn, pr, fl);
        const float s = useScale ? child->transform()->localScale()[axis] : 1.0f;
        if (alongOtherAxis) {
            tMin = std::max(mn * s + combinedPadding, tMin);
            tPref = std::max(pr * s + combinedPadding, tPref);
            tFlex = std::max(fl, tFlex);
        } else {
            tMin += mn * s + spacing;
            tPref += pr * s + spacing;
            tFlex += fl;
        }
    }
    // Spacing was added after each child, so the last one comes off again. Three children of 50
    // with spacing 10 and total padding 20 give 20 + 180 - 10 = 190. An empty group added none,
    // and must stay at its padding.
    if (!alongOtherAxis && !children.empty()) {
        tMin -= spacing;
        tPref -= spacing;
    }
    totalMin_[axis] = tMin;
    totalPreferred_[axis] = std::max(tMin, tPref);
    totalFlexible_[axis] = tFlex;
}

// Places the children on one axis, using the totals CalculateInput stored for that axis and the
// group's current size.
void LayoutGroup::SetLayout(int axis) {
    RectTransform* self = RectOf(this);
    if (!self) return;
    const bool isVertical = vertical();
    const float size = self->rect().size()[axis];
    const bool controlSize = axis == 0 ? childControlWidth : childControlHeight;
    const bool useScale = axis == 0 ? childScaleWidth : childScaleHeight;
    const bool forceExpand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
    const float alignment = AlignmentOnAxis(axis);
    const bool alongOtherAxis = isVertical != (axis == 1);
    const std::vector<RectTransform*> children = Children();

    if (alongOtherAxis) {
        const float inner = size - (axis == 0 ? padding.horizontal() : padding.vertical());
        for (RectTransform* child : children) {
            float mn, pr, fl;
            ChildSizes(child, axis, controlSize, forceExpand, mn, pr, fl);
            const float s = useScale ? child->transform()->localScale()[axis] : 1.0f;
            // A child fills the inner space up to its preferred size, or beyond that if it is
            // flexible, but never goes under its min. With min 50, preferred 120 and inner 200 it
            // gets 120, or 200 when flexible. The inner max keeps the upper bound from falling
            // below the lower one, which std::clamp requires.
            const float required = std::clamp(inner, mn, std::max(mn, fl > 0 ? size : pr));
            const float start = StartOffset(axis, required * s);
            if (controlSize) {
                Place(child, axis, start, required, s, true);
            } else {
                // The child keeps its size, so it is aligned inside the cell it would otherwise
                // have filled.
                const float offsetInCell = (required - child->sizeDelta()[axis]) * alignment;
                Place(child, axis, start + offsetInCell, 0, s, false);
            }
        }
        return;
    }

    float pos = axis == 0 ? padding.left : padding.top;
    float flexMultiplier = 0;
    // Space beyond the preferred total. If nothing is flexible the whole run is shifted by the
    // alignment; otherwise it is shared by flexible weight: 400 available, 300 preferred and a
    // flexible total of 2 give 50 per unit.
    const float surplus = size - totalPreferred_[axis];
    if (surplus > 0) {
        if (totalFlexible_[axis] == 0)
            pos = StartOffset(axis, totalPreferred_[axis] - (axis == 0 ? padding.horizontal() : padding.vertical()));
        else if (totalFlexible_[axis] > 0)
            flexMultiplier = surplus / totalFlexible_[axis];
    }
    float minMaxLerp = 0;
    // When there is too little room, children shrink together from preferred towards min. With min
    // 200, preferred 300 and size 250 the factor is 0.5. Below the min total it stays 0 and the
    // children run past the edge. Equal totals are skipped to avoid dividing by zero.
    if (totalMin_[axis] != totalPreferred_[axis])
        minMaxLerp = std::clamp((size - totalMin_[axis]) / (totalPreferred_[axis] - totalMin_[axis]), 0.0f, 1.0f);
    for (RectTransform* child : children) {
        float mn, pr, fl;
        ChildSizes(child, axis, controlSize, forceExpand, mn, pr, fl);
        const float s = useScale ? child->transform()->localScale()[axis] : 1.0f;
        float childSize = mn + (pr - mn) * minMaxLerp;
        childSize += fl * flexMultiplier;
        if (controlSize) {
            Place(child, axis, pos, childSize, s, true);
        } else {
            const float offsetInCell = (childSize - child->sizeDelta()[axis]) * alignment;
            Place(child, axis, pos + offsetInCell, 0, s, false);
        }
        // Advances by the cell, not by the child's own size, so an uncontrolled child does not
        // pull the following ones closer.
        pos += childSize * s + spacing;
    }
}

// ---------------------------------------------------------------- fitter

void ContentSizeFitter::SetLayout(int axis) {
    // Reads the wanted size through LayoutUtility, so a group on the same object must have
    // calculated its totals first. The cast below relies on axis 0 and 1 matching Horizontal and
    // Vertical.
    const FitMode fit = axis == 0 ? horizontalFit : verticalFit;
    RectTransform* rt = RectOf(this);
    if (fit == FitMode::Unconstrained || !rt) return;
    const float size = fit == FitMode::MinSize ? LayoutUtility::GetMinSize(rt, axis)
                                               : LayoutUtility::GetPreferredSize(rt, axis);
    rt->SetSizeWithCurrentAnchors(static_cast<RectTransform::Axis>(axis), size);
}

// ---------------------------------------------------------------- rebuild

namespace {
// Calls fn for the components that are switched on and not being destroyed, the same filter
// Property applies.
template <class Fn> void ForEnabled(GameObject* go, Fn&& fn) {
    for (auto& c : go->components())
        if (c->enabled() && !c->IsDestroying()) fn(c.get());
}

// Descends through children that have a RectTransform; a plain Transform in between ends the walk
// on that branch. SetLayouts and Fingerprint stop at the same places.
void CalculateInputs(RectTransform* rt, int axis) {
    // Children first: a group's wanted size adds up its children's.
    for (Transform* t : rt->transform()->children()) {
        GameObject* g = t->gameObject();
        if (!g->activeSelf() || g->IsDestroying()) continue;
        if (RectTransform* c = g->GetComponent<RectTransform>()) CalculateInputs(c, axis);
    }
    ForEnabled(rt->gameObject(), [axis](Component* c) {
        if (auto* lg = ComponentCast<LayoutGroup>(c)) lg->CalculateInput(axis);
    });
}

void SetLayouts(RectTransform* rt, int axis) {
    // Parents first: a fitter sizes its own rectangle before its group places children.
    ForEnabled(rt->gameObject(), [axis](Component* c) {
        if (auto* f = ComponentCast<ContentSizeFitter>(c)) f->SetLayout(axis);
    });
    // A second loop, not a second test in the first, so the fitter goes first whatever order the
    // components were added in.
    ForEnabled(rt->gameObject(), [axis](Component* c) {
        if (auto* lg = ComponentCast<LayoutGroup>(c)) lg->SetLayout(axis);
    });
    for (Transform* t : rt->transform()->children()) {
        GameObject* g = t->gameObject();
        if (!g->activeSelf() || g->IsDestroying()) continue;
        if (RectTransform* c = g->GetComponent<RectTransform>()) SetLayouts(c, axis);
    }
}

}  // namespace

// Finishes the width completely before starting on the height, so that heights are measured
// against the new widths. It leaves the stored fingerprints alone, so the per-frame pass rebuilds
// once more if this changed something they cover.
void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* rect) {
    if (!rect || rect->IsDestroying()) return;
    for (int axis = 0; axis < 2; ++axis) {
        CalculateInputs(rect, axis);
        SetLayouts(rect, axis);
    }
}

// ---------------------------------------------------------------- per-frame pass
//
// The per-frame pass rebuilds a layout only when something it reads has changed. Each
// layout root (a topmost object with a layout group or a fitter) keeps a fingerprint of
// every input of its rebuild: the rectangles, positions and scales of its subtree, which
// objects and components are on, the layout components' settings and the graphics'
// preferred sizes. The fingerprint is taken after each rebuild, so a layout that still
// moves is rebuilt again the next frame until it holds still. The list of layout roots
// is found again only when objects or components come, go or move.

namespace {
// Folds one value into the running hash. The result depends on the order of the calls, so swapping
// two siblings of different size changes it.
void Mix(uint64_t& h, uint64_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); }
// Hashes the bits rather than comparing values, so a NaN whose bits stay the same does not look
// like a change.
void Mix(uint64_t& h, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    Mix(h, static_cast<uint64_t>(bits));
}
void Mix(uint64_t& h, Vector2 v) {
    Mix(h, v.x);
    Mix(h, v.y);
}
void Mix(uint64_t& h, const Vector3& v) {
    Mix(h, v.x);
    Mix(h, v.y);
    Mix(h, v.z);
}

// Must cover whatever the rebuild reads: a setting left out here could change without triggering a
// rebuild.
void Fingerprint(RectTransform* rt, uint64_t& h) {
    GameObject* go = rt->gameObject();
    Mix(h, rt->anchorMin());
    Mix(h, rt->anchorMax());
    Mix(h, rt->pivot());
    Mix(h, rt->sizeDelta());
    Mix(h, go->transform()->localPosition());
    Mix(h, go->transform()->localScale());
    for (auto& c : go->components()) {
        Component* comp = c.get();
        // Packs the two flags into bits 0 and 1, giving 0 to 3.
        Mix(h, static_cast<uint64_t>(comp->enabled()) | (static_cast<uint64_t>(comp->IsDestroying()) << 1));
        if (auto* le = ComponentCast<LayoutElement>(comp)) {
            Mix(h, static_cast<uint64_t>(le->ignoreLayout));
            for (float f : {le->minWidth, le->minHeight, le->preferredWidth, le->preferredHeight, le->flexibleWidth,
                            le->flexibleHeight})
                Mix(h, f);
        } else if (auto* lg = ComponentCast<LayoutGroup>(comp)) {
            for (float f : {lg->padding.left, lg->padding.right, lg->padding.top, lg->padding.bottom, lg->spacing}) Mix(h, f);
            Mix(h, static_cast<uint64_t>(lg->childAlignment));
            const bool flags[] = {lg->childControlWidth,     lg->childControlHeight, lg->childForceExpandWidth,
                                  lg->childForceExpandHeight, lg->childScaleWidth,    lg->childScaleHeight,
                                  lg->reverseArrangement};
            for (bool b : flags) Mix(h, static_cast<uint64_t>(b));
        } else if (auto* f = ComponentCast<ContentSizeFitter>(comp)) {
            // Each mode is 0 to 2, so multiplying by 4 keeps the pairs distinct: PreferredSize
            // with MinSize is 2 * 4 + 1 = 9.
            Mix(h, static_cast<uint64_t>(f->horizontalFit) * 4 + static_cast<uint64_t>(f->verticalFit));
        } else if (auto* g = ComponentCast<Graphic>(comp); g && comp->enabled() && !comp->IsDestroying()) {
            Mix(h, g->preferredWidth());
            Mix(h, g->preferredHeight());
        }
    }
    for (Transform* t : go->transform()->children()) {
        GameObject* child = t->gameObject();
        // The state is mixed in before the skip, so switching a child on or off is noticed, while
        // changes inside an inactive one cost nothing.
        Mix(h, static_cast<uint64_t>(child->activeSelf()) | (static_cast<uint64_t>(child->IsDestroying()) << 1));
        if (!child->activeSelf() || child->IsDestroying()) continue;
        if (RectTransform* c = child->GetComponent<RectTransform>()) Fingerprint(c, h);
    }
}

uint64_t FingerprintOf(RectTransform* root) {
    uint64_t h = 0;
    const Rect r = root->rect();
    // The actual size is added because a stretched root can be resized by its parent while its own
    // anchors and sizeDelta stay the same.
    Mix(h, Vector2(r.width, r.height));
    Fingerprint(root, h);
    return h;
}

// Disabled groups and fitters count as well. Their enabled flag is part of the fingerprint, so
// switching one on is noticed without a new search.
bool OwnsLayout(GameObject* g) {
    for (auto& c : g->components())
        if (ComponentCast<LayoutGroup>(c.get()) || ComponentCast<ContentSizeFitter>(c.get())) return true;
    return false;
}

// Topmost layout owners below go: each one's rebuild covers the owners nested in it.
void FindLayoutRoots(GameObject* go, std::vector<Ref<RectTransform>>& out) {
    if (OwnsLayout(go))
        if (RectTransform* rt = go->GetComponent<RectTransform>()) {
            out.emplace_back(rt);
            // The search stops here. An owner without a RectTransform does not stop it, and its
            // children are searched instead.
            return;
        }
    for (Transform* t : go->transform()->children()) FindLayoutRoots(t->gameObject(), out);
}

// What is remembered for one canvas. roots and prints run in parallel by index, and stamp is the
// structure stamp at which the roots were found.
struct LayoutRoots {
    uint64_t stamp = 0;
    std::vector<Ref<RectTransform>> roots;
    std::vector<uint64_t> prints;  // after each root's last rebuild
};
std::map<uint64_t, LayoutRoots>& RootsByCanvas() {  // by the canvas rectangle's instance id
    static std::map<uint64_t, LayoutRoots> m;
    return m;
}
// Raised by the per-frame pass alone; direct calls to ForceRebuildLayoutImmediate are not counted.
int gRebuilds = 0;
}  // namespace

int LayoutRebuilder::RebuildCount() { return gRebuilds; }

void LayoutRebuilder::RebuildLayoutsUnder(RectTransform* rect) {
    if (!rect || rect->IsDestroying()) return;
    auto& all = RootsByCanvas();
    LayoutRoots& r = all[rect->InstanceId()];
    if (r.stamp != GameObject::structureStamp()) {
        r.roots.clear();
        FindLayoutRoots(rect->gameObject(), r.roots);
        // A print of 0 marks a root as not laid out yet, so it is expected to differ from the
        // fingerprint and lead to a rebuild below.
        r.prints.assign(r.roots.size(), 0);
        r.stamp = GameObject::structureStamp();
        // Canvases come and go with scenes: forget those that went.
        if (all.size() > 64) {
            const uint64_t keep = rect->InstanceId();
            // r refers into the map, so its contents are moved out before clear destroys the
            // entry. Other canvases dropped here find their roots again on their next pass and are
            // rebuilt once.
            LayoutRoots mine = std::move(r);
            all.clear();
            all[keep] = std::move(mine);
        }
    }
    // Looked up again because r dangles if the map was cleared above.
    LayoutRoots& cur = all[rect->InstanceId()];
    for (size_t i = 0; i < cur.roots.size(); ++i) {
        RectTransform* root = cur.roots[i].get();
        if (!root || root->IsDestroying() || !root->gameObject()->activeInHierarchy()) {
            cur.prints[i] = 0;  // laid out again when it is back
            continue;
        }
        if (FingerprintOf(root) == cur.prints[i]) continue;
        ForceRebuildLayoutImmediate(root);
        ++gRebuilds;
        // Taken again after the rebuild, so the sizes and positions it has just written do not
        // count as a change next frame.
        cur.prints[i] = FingerprintOf(root);
    }
}

