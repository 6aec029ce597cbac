#pragma once
// Lays the gameplay interface out for the screen it is on: phones in portrait and
// landscape, tablets, desktop windows of any size.
//
// Sizes follow the screen's short side (1080 canvas units), so a panel is the same size
// under a thumb on every phone; squarish screens cap that by the long side (1900 units). Everything sits inside the safe area
// (Screen::safeInsets). Portrait keeps the counters on top and the shop and rope gauge
// at the bottom; wide screens move the shop to the left of the arena and the gauge to
// the right, whichever leaves the arena more room. The part of the screen left free is
// handed to the camera (ArenaFraming), so nothing interactive ever covers the arena.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Input.h"
#include "engine/core/Object.h"
#include "engine/ui/RectTransform.h"

class CanvasScaler;

// The interface's scale for a screen: its short side is 1080 canvas units, capped by the
// long side at ScreenLayout::kLongSideUnits on squarish screens.
float InterfaceScale(int width, int height);

// Keeps a canvas of its own (the scene loader's) at the interface's scale.
class FitCanvasToScreen : public Component {
public:
    void Awake() override { Update(); }
    void Update() override;
};

class ScreenLayout : public Component {
public:
    enum class Shape { Portrait, Landscape };

    static constexpr float kMargin = 24, kGap = 16;
    static constexpr float kTopBarHeight = 150, kRowHeight = 110, kSideColumn = 400;
    static constexpr float kCornerButton = 100;
    static constexpr float kLongSideUnits = 1900;

    Ref<CanvasScaler> scaler;
    Ref<RectTransform> safeArea;       // HUD and shop live in here
    Ref<RectTransform> coinSafeArea;   // the same rectangle on the coin canvas
    Ref<RectTransform> topBar, coinCounter, coinTarget, bossHolder, leftSlot, rightSlot;
    Ref<RectTransform> shop, ropeButton, movesButton, gauge, gaugeText;
    std::vector<Ref<RectTransform>> centred;  // end-screen contents: fit and centred
    Ref<RectTransform> hint;  // the tutorial's hint: under the counters, or beside the arena

    void Awake() override;
    void Update() override;

    // Lays out for the present screen (done on every change of size or safe area).
    void Apply();
    Shape shape() const { return shape_; }
    // The region the arena is framed in, screen pixels (origin bottom-left).
    Rect arenaRect() const { return arena_; }

    // A round button slot in a top corner of the HUD, for buttons other screens add
    // (pause, settings, the level map). Slots line up from the corner inwards, under the
    // coin and boss counters (portrait gives them a row of their own, and the arena
    // moves down for it); the button goes on the returned rectangle (kCornerButton
    // square). Two or three a corner fit every screen shape.
    RectTransform* AddCornerButton(const std::string& name, bool rightCorner);

    static ScreenLayout* current();

private:
    void PlaceSlot(RectTransform* slot, bool right);
    Shape shape_ = Shape::Portrait;
    Rect arena_;
    int lastW_ = -1, lastH_ = -1;
    Screen::Insets lastInsets_;
    bool lastShop_ = false, lastBoss_ = false;
    bool hintKnown_ = false, hintSearched_ = false;
    Vector2 hintAnchor_, hintPos_, hintSize_;
};
