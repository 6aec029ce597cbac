#pragma once
// Rectangles of interface objects.
//
// A RectTransform sits beside the object's Transform and drives its local position:
// the Transform stays the one source of truth for where the object is (tweens, pools
// and plain code may move it), and the RectTransform turns anchors, pivot, size and
// anchored position into that local position. A local position written by someone
// else is read back as a new anchored position the next time the rectangle is used.
// Rotation and scale stay on the Transform and are honoured by hit tests and drawing.
//
// Units: under a screen-space canvas, local values are canvas units (the 1080x1920
// reference space) and world values are screen pixels with the origin at the
// bottom-left, y up - the same space as Input and Camera screen points.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

// Axis-aligned rectangle, origin bottom-left, y up.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
    Vector2 min() const { return {x, y}; }
    Vector2 max() const { return {x + width, y + height}; }
    Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    Vector2 size() const { return {width, height}; }
    // Half-open on the far edges, so neighbouring rectangles never both contain a point.
    bool Contains(Vector2 p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
    bool operator==(const Rect&) const = default;
};

class Canvas;

class RectTransform : public Component {
public:
    enum class Axis { Horizontal = 0, Vertical = 1 };
    enum class Edge { Left, Right, Top, Bottom };

    // Anchors as fractions of the parent rectangle; (0.5, 0.5) by default.
    Vector2 anchorMin() const { return anchorMin_; }
    Vector2 anchorMax() const { return anchorMax_; }
    void SetAnchorMin(Vector2 v);
    void SetAnchorMax(Vector2 v);
    void SetAnchors(Vector2 min, Vector2 max);
    // Pivot as a fraction of this rectangle; anchoredPosition places it. (0.5, 0.5) default.
    Vector2 pivot() const { return pivot_; }
    void SetPivot(Vector2 v);
    // Position of the pivot relative to the anchor reference point, canvas units.
    Vector2 anchoredPosition() const;
    void SetAnchoredPosition(Vector2 v);
    // Size beyond the anchors' span (the full size when both anchors coincide). 100x100 default.
    Vector2 sizeDelta() const { return sizeDelta_; }
    void SetSizeDelta(Vector2 v);
    // Lower-left / upper-right corner relative to the lower-left / upper-right anchor.
    Vector2 offsetMin() const;
    Vector2 offsetMax() const;
    void SetOffsetMin(Vector2 v);
    void SetOffsetMax(Vector2 v);
    // Makes the rectangle `size` long on an axis whatever the anchors span.
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    // Anchors to one parent edge and places the rectangle `inset` from it (layout groups).
    void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);
    // Anchors min (0, 0) max (1, 1), no offsets: fills the parent.
    void Stretch();

    // Rectangle in local units, relative to the pivot.
    Rect rect() const;
    // Corners in local units: bottom-left, top-left, top-right, bottom-right.
    void GetLocalCorners(Vector3 out[4]) const;
    // Corners in world units (screen pixels under an overlay canvas), same order.
    void GetWorldCorners(Vector3 out[4]) const;
    // Bounds of the world corners, screen pixels.
    Rect screenRect() const;
    // Rectangle in root-canvas units, origin at the canvas's bottom-left (axis-aligned bounds).
    Rect canvasRect() const;
    // Screen point -> local point on this rectangle's plane; false when the rectangle is
    // edge-on or collapsed (scale 0).
    bool ScreenPointToLocal(Vector2 screenPoint, Vector2& local) const;
    // True when the screen point falls inside the rectangle, rotation and scale included.
    bool ContainsScreenPoint(Vector2 screenPoint) const;

    // Brings this and every ancestor's local position up to date (done by every query).
    void Sync() const;
    RectTransform* parentRect() const;

    // Engine: syncs this one rectangle against its already synced parent (null: the
    // top of an interface tree). The draw and hit walks go top-down with it.
    void SyncFromParent(const RectTransform* parent) const;

private:
    void DriveAsRootCanvas(const Canvas* canvas) const;
    Vector2 AnchorReference() const;
    Rect ComputeRect() const;
    void Pull() const;  // reads back a local position changed from outside
    void Push() const;  // writes the local position and the rectangle

    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 pivot_{0.5f, 0.5f};
    Vector2 sizeDelta_{100.0f, 100.0f};
    mutable Vector2 anchoredPosition_{0, 0};
    mutable Vector3 written_{0, 0, 0};  // local position this component last wrote
    mutable bool wrote_ = false;
    mutable Rect parentRect_;  // parent rectangle at the last sync
    mutable Rect rect_;        // own rectangle at the last sync
};

// The RectTransform of an object, or null.
RectTransform* RectOf(GameObject* go);
RectTransform* RectOf(const Component* c);
// Makes an interface object under `parent` (layer UI) with a RectTransform.
RectTransform* CreateUiObject(const std::string& name, Transform* parent);
RectTransform* CreateUiObject(const std::string& name, RectTransform* parent);
