#pragma once
// Automatic layout: rows and columns of children, size fitting, and the rebuild.
//
// A rebuild runs in four passes over a subtree: sizes wanted (children first) and
// placement (parents first) for the width, then the same for the height, so heights
// may depend on widths. Layouts under the enabled canvases are rebuilt every frame
// before drawing (UiSystem) and at once by ForceRebuildLayoutImmediate.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/RectTransform.h"

struct RectOffset {
    float left = 0, right = 0, top = 0, bottom = 0;
    float horizontal() const { return left + right; }
    float vertical() const { return top + bottom; }
};

// Where children sit in spare space.
enum class TextAnchor {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight,
};

// Overrides the sizes a layout reads for this object; negative values do not override.
class LayoutElement : public Component {
public:
    bool ignoreLayout = false;
    float minWidth = -1, minHeight = -1;
    float preferredWidth = -1, preferredHeight = -1;
    float flexibleWidth = -1, flexibleHeight = -1;
};

// Sizes a layout reads (canvas units), from LayoutElement, layout groups and graphics.
namespace LayoutUtility {
float GetMinSize(RectTransform* rect, int axis);
float GetPreferredSize(RectTransform* rect, int axis);  // at least the min size
float GetFlexibleSize(RectTransform* rect, int axis);
}  // namespace LayoutUtility

class LayoutGroup : public Component {
public:
    RectOffset padding;
    TextAnchor childAlignment = TextAnchor::UpperLeft;
    float spacing = 0;
    bool childControlWidth = true;
    bool childControlHeight = true;
    bool childForceExpandWidth = true;
    bool childForceExpandHeight = true;
    bool childScaleWidth = false;   // use the children's scale when sizing
    bool childScaleHeight = false;
    bool reverseArrangement = false;

    // Computed by the rebuild's size pass.
    float totalMin(int axis) const { return totalMin_[axis]; }
    float totalPreferred(int axis) const { return totalPreferred_[axis]; }
    float totalFlexible(int axis) const { return totalFlexible_[axis]; }

    // Rebuild passes.
    void CalculateInput(int axis);
    void SetLayout(int axis);

protected:
    virtual bool vertical() const = 0;

private:
    std::vector<RectTransform*> Children() const;
    void ChildSizes(RectTransform* child, int axis, bool controlSize, bool forceExpand, float& min,
                    float& preferred, float& flexible) const;
    float StartOffset(int axis, float requiredSpaceWithoutPadding) const;
    float AlignmentOnAxis(int axis) const;
    void Place(RectTransform* child, int axis, float pos, float size, float scale, bool setSize) const;

    float totalMin_[2] = {0, 0}, totalPreferred_[2] = {0, 0}, totalFlexible_[2] = {0, 0};
};

// Children side by side, left to right.
class HorizontalLayoutGroup : public LayoutGroup {
protected:
    bool vertical() const override { return false; }
};

// Children one under another, top to bottom.
class VerticalLayoutGroup : public LayoutGroup {
protected:
    bool vertical() const override { return true; }
};

// Resizes its own rectangle to the min or preferred size of its content.
class ContentSizeFitter : public Component {
public:
    enum class FitMode { Unconstrained, MinSize, PreferredSize };
    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::Unconstrained;
    void SetLayout(int axis);
};

namespace LayoutRebuilder {
// Lays out the subtree of rect now (all four passes), e.g. right after changing a text
// that a layout group around it must fit.
void ForceRebuildLayoutImmediate(RectTransform* rect);
// Rebuilds the layouts under rect whose inputs changed since their last rebuild (the
// per-frame pass; see Layout.cpp).
void RebuildLayoutsUnder(RectTransform* rect);
// Layouts rebuilt by the per-frame pass so far (tests, benchmarks).
int RebuildCount();
}  // namespace LayoutRebuilder
