#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/ui/EventSystem.h"

class GameObject;
class RectTransform;
class Button;
class TextLabel;
class UiImage;
class StarRow;

// A scrolling path of level nodes: the levels won (with their stars, tap to replay),
// the current one and a few locked ones ahead. Opened from the HUD (the game holds
// still meanwhile) and after each win, while the coins fly. A handful of node slots are
// bound to whichever levels are in view, so a long career costs nothing more.
class LevelMap : public Component, public IDragHandler {
public:
    struct Node {
        Ref<RectTransform> rect;
        Ref<Button> button;
        Ref<UiImage> disc;
        Ref<TextLabel> number;
        Ref<UiImage> lock;
        Ref<StarRow> stars;
        int32_t level = -1;  // level index bound to the slot
    };
    std::vector<Node> nodes;
    std::vector<Ref<RectTransform>> dots;  // the path between nodes, two per gap
    Ref<Button> closeButton;
    Ref<TextLabel> title;
    static constexpr float kHeaderHeight = 260;
    static constexpr float kTitleDrop = 125, kCloseInset = 100;  // title and close centres from the top right
    Ref<RectTransform> header;  // reaches down past the coin counter, which floats above the map
    float spacing = 260;    // canvas units between two levels along the path
    float sway = 230;       // how far the path swings left and right
    float nodeReachUp = 90, nodeReachDown = 150;  // a node's disc above its centre, disc and stars below
    float viewMargin = 24;  // between the lowest node and the screen's (safe) bottom edge
    int lockedAhead = 6;    // locked levels shown after the current one
    Color doneColor{0.98f, 0.74f, 0.18f, 1}, currentColor{0.2f, 0.55f, 0.98f, 1}, lockedColor{0.42f, 0.45f, 0.5f, 1};

    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    void OnDrag(PointerEventData& e) override;
    void FitHeader();
    // The band the path shows in, in map units from its centre: above the safe area's
    // bottom edge, below the header. Level 1 sits at its foot when scrolled to the start.
    void ViewBand(float& low, float& high) const;

    // From the HUD: the game holds still until the map closes.
    void Open();
    void Close();
    // After a win: the next level shows as current; the coin grant then reloads.
    void ShowAfterWin();
    bool isOpen() const;

    // Level index of the current level as the map shows it, and the scroll position.
    int32_t current() const { return current_; }
    double scroll() const { return scroll_; }
    void ScrollTo(int32_t levelIndex);
    void SetScroll(double value);

private:
    void Show(int32_t current, bool afterWin);
    void Bind();
    void OnNodeClicked(int slot);
    Vector2 PathPoint(int32_t levelIndex) const;
    double TopScroll() const;
    bool FitPath();  // true when the screen's shape moved the path

    int32_t current_ = 0;
    double scroll_ = 0;  // double: a long career puts the path far out
    float bottomY_ = -700, viewHigh_ = 700;  // from ViewBand, kept for the screen's shape
    bool afterWin_ = false;
    bool held_ = false;  // Open froze the game
    std::vector<int> clickIds_;
};
