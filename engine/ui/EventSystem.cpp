/*
 * Finds the graphics under a point and routes touches to handlers as enter, exit, down, up, click
 * and drag events. Raycasters and event systems register themselves in two lists while enabled,
 * and the event system enabled last does the routing. Each frame Update raycasts every touch and
 * passes it through Press, Move or Release, keeping the state between frames in pointers_ by
 * finger id. Scripted clicks take the same Press and Release path with a temporary pointer.
 * Handlers may destroy objects at any moment, so targets are mostly held as Ref handles and
 * checked again before use.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>
#include <set>

#include "engine/core/Diagnostics.h"
#include "engine/core/Input.h"
#include "engine/core/TextGuard.h"
#include "engine/core/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiTree.h"

namespace {
// Declared early because HitsAt sorts with it.
bool OnTop(const RaycastResult& a, const RaycastResult& b);
std::vector<GraphicRaycaster*> gRaycasters;
// The last entry is the current one.
std::vector<EventSystem*> gEventSystems;

// Calls the method on each component of go that implements H. Disabled components and inactive
// objects are left out by Receivers, and a null go does nothing.
template <class H, class M> void Execute(GameObject* go, PointerEventData& d, M method) {
    if (!go) return;
    // A handler may destroy anything, this object included (a scene loaded at once).
    std::vector<Ref<Component>> receivers;
    for (Component* c : UiEvents::Receivers(go))
        if (ComponentCast<H>(c)) receivers.emplace_back(c);
    for (const Ref<Component>& r : receivers)
        if (Component* c = r.get(); c && c->isActiveAndEnabled()) (ComponentCast<H>(c)->*method)(d);
}

std::vector<RaycastResult> HitsAt(Vector2 p) {
    PointerEventData probe;
    probe.position = p;
    std::vector<RaycastResult> out;
    // A copy, since All returns a reference to the live list.
    const std::vector<GraphicRaycaster*> raycasters = GraphicRaycaster::All();
    for (GraphicRaycaster* r : raycasters) r->Raycast(probe, out);
    // Each raycaster sorted just its own hits; this merges the hits of separate root canvases into
    // one order, topmost first.
    std::stable_sort(out.begin(), out.end(), OnTop);
    return out;
}

void RaycastInto(PointerEventData& d) {
    const std::vector<RaycastResult> hits = HitsAt(d.position);
    // Overwritten on a miss too, so a result from the previous frame never lingers.
    d.pointerCurrentRaycast = hits.empty() ? RaycastResult{} : hits.front();
}

// Runs the handler on the first object from go upwards that has one; returns that object.
template <class H, class M> GameObject* ExecuteHierarchy(GameObject* go, PointerEventData& d, M method) {
    GameObject* target = EventSystem::GetEventHandler<H>(go);
    Execute<H>(target, d, method);
    return target;
}

// True when a lies in front of b, so the order is the reverse of drawing: sortingOrder 5 comes
// before 0, and on one canvas depth 7 before 3. The tie on InstanceId matches
// Canvas::SortedDrawRoots, which keeps hits and drawing in agreement.
bool OnTop(const RaycastResult& a, const RaycastResult& b) {
    if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
    if (a.canvas != b.canvas) return a.canvas->InstanceId() > b.canvas->InstanceId();
    return a.depth > b.depth;
}

// Climbs from a and returns the first object whose subtree holds b, which is their nearest shared
// ancestor. Null if either is null or they share none.
GameObject* CommonRoot(GameObject* a, GameObject* b) {
    for (Transform* t = a ? a->transform() : nullptr; t; t = t->parent())
        if (b && b->transform()->IsChildOf(t)) return t->gameObject();
    return nullptr;
}
}  // namespace

// Returns plain pointers, so a caller that runs handlers has to turn them into handles first, as
// Execute does.
std::vector<Component*> UiEvents::Receivers(GameObject* go) {
    std::vector<Component*> out;
    if (!go || go->IsDestroying() || !go->activeInHierarchy()) return out;
    for (auto& c : go->components())
        if (c->enabled() && !c->IsDestroying()) out.push_back(c.get());
    return out;
}

// ---------------------------------------------------------------- raycaster

void GraphicRaycaster::OnEnable() {
    // A raycaster listed twice would report each of its hits twice.
    if (std::find(gRaycasters.begin(), gRaycasters.end(), this) == gRaycasters.end()) gRaycasters.push_back(this);
}

void GraphicRaycaster::OnDisable() {
    gRaycasters.erase(std::remove(gRaycasters.begin(), gRaycasters.end(), this), gRaycasters.end());
}

const std::vector<GraphicRaycaster*>& GraphicRaycaster::All() { return gRaycasters; }

Canvas* GraphicRaycaster::canvas() const { return GetComponent<Canvas>(); }

void GraphicRaycaster::Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& results) const {
    Canvas* own = canvas();
    if (!own || !own->isActiveAndEnabled() || !isActiveAndEnabled()) return;
    // One raycaster covers its root canvas's whole tree, nested canvases included.
    Canvas* root = own->rootCanvas();
    // A raycaster on a nested canvas stays silent, otherwise the root's raycaster and this one
    // would both report the same graphics.
    if (root != own) return;
    const Vector2 p = eventData.position;
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    std::vector<RaycastResult> hits;
    std::vector<UiTreeEntry> entries;
    // Covers the root and the nested canvases that sort on their own; each contributes its
    // graphics under its own sortingOrder.
    for (Canvas* drawRoot : Canvas::SortedDrawRoots()) {
        if (drawRoot->rootCanvas() != root) continue;
        entries.clear();
        CollectCanvasGraphics(drawRoot, entries);
        for (size_t i = 0; i < entries.size(); ++i) {
            const UiTreeEntry& e = entries[i];
            // The plain flags come first, so the geometric test runs only for graphics that can be
            // hit.
            if (!e.graphic->raycastTarget || !e.raycastable) continue;
            if (!e.graphic->Raycast(p)) continue;
            RaycastResult r;
            r.gameObject = e.graphic->gameObject();
            r.graphic = e.graphic;
            r.canvas = drawRoot;
            r.sortingOrder = drawRoot->sortingOrder;
            // The index restarts at 0 for each draw root, so depths are comparable only within one
            // canvas. OnTop therefore looks at depth last.
            r.depth = static_cast<int>(i);
            r.screenPosition = p;
            hits.push_back(r);
        }
    }
    std::stable_sort(hits.begin(), hits.end(), OnTop);
    // Appends, so that HitsAt can gather several raycasters in one list.
    results.insert(results.end(), hits.begin(), hits.end());
}

// ---------------------------------------------------------------- event system

void EventSystem::OnEnable() {
    // Removing first moves a system that is already listed to the end, which makes it current
    // without a duplicate.
    gEventSystems.erase(std::remove(gEventSystems.begin(), gEventSystems.end(), this), gEventSystems.end());
    gEventSystems.push_back(this);
}

void EventSystem::OnDisable() {
    gEventSystems.erase(std::remove(gEventSystems.begin(), gEventSystems.end(), this), gEventSystems.end());
    // Presses in flight end without a click.
    std::map<int, PointerEventData> inFlight;
    // The map is emptied before any handler runs, so handlers cannot change the container being
    // looped over, and a repeated disable finds nothing left to release.
    inFlight.swap(pointers_);
    for (auto& [id, d] : inFlight)
        if (d.pressed) Release(d, true);
}

// When the current system is disabled, the one enabled before it takes over.
EventSystem* EventSystem::current() { return gEventSystems.empty() ? nullptr : gEventSystems.back(); }

void EventSystem::RaycastAll(const PointerEventData& eventData, std::vector<RaycastResult>& raycastResults) const {
    // Replaces what the caller's vector held, unlike GraphicRaycaster::Raycast, which adds to it.
    raycastResults = HitsAt(eventData.position);
}

std::vector<RaycastResult> EventSystem::RaycastAll(Vector2 screenPoint) const { return HitsAt(screenPoint); }

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    // The id -1 stands for the mouse; other ids are looked up among the current touches, and an
    // unknown one gives false.
    if (pointerId == -1) return !RaycastAll(Input::mousePosition()).empty();
    for (const Touch& t : Input::touches())
        if (t.fingerId == pointerId) return !RaycastAll(t.position).empty();
    return false;
}

// Points into pointers_, so it must not be kept once the touch ends. While Update runs handlers,
// it still shows the state stored in the previous frame, because Update works on a copy.
const PointerEventData* EventSystem::pointerData(int pointerId) const {
    auto it = pointers_.find(pointerId);
    return it == pointers_.end() ? nullptr : &it->second;
}

// Sends exits and enters only below the ancestor that the old and new objects share. Moving from
// child A to child B of one panel exits A and enters B, while the panel hears nothing.
void EventSystem::UpdateHover(PointerEventData& d, GameObject* newEnter) {
    // Chains are taken as handles first: exit and enter handlers may destroy objects.
    auto chain = [](GameObject* from, GameObject* stop) {
        std::vector<Ref<GameObject>> out;
        for (Transform* t = from ? from->transform() : nullptr; t && t->gameObject() != stop; t = t->parent())
            out.emplace_back(t->gameObject());
        return out;
    };
    GameObject* old = d.pointerEnter.get();
    // Also reached when the hovered object was destroyed and its handle reads null. The parents
    // that were entered with it are still listed in d.hovered, so they get their exit from there.
    if (!newEnter || !old) {
        std::vector<Ref<GameObject>> leaving;
        // Swapped out first, so the list is already empty when the exit handlers run.
        leaving.swap(d.hovered);
        d.pointerEnter.reset();
        for (auto it = leaving.rbegin(); it != leaving.rend(); ++it)
            Execute<IPointerExitHandler>(it->get(), d, &IPointerExitHandler::OnPointerExit);
        if (!newEnter) return;
        old = nullptr;
    }
    if (old == newEnter) return;
    GameObject* common = CommonRoot(old, newEnter);
    // Held as a handle because an exit handler may destroy the object about to be entered.
    Ref<GameObject> target(newEnter);
    const std::vector<Ref<GameObject>> leaving = chain(old, common);
    const std::vector<Ref<GameObject>> entering = chain(newEnter, common);
    for (const Ref<GameObject>& g : leaving) {
        Execute<IPointerExitHandler>(g.get(), d, &IPointerExitHandler::OnPointerExit);
        // Drops handles of destroyed objects along with the one just left.
        d.hovered.erase(std::remove_if(d.hovered.begin(), d.hovered.end(),
                                       [&g](const Ref<GameObject>& h) { return !h || h == g; }),
                        d.hovered.end());
    }
    d.pointerEnter = target;
    for (const Ref<GameObject>& g : entering) {
        Execute<IPointerEnterHandler>(g.get(), d, &IPointerEnterHandler::OnPointerEnter);
        d.hovered.push_back(g);
    }
}

// The press data is filled in before any handler runs. Hover is updated before the down event, so
// a control gets its enter first. The press target is stored after the down handlers return.
void EventSystem::Press(PointerEventData& d) {
    d.pressed = true;
    d.eligibleForClick = true;
    d.delta = Vector2(0);
    d.dragging = false;
    d.pressPosition = d.position;
    d.pointerPressRaycast = d.pointerCurrentRaycast;
    Ref<GameObject> over(d.pointerCurrentRaycast.gameObject);
    UpdateHover(d, over.get());
    Ref<GameObject> pressed(ExecuteHierarchy<IPointerDownHandler>(over.get(), d, &IPointerDownHandler::OnPointerDown));
    // An object that handles clicks but not presses becomes the press target itself; without this,
    // Release would have nothing to compare and could not click it.
    if (!pressed) pressed = GetEventHandler<IPointerClickHandler>(over.get());
    d.pointerPress = pressed;
    d.rawPointerPress = over;
    d.clickTime = Time::unscaledTime();
    // Looked up separately, so the drag target can be a parent of the pressed object.
    d.pointerDrag = GetEventHandler<IDragHandler>(over.get());
}

// Runs up, click and end of drag in that order, then clears the press and leaves all hovered
// objects. The result names the object that was clicked, or stays empty.
UiClick EventSystem::Release(PointerEventData& d, bool canceled) {
    Ref<GameObject> press = d.pointerPress;
    UiClick clicked;
    Execute<IPointerUpHandler>(press.get(), d, &IPointerUpHandler::OnPointerUp);
    RaycastInto(d);  // fresh: the up handlers may have changed or destroyed things
    GameObject* upHandler = GetEventHandler<IPointerClickHandler>(d.pointerCurrentRaycast.gameObject);
    // A click needs the release over the same object that took the press: pressing A and releasing
    // over B clicks neither. Dragging alone does not prevent it, as long as the pressed object is
    // also the drag target.
    if (!canceled && press && press.get() == upHandler && d.eligibleForClick) {
        ++d.clickCount;
        clicked.clicked = true;
        // Name and handle are taken before the click handlers, which may destroy the object.
        clicked.name = press->name;
        clicked.receiver = press;
        Execute<IPointerClickHandler>(press.get(), d, &IPointerClickHandler::OnPointerClick);
    }
    if (d.dragging) Execute<IEndDragHandler>(d.pointerDrag.get(), d, &IEndDragHandler::OnEndDrag);
    // Cleared before the final hover update, so exit handlers see a pointer that is no longer
    // pressed.
    d.pressed = false;
    d.eligibleForClick = false;
    d.dragging = false;
    d.pointerPress.reset();
    d.rawPointerPress.reset();
    d.pointerDrag.reset();
    UpdateHover(d, nullptr);  // a lifted finger hovers nothing
    return clicked;
}

// Updates the hover of a held pointer and starts or continues its drag.
void EventSystem::Move(PointerEventData& d, int dragThreshold) {
    if (!d.pressed) return;
    UpdateHover(d, d.pointerCurrentRaycast.gameObject);
    GameObject* drag = d.pointerDrag.get();
    if (!drag) return;
    // Measured from the press position, not per frame, so slow movement adds up. With a threshold
    // of 10, going from (100, 100) to (106, 108) is a distance of exactly 10 and starts the drag.
    if (!d.dragging && glm::length(d.position - d.pressPosition) >= static_cast<float>(dragThreshold)) {
        Execute<IBeginDragHandler>(drag, d, &IBeginDragHandler::OnBeginDrag);
        d.dragging = true;
        // This happens, for example, when a button sits inside a draggable parent: the button gets
        // its up event here, and clearing pointerPress keeps Release from sending it a second one.
        if (d.pointerPress.get() != drag) {
            // A drag taken by something else ends the press without a click.
            Execute<IPointerUpHandler>(d.pointerPress.get(), d, &IPointerUpHandler::OnPointerUp);
            d.eligibleForClick = false;
            d.pointerPress.reset();
            d.rawPointerPress.reset();
        }
    }
    // A finger held still sends no drag events; the frame that starts the drag can already send
    // the first one.
    if (d.dragging && d.delta != Vector2(0)) Execute<IDragHandler>(drag, d, &IDragHandler::OnDrag);
}

void EventSystem::Update() {
    // One router only: a second event system would click everything twice.
    if (current() != this) return;
    // Handlers may load a scene at once and destroy this system: work on copies and
    // stop as soon as it is gone.
    Ref<EventSystem> self(this);
    // Copied, and seen collects the ids for the second pass below.
    const std::vector<Touch> touches = Input::touches();
    std::set<int> seen;
    for (const Touch& t : touches) {
        seen.insert(t.fingerId);
        auto it = pointers_.find(t.fingerId);
        const bool isNew = it == pointers_.end();
        PointerEventData d = isNew ? PointerEventData{} : it->second;
        d.pointerId = t.fingerId;
        // A new touch has no earlier position, so its first delta is zero.
        d.delta = isNew ? Vector2(0) : t.position - d.position;
        d.position = t.position;
        RaycastInto(d);
        const bool ended = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
        // A tap inside one frame shows up already ended: press it, then release it.
        if (t.phase == TouchPhase::Began || (isNew && ended)) Press(d);
        if (!self) return;
        if (!ended) {
            Move(d, pixelDragThreshold);
            if (!self) return;
            // Stored only after the handlers have run and this system is known to exist still.
            pointers_[t.fingerId] = d;
            continue;
        }
        // Removed before the release, so a handler that disables this system cannot make OnDisable
        // release the same press again.
        pointers_.erase(t.fingerId);
        if (d.pressed) Release(d, t.phase == TouchPhase::Canceled);
        if (!self) return;
    }
    // Touches that vanished without an end (focus loss, input reset) end without a click.
    std::vector<PointerEventData> gone;
    // Collects first and releases afterwards, because handlers run by Release could alter
    // pointers_ during the loop.
    for (auto it = pointers_.begin(); it != pointers_.end();) {
        if (seen.count(it->first)) {
            ++it;
            continue;
        }
        gone.push_back(it->second);
        it = pointers_.erase(it);
    }
    for (PointerEventData& d : gone) {
        if (d.pressed) Release(d, true);
        if (!self) return;
    }
}

// Presses and releases at one point. The topmost handler there receives the click. Release
// raycasts again, so if a down handler hides or moves the target, no click follows.
UiClick EventSystem::ClickAt(Vector2 screenPoint) {
    if (!std::isfinite(screenPoint.x) || !std::isfinite(screenPoint.y)) {
        CoreWarn("EventSystem::ClickAt: the point is not finite");
        return {};
    }
    // A local pointer that is never entered in pointers_, so touches in progress are unaffected.
    PointerEventData d;
    d.pointerId = PointerEventData::kScriptPointer;
    d.position = screenPoint;
    RaycastInto(d);
    Press(d);
    return Release(d, false);
}

std::optional<Vector2> EventSystem::ScreenCenterOf(const GameObject* go) {
    const RectTransform* rt = go ? go->GetComponent<RectTransform>() : nullptr;
    if (!rt) return std::nullopt;
    Vector3 c[4];
    rt->GetWorldCorners(c);
    // Midpoint of two corners, with world coordinates used directly as screen points: (100, 200)
    // and (300, 260) give (200, 230).
    return Vector2((c[0] + c[2]) * 0.5f);
}

// Clicks the centre of the named object, not the object as such: anything drawn over that point
// takes the click. The returned UiClick tells which object received it.
UiClick EventSystem::ClickObject(const std::string& name) {
    GameObject* go = GameObject::Find(name);
    const std::optional<Vector2> centre = ScreenCenterOf(go);
    // Covers both a name that was not found and an object without a RectTransform.
    if (!centre) {
        CoreWarn("EventSystem::ClickObject: no active interface object named " + Quoted(name));
        return {};
    }
    return ClickAt(*centre);
}
