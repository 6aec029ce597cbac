#pragma once
// Screen-space overlay canvases, their scaling from the reference resolution, and
// canvas groups (alpha and hit/interaction switches for a subtree).
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/RectTransform.h"

// A screen-space overlay canvas: its rectangle covers the screen, its children are
// drawn over the 3D scene. Canvases draw in ascending sortingOrder (ties: creation
// order); the later one is on top for hit tests too. A canvas nested in another one is
// part of its parent's drawing unless overrideSorting gives it a sort order of its own.
class Canvas : public Component {
public:
    int sortingOrder = 0;
    bool overrideSorting = false;  // nested canvases only

    void OnEnable() override;
    void OnDisable() override;

    RectTransform* rectTransform() const;  // added on first use if the object lacks one
    bool isRootCanvas() const;             // no canvas above it
    Canvas* rootCanvas() const;            // the top-most canvas above it (itself for a root)
    // Canvas units -> pixels: the scaler's factor when one is enabled on this object, else
    // SetScaleFactor's value (1 by default). Nested canvases report their root's.
    float scaleFactor() const;
    void SetScaleFactor(float f);          // ignored unless positive and finite
    // The order it draws in: its own sortingOrder for roots and overriding nested canvases.
    bool sortsOnItsOwn() const { return isRootCanvas() || overrideSorting; }

    // Enabled canvases, roots and overriding nested ones, in drawing order (bottom first).
    static std::vector<Canvas*> SortedDrawRoots();
    // Rebuilds layouts and brings every rectangle under the enabled canvases up to date.
    static void ForceUpdateCanvases();

private:
    float ownScale_ = 1.0f;
};

// Scales a canvas with the screen. In ScaleWithScreenSize mode the factor blends the
// width and height ratios to the reference resolution in log space:
//   scale = exp(lerp(log(w / refW), log(h / refH), matchWidthOrHeight))
// so 0 follows the width, 1 the height and 0.5 sits between them.
class CanvasScaler : public Component {
public:
    enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
    ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
    Vector2 referenceResolution{1080.0f, 1920.0f};
    float matchWidthOrHeight = 0.5f;  // clamped to [0, 1]
    float scaleFactor = 1.0f;         // ConstantPixelSize mode

    // Factor for a screen of width x height pixels; 1 (and one warning) for a broken
    // reference resolution or factor.
    float ComputeScale(int width, int height) const;

private:
    mutable bool warned_ = false;
};

// Fades and switches a subtree. Alpha multiplies the alpha of every graphic below;
// blocksRaycasts = false lets hits pass through its whole subtree (alpha does not);
// interactable = false switches the controls below off. ignoreParentGroups stops the
// walk to groups further up.
class CanvasGroup : public Component {
public:
    float alpha() const { return alpha_; }
    void SetAlpha(float a);  // clamped to [0, 1]; NaN is refused
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    // Product of the alphas of the enabled groups on go and its ancestors.
    static float GroupAlpha(const GameObject* go);
    // False when an enabled group on go or above has blocksRaycasts off.
    static bool GroupsAllowRaycast(const GameObject* go);
    // False when an enabled group on go or above has interactable off.
    static bool GroupsAllowInteraction(const GameObject* go);

private:
    float alpha_ = 1.0f;
};

// Makes a root overlay canvas object with a CanvasScaler (1080x1920, match 0.5) and a
// GraphicRaycaster, on layer UI.
Canvas* CreateCanvas(const std::string& name, int sortingOrder = 0);
