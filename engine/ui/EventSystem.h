#pragma once
// Pointer routing for the interface: the graphic hit tester, pointer event records,
// the handler interfaces components implement, and the EventSystem that turns the
// frame's touches into presses, clicks, drags and hover changes.
//
// Rules of a click: the top-most hit under a press picks the receiver, the first object
// from the hit upwards with a press or click handler. A release over the same receiver
// (its hit climbs to the same object) clicks it, on release. A cancelled touch, or a
// release over anything else, does not.
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

class Canvas;
class Graphic;

struct RaycastResult {
    GameObject* gameObject = nullptr;  // the object of the graphic hit
    Graphic* graphic = nullptr;
    Canvas* canvas = nullptr;          // the canvas that sorts it (root or overriding)
    int sortingOrder = 0;
    int depth = 0;                     // drawing index within its canvas; higher is on top
    Vector2 screenPosition{0, 0};
    bool isValid() const { return gameObject != nullptr; }
};

struct PointerEventData {
    int pointerId = 0;                 // touch finger id; ClickAt uses kScriptPointer
    Vector2 position{0, 0};            // screen pixels, origin bottom-left
    Vector2 delta{0, 0};
    Vector2 pressPosition{0, 0};
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    Ref<GameObject> pointerEnter;      // hovered object (the hit)
    Ref<GameObject> pointerPress;      // receiver of the press and of the click
    Ref<GameObject> rawPointerPress;   // the hit under the press
    Ref<GameObject> pointerDrag;
    std::vector<Ref<GameObject>> hovered;  // pointerEnter and its ancestors that got Enter
    bool eligibleForClick = false;
    bool dragging = false;
    bool pressed = false;
    int clickCount = 0;
    double clickTime = 0;

    static constexpr int kScriptPointer = -100;
};

// What a scripted click did. The receiver may be gone already when the click
// destroyed it (a scene loaded at once); its name stays readable.
struct UiClick {
    bool clicked = false;
    std::string name;          // the receiver's name
    Ref<GameObject> receiver;  // null when nothing was clicked or it is gone
    explicit operator bool() const { return clicked; }
};

// Handler interfaces: implement them on a Component. Only enabled components of active
// objects receive events.
class IPointerEnterHandler { public: virtual ~IPointerEnterHandler() = default; virtual void OnPointerEnter(PointerEventData&) = 0; };
class IPointerExitHandler { public: virtual ~IPointerExitHandler() = default; virtual void OnPointerExit(PointerEventData&) = 0; };
class IPointerDownHandler { public: virtual ~IPointerDownHandler() = default; virtual void OnPointerDown(PointerEventData&) = 0; };
class IPointerUpHandler { public: virtual ~IPointerUpHandler() = default; virtual void OnPointerUp(PointerEventData&) = 0; };
class IPointerClickHandler { public: virtual ~IPointerClickHandler() = default; virtual void OnPointerClick(PointerEventData&) = 0; };
class IBeginDragHandler { public: virtual ~IBeginDragHandler() = default; virtual void OnBeginDrag(PointerEventData&) = 0; };
class IDragHandler { public: virtual ~IDragHandler() = default; virtual void OnDrag(PointerEventData&) = 0; };
class IEndDragHandler { public: virtual ~IEndDragHandler() = default; virtual void OnEndDrag(PointerEventData&) = 0; };

// Hit tester of one canvas (put it on the canvas object). A hit needs an enabled
// graphic with raycastTarget on an active object, inside its rectangle (rotation and
// scale included), with no enabled CanvasGroup above it that has blocksRaycasts off.
// Colour and group alpha do not matter: a transparent panel still catches presses.
class GraphicRaycaster : public Component {
public:
    void OnEnable() override;
    void OnDisable() override;
    Canvas* canvas() const;
    // Appends the hits under eventData.position, top-most first.
    void Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& resultAppendList) const;
    // Enabled raycasters of the scene.
    static const std::vector<GraphicRaycaster*>& All();
};

class EventSystem : public Component {
public:
    int pixelDragThreshold = 10;  // pixels a press moves before it becomes a drag

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;  // routes this frame's touches

    // The enabled EventSystem most recently enabled, or null.
    static EventSystem* current();

    // Hits of every enabled raycaster, top-most first (canvas sort order, then depth).
    void RaycastAll(const PointerEventData& eventData, std::vector<RaycastResult>& raycastResults) const;
    std::vector<RaycastResult> RaycastAll(Vector2 screenPoint) const;
    // True when the pointer is over an interface element: pointerId -1 is the primary
    // pointer at its present position, other ids are touches present this frame.
    bool IsPointerOverGameObject(int pointerId = -1) const;

    // Presses and releases at a screen point at once, through the real hit test (for
    // scripts and tests).
    UiClick ClickAt(Vector2 screenPoint);
    // Screen pixel centre of an object's rectangle; empty when it has none.
    static std::optional<Vector2> ScreenCenterOf(const GameObject* go);
    // ClickAt on the centre of the active object with this name. Not clicked when there
    // is no such object; something on top of it may take the click instead (see name).
    UiClick ClickObject(const std::string& name);

    // Pointer record of a touch being tracked, or null.
    const PointerEventData* pointerData(int pointerId) const;

    // The first object from go upwards with an enabled handler of type H, or null.
    template <class H> static GameObject* GetEventHandler(GameObject* go);

private:
    // Static: a handler may destroy this system while they run.
    static void Press(PointerEventData& data);
    static UiClick Release(PointerEventData& data, bool canceled);
    static void Move(PointerEventData& data, int dragThreshold);
    static void UpdateHover(PointerEventData& data, GameObject* newEnter);

    std::map<int, PointerEventData> pointers_;
};

// Engine helpers behind GetEventHandler and event dispatch.
namespace UiEvents {
// Components of go able to take events (enabled, object active).
std::vector<Component*> Receivers(GameObject* go);
}  // namespace UiEvents

template <class H> GameObject* EventSystem::GetEventHandler(GameObject* go) {
    for (Transform* t = go ? go->transform() : nullptr; t; t = t->parent())
        for (Component* c : UiEvents::Receivers(t->gameObject()))
            if (ComponentCast<H>(c)) return t->gameObject();
    return nullptr;
}
