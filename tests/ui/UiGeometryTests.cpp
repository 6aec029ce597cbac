/*
 * Checks where interface rectangles land on canvas and screen, which screen points hit them, and
 * which quads reach the draw list. Several tests hang children from a 1000x500 panel centred at
 * (540, 960), so expected numbers follow by hand from its edges. The scaler and hit tests change
 * screen, scaler or transform values and read the results at once, with no frame in between. The
 * last test follows elements through UiSystem into a null render device.
 */
#include <cmath>

#include "tests/ui/UiFixture.h"
#include "engine/render/NullRenderDevice.h"
#include "engine/scene/Renderers.h"

namespace {
struct AnchorCase {
    const char* what;
    Vector2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
    Rect expectCanvas;  // in the 1000x500 panel centred on the 1080x1920 canvas
};

using UiGeometry = UiFixture;
}  // namespace

TEST_F(UiGeometry, AnchorsPivotAndSizeGiveTheRectangle) {
    // The panel spans x 40..1040, y 710..1210 of the canvas.
    RectTransform* panel = Box("Panel", Root(), {0, 0}, {1000, 500})->rectTransform();
    // sizeDelta is added to the span between the anchors, so it is the full size when they
    // coincide and an inset when they stretch. In the last case the anchors span x 290..790;
    // adding 10 gives width 510, and 500 - 100 gives height 400. The pivot (0, 1) takes the span's
    // top-left (290, 1210), moved by (5, -5) to (295, 1205), so the bottom edge is at 1205 - 400 =
    // 805.
    const AnchorCase cases[] = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {490, 935, 100, 50}},
        {"bottom-left corner", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50}, {50, 730, 100, 50}},
        {"top-right corner", {1, 1}, {1, 1}, {1, 1}, {-10, -20}, {100, 50}, {930, 1140, 100, 50}},
        {"full stretch with inset", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -40}, {50, 730, 980, 460}},
        {"horizontal stretch", {0, 0.5f}, {1, 0.5f}, {0.5f, 0}, {0, 30}, {0, 80}, {40, 990, 1000, 80}},
        {"partial span, top-left pivot", {0.25f, 0}, {0.75f, 1}, {0, 1}, {5, -5}, {10, -100}, {295, 805, 510, 400}},
    };
    for (const AnchorCase& c : cases) {
        SCOPED_TRACE(c.what);
        RectTransform* rt = CreateUiObject(c.what, panel);
        rt->SetAnchors(c.anchorMin, c.anchorMax);
        rt->SetPivot(c.pivot);
        rt->SetSizeDelta(c.sizeDelta);
        rt->SetAnchoredPosition(c.anchoredPosition);
        const Rect e = c.expectCanvas;
        ExpectRect(rt->canvasRect(), e.x, e.y, e.width, e.height);
        // Scale 1: screen pixels are canvas units.
        ExpectRect(rt->screenRect(), e.x, e.y, e.width, e.height);
        // The local rectangle is the same size, placed around the pivot.
        ExpectRect(rt->rect(), -c.pivot.x * e.width, -c.pivot.y * e.height, e.width, e.height);
        // Reading the position back must return what was written, whatever the anchors and pivot
        // are.
        EXPECT_NEAR(rt->anchoredPosition().x, c.anchoredPosition.x, 1e-4f);
        EXPECT_NEAR(rt->anchoredPosition().y, c.anchoredPosition.y, 1e-4f);
    }
}

TEST_F(UiGeometry, OffsetsInsetAStretchedRectangle) {
    RectTransform* panel = Box("Panel", Root(), {0, 0}, {1000, 500})->rectTransform();
    RectTransform* rt = CreateUiObject("Inset", panel);
    rt->SetAnchors({0, 0}, {1, 1});
    // Each offset moves one corner from its own anchor: the bottom-left goes from (40, 710) to
    // (50, 730), the top-right from (1040, 1210) to (1010, 1170), which leaves 960x440. sizeDelta
    // is the difference of the two offsets, in x -30 - 10 = -40.
    rt->SetOffsetMin({10, 20});
    rt->SetOffsetMax({-30, -40});
    ExpectRect(rt->canvasRect(), 50, 730, 960, 440);
    EXPECT_NEAR(rt->offsetMin().x, 10, 1e-4f);
    EXPECT_NEAR(rt->offsetMax().y, -40, 1e-4f);
    EXPECT_NEAR(rt->sizeDelta().x, -40, 1e-4f);
}

TEST_F(UiGeometry, LocalPositionWrittenOutsideIsReadBackAndParentResizesKeepAnchoring) {
    RectTransform* panel = Box("Panel", Root(), {0, 0}, {1000, 500})->rectTransform();
    RectTransform* rt = CreateUiObject("Child", panel);
    rt->SetAnchors({1, 1}, {1, 1});
    rt->SetSizeDelta({100, 100});
    rt->SetAnchoredPosition({-50, -50});
    // The anchor point (top-right of the panel) is at local (500, 250) of the panel.
    EXPECT_EQ(rt->transform()->localPosition(), Vector3(450, 200, 0));

    // A tween moves the transform: the anchored position follows.
    rt->transform()->SetLocalPosition({400, 100, 0});
    // The anchored position is the local position minus the anchor point: 400 - 500 = -100 and 100
    // - 250 = -150.
    EXPECT_NEAR(rt->anchoredPosition().x, -100, 1e-4f);
    EXPECT_NEAR(rt->anchoredPosition().y, -150, 1e-4f);

    // The panel grows: the child stays pinned to its top-right corner.
    panel->SetSizeDelta({600, 300});
    // The anchor point is now half of 600x300 from the centre. The stored offset (-100, -150)
    // still counts from there, and the final 50 steps from the centred pivot to the child's
    // corner.
    ExpectRect(rt->canvasRect(), 540 + 300 - 100 - 50, 960 + 150 - 150 - 50, 100, 100);
    // World position of an overlay element is its screen pixel position.
    const Vector3 world = rt->transform()->position();
    EXPECT_NEAR(world.x, 540 + 300 - 100, 1e-3f);
    EXPECT_NEAR(world.y, 960 + 150 - 150, 1e-3f);
}

TEST_F(UiGeometry, ScalerFollowsTheScreenAtTwoSizes) {
    RectTransform* panel = Box("Panel", Root(), {0, 0}, {1000, 500})->rectTransform();
    RectTransform* centred = Box("Centred", panel, {0, 0}, {100, 50})->rectTransform();
    RectTransform* full = CreateUiObject("Full", Root());
    full->Stretch();

    struct Case {
        int w, h;
        float scale;
    };
    // 540x960 halves both ratios; 1080x2340 blends 1 and 2340/1920 in log space.
    const Case cases[] = {{540, 960, 0.5f}, {1080, 2340, std::sqrt(2340.0f / 1920.0f)}, {1080, 1920, 1.0f}};
    // The same objects are read again after each resize, so the scale must follow the current
    // screen and not the one the canvas was made on. At 540x960 the centred box starts at 270 - 25
    // = 245 and 480 - 12.5 = 467.5 and measures 50x25 pixels.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Screen::Set(c.w, c.h);
        EXPECT_NEAR(canvas->scaleFactor(), c.scale, 1e-5f);
        const Rect px = centred->screenRect();
        ExpectRect(px, c.w * 0.5f - 50 * c.scale, c.h * 0.5f - 25 * c.scale, 100 * c.scale, 50 * c.scale, 2e-3f);
        ExpectRect(panel->screenRect(), c.w * 0.5f - 500 * c.scale, c.h * 0.5f - 250 * c.scale, 1000 * c.scale,
                   500 * c.scale, 2e-3f);
        // A stretched element covers the whole screen whatever the scale.
        ExpectRect(full->screenRect(), 0, 0, static_cast<float>(c.w), static_cast<float>(c.h), 2e-3f);
        // In canvas units sizes do not change.
        EXPECT_NEAR(centred->canvasRect().width, 100, 1e-3f);
    }
}

TEST_F(UiGeometry, ScalerMatchAndBrokenSettings) {
    CanvasScaler* scaler = canvas->GetComponent<CanvasScaler>();
    Screen::Set(1080, 2340);
    // Match 0 uses the width ratio alone, 1080/1080 = 1; match 1 uses the height ratio alone,
    // 2340/1920 = 1.21875.
    scaler->matchWidthOrHeight = 0;
    EXPECT_NEAR(canvas->scaleFactor(), 1.0f, 1e-6f);
    scaler->matchWidthOrHeight = 1;
    EXPECT_NEAR(canvas->scaleFactor(), 2340.0f / 1920.0f, 1e-6f);
    scaler->matchWidthOrHeight = 7;  // clamped
    EXPECT_NEAR(canvas->scaleFactor(), 2340.0f / 1920.0f, 1e-6f);
    // A zero reference width has no usable ratio, so the scale must fall back to 1.
    scaler->referenceResolution = {0, 1920};
    EXPECT_EQ(canvas->scaleFactor(), 1.0f);
    scaler->referenceResolution = {1080, 1920};
    scaler->uiScaleMode = CanvasScaler::ScaleMode::ConstantPixelSize;
    scaler->scaleFactor = 2;
    EXPECT_EQ(canvas->scaleFactor(), 2.0f);
    // A scale that is not a number falls back to 1 as well, which keeps NaN out of the rectangles
    // computed from it.
    scaler->scaleFactor = std::nanf("");
    EXPECT_EQ(canvas->scaleFactor(), 1.0f);
}

TEST_F(UiGeometry, HitTestsHonourScaleRotationAndCollapse) {
    // Unscaled, the bar reaches 100 to each side and 20 up and down from its centre.
    UiImage* bar = Box("Bar", Root(), {0, 0}, {200, 40});
    const Vector2 c(540, 960);
    EXPECT_TRUE(bar->rectTransform()->ContainsScreenPoint(c + Vector2(90, 0)));
    EXPECT_FALSE(bar->rectTransform()->ContainsScreenPoint(c + Vector2(0, 30)));

    bar->transform()->SetLocalScale({1.5f, 1.5f, 1});  // a punch
    // At 1.5 the bar reaches 150 and 30, so both points hit although they lie outside the unscaled
    // bar.
    EXPECT_TRUE(bar->rectTransform()->ContainsScreenPoint(c + Vector2(140, 0)));
    EXPECT_TRUE(bar->rectTransform()->ContainsScreenPoint(c + Vector2(0, 25)));

    bar->transform()->SetLocalScale({1, 1, 1});
    bar->transform()->SetLocalEulerAngles({0, 0, 90});
    // Turned by 90 degrees, the long side is vertical: 90 up is now inside and 90 to the right is
    // outside.
    EXPECT_TRUE(bar->rectTransform()->ContainsScreenPoint(c + Vector2(0, 90)));
    EXPECT_FALSE(bar->rectTransform()->ContainsScreenPoint(c + Vector2(90, 0)));

    bar->transform()->SetLocalEulerAngles({0, 0, 0});
    bar->transform()->SetLocalScale({0, 0, 0});  // a zoom transition at its start
    // A zero scale leaves no area and cannot be inverted to map the point back, so even the centre
    // must miss.
    EXPECT_FALSE(bar->rectTransform()->ContainsScreenPoint(c));
    EXPECT_TRUE(HitsAt(c).empty());
}

TEST_F(UiGeometry, DrawListCarriesAlphaOrderFillAndFlippedRects) {
    UiSystem* ui = world.AddSystem<UiSystem>();
    Canvas* under = CreateCanvas("Under", -1);  // made later, drawn first

    RectTransform* group = CreateUiObject("Group", Root());
    group->Stretch();
    group->gameObject()->AddComponent<CanvasGroup>()->SetAlpha(0.5f);
    UiImage* corner = Box("Corner", group, {0, 0}, {100, 50});
    // The anchors and pivot go to the bottom-left before the position is set, so (0, 0) means the
    // screen's corner.
    corner->rectTransform()->SetAnchors({0, 0}, {0, 0});
    corner->rectTransform()->SetPivot({0, 0});
    corner->rectTransform()->SetAnchoredPosition({0, 0});
    corner->color = Color(1, 0, 0, 0.5f);
    UiImage* bar = Box("Bar", Root(), {0, 0}, {400, 20});
    bar->type = UiImage::Type::Filled;
    bar->fillMethod = UiImage::FillMethod::Horizontal;
    // Filling from the right must arrive in the draw list as fillFromEnd, with the same 0.4
    // amount.
    bar->fillOrigin = UiImage::Right;
    bar->SetFillAmount(0.4f);
    UiImage* hidden = Box("Hidden", Root(), {0, 0}, {10, 10});
    hidden->gameObject()->SetActive(false);
    Box("Back", under->rectTransform(), {0, 0}, {30, 30})->color = Color(0, 0, 1, 1);

    UiDrawList list;
    ui->BuildDrawList(list);
    // The three quads are Back, Corner and Bar: Group has no image and Hidden is inactive.
    ASSERT_EQ(list.quads.size(), 3u);
    EXPECT_EQ(list.quads[0].color, Color(0, 0, 1, 1));  // the lower canvas first
    EXPECT_FLOAT_EQ(list.quads[1].color.a, 0.25f);       // colour alpha x group alpha
    // Bottom-left of the screen is the device's last rows.
    EXPECT_EQ(list.quads[1].rect, (UiRect{0, 1920 - 50, 100, 50}));
    EXPECT_EQ(list.quads[2].fillMethod, FillMethod::Horizontal);
    EXPECT_FLOAT_EQ(list.quads[2].fillAmount, 0.4f);
    EXPECT_TRUE(list.quads[2].fillFromEnd);

    // A real frame submits them inside the frame the render system opens.
    RenderDevice* device = world.AddSystem<RenderSystem>(std::make_unique<NullRenderDevice>())->device();
    // UiSystem was added before RenderSystem, so it has to find a device that arrives later.
    EXPECT_EQ(ui->device(), device);
    Frame();
    // The count covers one frame: the next check expects 2 after the second frame, not 3 + 2.
    EXPECT_EQ(device->Stats().uiQuads, 3);
    EXPECT_EQ(device->Stats().rejected, 0);
    corner->color.a = 0;  // transparent quads are not drawn
    Frame();
    EXPECT_EQ(device->Stats().uiQuads, 2);
}
