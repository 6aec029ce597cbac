/*
 * Keeps the list of enabled canvases, works out their scale and drawing order, and answers what
 * the canvas groups above an object allow. Most answers come from walking up the parent chain on
 * each call, so nothing has to be invalidated when objects move in the hierarchy.
 * ForceUpdateCanvases goes the other way, from each root down through its children.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Diagnostics.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Layout.h"

namespace {
std::vector<Canvas*> gCanvases;  // enabled canvases, in enable order

// A child without a RectTransform passes null on, so its own children are synced with no parent
// rectangle.
void SyncTree(const RectTransform* parent, GameObject* go) {
    // Top-down so each rectangle reads its parent's fresh one; inactive subtrees are
    // synced when they are next queried or shown.
    for (Transform* c : go->transform()->children()) {
        GameObject* child = c->gameObject();
        if (!child->activeSelf() || child->IsDestroying()) continue;
        const RectTransform* rt = child->GetComponent<RectTransform>();
        if (rt) rt->SyncFromParent(parent);
        SyncTree(rt, child);
    }
}
}  // namespace

void Canvas::OnEnable() {
    // The search keeps a canvas from being listed, and so drawn, twice.
    if (std::find(gCanvases.begin(), gCanvases.end(), this) == gCanvases.end()) gCanvases.push_back(this);
}

void Canvas::OnDisable() { gCanvases.erase(std::remove(gCanvases.begin(), gCanvases.end(), this), gCanvases.end()); }

RectTransform* Canvas::rectTransform() const {
    RectTransform* rt = GetComponent<RectTransform>();
    if (!rt) rt = gameObject()->AddComponent<RectTransform>();
    return rt;
}

bool Canvas::isRootCanvas() const {
    // Disabled canvases higher up do not count, so switching off an outer canvas turns the nested
    // one into a root.
    for (Transform* p = transform()->parent(); p; p = p->parent())
        for (Canvas* c : p->gameObject()->GetComponents<Canvas>())
            if (c->enabled()) return false;
    return true;
}

Canvas* Canvas::rootCanvas() const {
    const Canvas* root = this;
    // The walk does not stop at the first match: the last enabled canvas found is the highest one.
    for (Transform* p = transform()->parent(); p; p = p->parent())
        for (Canvas* c : p->gameObject()->GetComponents<Canvas>())
            if (c->enabled()) root = c;
    return const_cast<Canvas*>(root);
}

float Canvas::scaleFactor() const {
    const Canvas* root = rootCanvas();
    // The recursion is one level deep, because the top-most canvas is its own root.
    if (root != this) return root->scaleFactor();
    if (const CanvasScaler* s = GetComponent<CanvasScaler>(); s && s->enabled())
        return s->ComputeScale(Screen::width(), Screen::height());
    return ownScale_;
}

void Canvas::SetScaleFactor(float f) {
    if (std::isfinite(f) && f > 0) ownScale_ = f;
}

// Builds a new list on each call, so a changed sortingOrder takes effect at the next call and
// callers can loop over it while canvases come and go.
std::vector<Canvas*> Canvas::SortedDrawRoots() {
    std::vector<Canvas*> out;
    for (Canvas* c : gCanvases)
        if (c->isActiveAndEnabled() && c->sortsOnItsOwn()) out.push_back(c);
    std::stable_sort(out.begin(), out.end(), [](const Canvas* a, const Canvas* b) {
        if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
        return a->InstanceId() < b->InstanceId();
    });
    return out;
}

void Canvas::ForceUpdateCanvases() {
    for (Canvas* c : SortedDrawRoots()) {
        if (!c->isRootCanvas()) continue;  // nested ones are inside a root's tree
        RectTransform* rt = c->rectTransform();
        // Order matters: the root rectangle first, then the layouts that depend on it, and last
        // the walk down, which picks up what the layouts changed.
        rt->Sync();
        LayoutRebuilder::RebuildLayoutsUnder(rt);
        SyncTree(rt, c->gameObject());
    }
}

// ---------------------------------------------------------------- scaler

float CanvasScaler::ComputeScale(int width, int height) const {
    auto refuse = [this](const char* why) {
        // Warns once in the component's lifetime; warned_ is mutable because this method is const.
        if (!warned_) CoreWarn(std::string("CanvasScaler on '") + gameObject()->name + "': " + why + "; using scale 1");
        warned_ = true;
        return 1.0f;
    };
    if (uiScaleMode == ScaleMode::ConstantPixelSize) {
        if (!std::isfinite(scaleFactor) || scaleFactor <= 0) return refuse("scaleFactor must be positive");
        return scaleFactor;
    }
    if (!std::isfinite(referenceResolution.x) || !std::isfinite(referenceResolution.y) ||
        referenceResolution.x <= 0 || referenceResolution.y <= 0)
        return refuse("referenceResolution must be positive");
    // An empty screen is not a settings error, so it gives 1 without a warning and keeps zero out
    // of the logarithms below.
    if (width <= 0 || height <= 0) return 1.0f;
    const float match = std::isfinite(matchWidthOrHeight) ? std::clamp(matchWidthOrHeight, 0.0f, 1.0f) : 0.5f;
    const float logW = std::log2(static_cast<float>(width) / referenceResolution.x);
    const float logH = std::log2(static_cast<float>(height) / referenceResolution.y);
    // With reference 1080x1920, match 0.5 and a 2160x1920 screen, logW is 1 and logH is 0, so the
    // scale is 2^0.5, about 1.41.
    return std::exp2(logW + (logH - logW) * match);
}

// ---------------------------------------------------------------- groups

void CanvasGroup::SetAlpha(float a) {
    if (std::isnan(a)) return;
    alpha_ = std::clamp(a, 0.0f, 1.0f);
}

// Two nested groups at 0.5 give 0.25. With ignoreParentGroups on the inner one the result is 0.5:
// its own alpha still counts, and so do other groups on the same object. A null go gives 1.
float CanvasGroup::GroupAlpha(const GameObject* go) {
    float a = 1.0f;
    for (const Transform* t = go ? go->transform() : nullptr; t; t = t->parent()) {
        bool stop = false;
        for (const CanvasGroup* g : t->gameObject()->GetComponents<CanvasGroup>()) {
            if (!g->enabled()) continue;
            a *= g->alpha_;
            stop = stop || g->ignoreParentGroups;
        }
        if (stop) break;
    }
    return a;
}

bool CanvasGroup::GroupsAllowRaycast(const GameObject* go) {
    for (const Transform* t = go ? go->transform() : nullptr; t; t = t->parent()) {
        bool stop = false;
        for (const CanvasGroup* g : t->gameObject()->GetComponents<CanvasGroup>()) {
            if (!g->enabled()) continue;
            // Tested before the stop flag, so a group that ignores its parents still applies its
            // own switch.
            if (!g->blocksRaycasts) return false;
            stop = stop || g->ignoreParentGroups;
        }
        if (stop) break;
    }
    return true;
}

bool CanvasGroup::GroupsAllowInteraction(const GameObject* go) {
    for (const Transform* t = go ? go->transform() : nullptr; t; t = t->parent()) {
        bool stop = false;
        for (const CanvasGroup* g : t->gameObject()->GetComponents<CanvasGroup>()) {
            if (!g->enabled()) continue;
            if (!g->interactable) return false;
            stop = stop || g->ignoreParentGroups;
        }
        if (stop) break;
    }
    return true;
}

Canvas* CreateCanvas(const std::string& name, int sortingOrder) {
    GameObject* go = GameObject::Create(name);
    go->layer = Layers::UI;
    go->AddComponent<RectTransform>();
    Canvas* c = go->AddComponent<Canvas>();
    // Can be set after the component is added, because the order is read anew whenever the
    // canvases are sorted.
    c->sortingOrder = sortingOrder;
    go->AddComponent<CanvasScaler>();
    go->AddComponent<GraphicRaycaster>();
    return c;
}
