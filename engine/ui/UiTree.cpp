/*
 * Flattens a canvas's tree into a bottom-first list of graphics with their combined group state.
 * CollectCanvasGraphics syncs the root rectangle and gathers the state of groups above it, then
 * Walk recurses depth first, so a parent comes before its children and later siblings land on top.
 */
#include "engine/ui/UiTree.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"

namespace {
struct GroupState {
    float alpha = 1;
    bool raycastable = true;
    bool interactable = true;
};

// The group state is passed by value, so what one child's groups change never reaches its
// siblings.
void Walk(GameObject* go, const RectTransform* rt, GroupState s, std::vector<UiTreeEntry>& out) {
    bool reset = false;
    for (auto& c : go->components())
        if (auto* g = ComponentCast<CanvasGroup>(c.get()); g && g->enabled() && g->ignoreParentGroups) reset = true;
    // Done before any group here is applied, so the outcome does not depend on component order.
    if (reset) s = GroupState{};
    for (auto& c : go->components()) {
        auto* g = ComponentCast<CanvasGroup>(c.get());
        if (!g || !g->enabled() || g->IsDestroying()) continue;
        // Alphas multiply: 0.5 inside 0.5 gives 0.25.
        s.alpha *= g->alpha();
        s.raycastable = s.raycastable && g->blocksRaycasts;
        s.interactable = s.interactable && g->interactable;
    }
    for (auto& c : go->components()) {
        auto* g = ComponentCast<Graphic>(c.get());
        if (g && g->enabled() && !g->IsDestroying()) out.push_back({g, s.alpha, s.raycastable, s.interactable});
    }
    for (Transform* t : go->transform()->children()) {
        GameObject* child = t->gameObject();
        if (!child->activeSelf() || child->IsDestroying()) continue;
        if (const Canvas* nested = child->GetComponent<Canvas>(); nested && nested->enabled() && nested->overrideSorting)
            continue;  // drawn as a root of its own
        const RectTransform* crt = child->GetComponent<RectTransform>();
        // Must precede the recursion, since grandchildren are synced from this rectangle.
        if (crt) crt->SyncFromParent(rt);
        Walk(child, crt, s, out);
    }
}
}  // namespace

void CollectCanvasGraphics(Canvas* drawRoot, std::vector<UiTreeEntry>& out) {
    if (!drawRoot || !drawRoot->isActiveAndEnabled()) return;
    GameObject* go = drawRoot->gameObject();
    const RectTransform* rt = drawRoot->rectTransform();
    rt->Sync();
    GroupState s;
    if (Transform* p = go->transform()->parent()) {
        // A nested canvas sorted on its own still fades with the groups above it.
        s.alpha = CanvasGroup::GroupAlpha(p->gameObject());
        s.raycastable = CanvasGroup::GroupsAllowRaycast(p->gameObject());
        s.interactable = CanvasGroup::GroupsAllowInteraction(p->gameObject());
    }
    Walk(go, rt, s, out);
}
