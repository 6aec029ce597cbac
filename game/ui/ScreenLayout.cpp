#include "game/ui/ScreenLayout.h"

#include <algorithm>
#include <cmath>

#include "game/camera/ArenaFraming.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"

namespace {
Ref<ScreenLayout> gCurrent;

// Anchor, pivot and place a rectangle in one go (position relative to the anchor).
void Place(RectTransform* rt, Vector2 anchor, Vector2 pivot, Vector2 pos, Vector2 size) {
    if (!rt) return;
    rt->SetAnchors(anchor, anchor);
    rt->SetPivot(pivot);
    rt->SetAnchoredPosition(pos);
    rt->SetSizeDelta(size);
}

bool Shown(const Ref<RectTransform>& rt) { return rt && rt->gameObject()->activeSelf(); }

// How large the arena can be drawn in a free region (the fenced arena reads a little
// taller than wide from the camera's angle).
float ArenaRoom(float w, float h) { return std::min(w, h * 0.85f); }
}  // namespace

ScreenLayout* ScreenLayout::current() { return gCurrent.get(); }

float InterfaceScale(int width, int height) {
    const float w = static_cast<float>(std::max(1, width)), h = static_cast<float>(std::max(1, height));
    return std::min(std::min(w, h) / 1080.0f, std::max(w, h) / ScreenLayout::kLongSideUnits);
}

void FitCanvasToScreen::Update() {
    if (auto* s = GetComponent<CanvasScaler>()) {
        s->uiScaleMode = CanvasScaler::ScaleMode::ConstantPixelSize;
        s->scaleFactor = InterfaceScale(Screen::width(), Screen::height());
    }
}

void ScreenLayout::Awake() { gCurrent = this; }  // laid out in the first frame, once all is built

void ScreenLayout::Update() {
    if (!hintSearched_) {
        // Built after the HUD, so looked up once the scene is complete.
        hintSearched_ = true;
        if (!hint)
            if (GameObject* go = GameObject::Find("Tutorial Hint")) hint = RectOf(go);
        Apply();
        return;
    }
    const Screen::Insets in = Screen::safeInsets();
    const bool shopShown = Shown(shop), bossShown = Shown(bossHolder);
    if (Screen::width() == lastW_ && Screen::height() == lastH_ && in == lastInsets_ && shopShown == lastShop_ &&
        bossShown == lastBoss_)
        return;
    Apply();
}

void ScreenLayout::PlaceSlot(RectTransform* slot, bool right) {
    if (!slot) return;
    int i = 0;
    for (Transform* child : slot->transform()->children()) {
        RectTransform* b = RectOf(child->gameObject());
        if (!b) continue;
        const float x = (kCornerButton + kGap) * static_cast<float>(i++) + kCornerButton * 0.5f;
        Place(b, {right ? 1.0f : 0.0f, 0.5f}, {0.5f, 0.5f}, {right ? -x : x, 0}, {kCornerButton, kCornerButton});
    }
    const float w = std::max(1, i) * (kCornerButton + kGap);
    slot->SetSizeDelta({w, kRowHeight});
}

RectTransform* ScreenLayout::AddCornerButton(const std::string& name, bool rightCorner) {
    RectTransform* slot = rightCorner ? rightSlot.get() : leftSlot.get();
    if (!slot) return nullptr;
    RectTransform* rt = CreateUiObject(name, slot->transform());
    lastW_ = -1;  // lay out again next frame
    Apply();
    return rt;
}

void ScreenLayout::Apply() {
    const int sw = std::max(1, Screen::width()), sh = std::max(1, Screen::height());
    const Screen::Insets in = Screen::safeInsets();
    lastW_ = sw;
    lastH_ = sh;
    lastInsets_ = in;
    lastShop_ = Shown(shop);
    lastBoss_ = Shown(bossHolder);

    // The short side is 1080 canvas units, so a panel is the same size under a thumb on
    // every phone; on squarish screens (tablets, desktop windows) the long side caps it
    // at 1900 units, or the counters and the shop would leave the arena a sliver.
    float scale = InterfaceScale(sw, sh);
    if (CanvasScaler* s = scaler.get()) {
        s->uiScaleMode = CanvasScaler::ScaleMode::ConstantPixelSize;
        s->scaleFactor = scale;
        scale = s->ComputeScale(sw, sh);
    }
    if (!(scale > 0)) scale = 1;
    const float W = sw / scale, H = sh / scale;
    // Insets no larger than a third of the screen each: a broken report must not hide the HUD.
    const float L = std::min(in.left / scale, W / 3), R = std::min(in.right / scale, W / 3);
    const float T = std::min(in.top / scale, H / 3), B = std::min(in.bottom / scale, H / 3);
    for (RectTransform* area : {safeArea.get(), coinSafeArea.get()}) {
        if (!area) continue;
        area->SetAnchors({0, 0}, {1, 1});
        area->SetOffsetMin({L, B});
        area->SetOffsetMax({-R, -T});
    }
    const float sW = W - L - R, sH = H - T - B;  // the safe area, canvas units
    const float m = kMargin, g = kGap;
    const bool shopShown = lastShop_;

    // Portrait: counters on top (bar, then a row with coins and boss, then the corner
    // buttons when there are any), shop and gauge below.
    auto hasButtons = [](const Ref<RectTransform>& slot) { return slot && !slot->transform()->children().empty(); };
    const bool buttonRow = hasButtons(leftSlot) || hasButtons(rightSlot);
    const float pTop = m + kTopBarHeight + g + kRowHeight + g + (buttonRow ? kRowHeight + g : 0);
    const float pShop = shopShown ? 230 + g : 0;
    const float pGaugeY = m + pShop + 35;
    const float pBottom = pGaugeY + 35 + 100 + g;
    const float pW = sW - 2 * m, pH = sH - pTop - pBottom;
    // Landscape: the bar on top, shop on the left, gauge on the right.
    const float lTop = m + kTopBarHeight + g;
    const float lW = sW - 2 * (m + kSideColumn + m), lH = sH - lTop - m;
    shape_ = lW > 0 && lH > 0 && ArenaRoom(lW, lH) > ArenaRoom(pW, pH) ? Shape::Landscape : Shape::Portrait;

    const float barW = std::min(1000.0f, sW - 2 * m);
    Place(topBar.get(), {0.5f, 1}, {0.5f, 0.5f}, {0, -(m + kTopBarHeight * 0.5f)}, {barW, kTopBarHeight});
    const bool cornersFreeL = sW - 2 * (m + kSideColumn + m) >= barW;  // landscape: the bar leaves the corners free
    float ax0, ay0, ax1, ay1;  // arena region in safe-area units
    if (shape_ == Shape::Portrait) {
        const float rowY = -(m + kTopBarHeight + g + kRowHeight * 0.5f);
        Place(coinCounter.get(), {0, 1}, {0.5f, 0.5f}, {m + 160, rowY}, {320, kRowHeight});
        const float slotY = rowY - kRowHeight - g;
        Place(leftSlot.get(), {0, 1}, {0, 0.5f}, {m, slotY}, {kCornerButton, kRowHeight});
        Place(bossHolder.get(), {1, 1}, {0.5f, 0.5f}, {-(m + 140), rowY}, {280, kRowHeight});
        Place(rightSlot.get(), {1, 1}, {1, 0.5f}, {-m, slotY}, {kCornerButton, kRowHeight});
        const float shopScale = std::min(1.0f, (sW - 2 * m) / 1000.0f);
        Place(shop.get(), {0.5f, 0}, {0.5f, 0.5f}, {0, m + 115 * shopScale}, {1000, 230});
        if (shop) shop->transform()->SetLocalScale(Vector3(shopScale, shopScale, 1));
        Place(ropeButton.get(), {0.5f, 0.5f}, {0.5f, 0.5f}, {-250, 0}, {460, 210});
        Place(movesButton.get(), {0.5f, 0.5f}, {0.5f, 0.5f}, {250, 0}, {460, 210});
        const float gw = std::min(900.0f, sW - 2 * m);
        Place(gauge.get(), {0.5f, 0}, {0.5f, 0.5f}, {0, pGaugeY}, {gw, 70});
        Place(gaugeText.get(), {0.5f, 1}, {0.5f, 0.5f}, {0, 50 + 35}, {gw, 80});
        ax0 = m;
        ax1 = sW - m;
        ay0 = pBottom;
        ay1 = sH - pTop;
    } else {
        // The side columns start under the bar unless the bar leaves the corners free.
        const bool cornersFree = cornersFreeL;
        const float colTop = cornersFree ? m : lTop;
        const float rowY = -(colTop + kRowHeight * 0.5f);
        const float slotY = rowY - kRowHeight - g;
        Place(coinCounter.get(), {0, 1}, {0.5f, 0.5f}, {m + 160, rowY}, {320, kRowHeight});
        Place(leftSlot.get(), {0, 1}, {0, 0.5f}, {m, slotY}, {kCornerButton, kRowHeight});
        Place(bossHolder.get(), {1, 1}, {0.5f, 0.5f}, {-(m + 140), rowY}, {280, kRowHeight});
        Place(rightSlot.get(), {1, 1}, {1, 0.5f}, {-m, lastBoss_ ? slotY : rowY}, {kCornerButton, kRowHeight});
        // What the column has below its counters.
        const float colUsed = colTop + 2 * kRowHeight + 2 * g;
        const float colH = sH - colUsed - m;
        const float shopScale = std::max(0.3f, std::min({1.0f, kSideColumn / 460.0f, colH / 450.0f}));
        const float colCentreY = m + colH * 0.5f;  // from the bottom
        Place(shop.get(), {0, 0}, {0.5f, 0.5f}, {m + kSideColumn * 0.5f, colCentreY}, {460, 450});
        if (shop) shop->transform()->SetLocalScale(Vector3(shopScale, shopScale, 1));
        Place(ropeButton.get(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 117}, {460, 210});
        Place(movesButton.get(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -117}, {460, 210});
        Place(gauge.get(), {1, 0}, {0.5f, 0.5f}, {-(m + kSideColumn * 0.5f), colCentreY}, {kSideColumn, 70});
        Place(gaugeText.get(), {0.5f, 1}, {0.5f, 0.5f}, {0, 50 + 35}, {kSideColumn, 80});
        ax0 = m + kSideColumn + m;
        ax1 = sW - (m + kSideColumn + m);
        ay0 = m;
        ay1 = sH - lTop;
    }
    if (coinTarget && coinCounter) {
        // Coins land on the counter's icon; the target lives on the whole-canvas layer.
        const Vector2 c = coinCounter->anchoredPosition();
        coinTarget->SetAnchors({0, 1}, {0, 1});
        coinTarget->SetAnchoredPosition({L + c.x - 160 + 55, -T + c.y});
    }
    PlaceSlot(leftSlot.get(), false);
    PlaceSlot(rightSlot.get(), true);
    // End screens fit below the top bar, which stays up over them.
    const float underBar = m + kTopBarHeight + g, cH = std::max(1.0f, sH - underBar);
    for (const Ref<RectTransform>& c : centred) {
        if (!c) continue;
        c->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
        c->SetAnchoredPosition({(L - R) * 0.5f, (B - T - underBar) * 0.5f});
        c->SetSizeDelta({1080, 1080});
        const float s = std::min({1.0f, sW / 1080.0f, cH / 1080.0f});
        c->transform()->SetLocalScale(Vector3(s, s, 1));
    }

    if (RectTransform* h = hint.get()) {
        if (!hintKnown_) {
            hintKnown_ = true;
            hintAnchor_ = h->anchorMin();
            hintPos_ = h->anchoredPosition();
            hintSize_ = h->sizeDelta();
        }
        if (shape_ == Shape::Portrait) {
            // As authored, below the counters, but never wider than the safe area.
            h->SetAnchors(hintAnchor_, hintAnchor_);
            // Below the corner buttons' row whatever the screen's height.
            const float y = std::min(hintPos_.y, -(pTop + hintSize_.y * 0.5f));
            h->SetAnchoredPosition({(L - R) * 0.5f, y - T});
            h->SetSizeDelta({std::min(hintSize_.x, sW - 2 * m), hintSize_.y});
        } else {
            // In the left column, which the shop leaves empty during the tutorial.
            // Centred, or lower if the column's counters and buttons reach that far.
            const float colUsed = (cornersFreeL ? m : lTop) + 2 * kRowHeight + 2 * g;
            const float y = std::min((B - T) * 0.5f, sH * 0.5f - colUsed - 160 + (B - T) * 0.5f);
            Place(h, {0, 0.5f}, {0.5f, 0.5f}, {L + m + kSideColumn * 0.5f, y}, {kSideColumn, 320});
        }
    }

    // Safe-area units -> screen pixels.
    arena_ = Rect((L + ax0) * scale, (B + ay0) * scale, (ax1 - ax0) * scale, (ay1 - ay0) * scale);
    ArenaFraming::SetViewRegion(arena_.x / sw, arena_.y / sh, (arena_.x + arena_.width) / sw,
                                (arena_.y + arena_.height) / sh);
}
