/*
 * Checks layout groups, content fitting and text labels, through explicit rebuilds and through the
 * frame's own pass. Tests without a UiSystem call ForceRebuildLayoutImmediate and read the sizes
 * straight away, while tests of the frame pass add UiSystem and then run Frame. Text tests have a
 * fixture of their own that skips them when no interface font is ready. Expected canvas rectangles
 * have y growing upwards, but a label's layout measures from the top, so ScreenPoint converts its
 * rectangles before they are used as click points.
 */
#include <functional>

#include "tests/ui/UiFixture.h"
#include "engine/render/NullRenderDevice.h"
#include "engine/scene/Renderers.h"
#include "engine/ui/UiSystem.h"

namespace {
using UiLayout = UiFixture;

// Opens links the way a hyperlink component does: the link under the click.
class LinkOpener : public Component, public IPointerClickHandler {
public:
    std::vector<std::string> opened;
    void OnPointerClick(PointerEventData& e) override {
        auto* label = GetComponent<TextLabel>();
        const int i = label->FindIntersectingLink(e.position);
        // A negative index means that the click hit the label but no link, so nothing is recorded.
        if (i >= 0) opened.push_back(label->linkId(i));
    }
};

struct UiText : UiFixture {
    void SetUp() override {
        UiFixture::SetUp();
        // The skip comes after the base SetUp, so the canvas and event system exist by then.
        // Skipping in SetUp keeps the test body from running, while TearDown still runs.
        if (!TextLabel::Renderer().Ready()) GTEST_SKIP() << "no interface font installed";
    }
    TextLabel* Label(const std::string& text, Vector2 size) {
        RectTransform* rt = CreateUiObject("Label", Root());
        rt->SetSizeDelta(size);
        TextLabel* l = rt->gameObject()->AddComponent<TextLabel>();
        l->fontSize = 40;
        l->alignment = TextAnchor::MiddleLeft;
        l->SetText(text);
        return l;
    }
    // Device rectangle (top-left origin) centre -> screen point (bottom-left origin).
    static Vector2 ScreenPoint(const UiRect& r) {
        // With a height of 1920, a rectangle at y 100 and 40 high has its centre at 1920 - 120 =
        // 1800. The height is read at the time of the call, so the rectangle must come from a
        // layout made for the current screen size.
        return {r.x + r.width * 0.5f, static_cast<float>(Screen::height()) - (r.y + r.height * 0.5f)};
    }
};
}  // namespace

TEST_F(UiLayout, HorizontalGroupPlacesFixedChildrenByAlignment) {
    // Group spans x 240..840, y 860..1060 of the canvas.
    RectTransform* group = CreateUiObject("Row", Root());
    group->SetSizeDelta({600, 200});
    auto* h = group->gameObject()->AddComponent<HorizontalLayoutGroup>();
    // The order is left, right, top, bottom, as the positions below show: A starts at 240 + 10,
    // and its top edge is at 1060 - 5.
    h->padding = {10, 20, 5, 15};
    h->spacing = 8;
    // With size control and forced expansion off, the group moves its children but leaves their
    // sizes as Box set them.
    h->childControlWidth = h->childControlHeight = false;
    h->childForceExpandWidth = h->childForceExpandHeight = false;
    RectTransform* a = Box("A", group, {0, 0}, {100, 50})->rectTransform();
    RectTransform* b = Box("B", group, {0, 0}, {60, 80})->rectTransform();
    RectTransform* c = Box("C", group, {0, 0}, {40, 40})->rectTransform();
    RectTransform* skipped = Box("Skipped", group, {0, 0}, {40, 40})->rectTransform();
    skipped->gameObject()->AddComponent<LayoutElement>()->ignoreLayout = true;

    LayoutRebuilder::ForceRebuildLayoutImmediate(group);
    // The ignored child adds neither its width nor a gap, so the total is 246.
    EXPECT_FLOAT_EQ(h->totalPreferred(0), 30 + 100 + 8 + 60 + 8 + 40);
    ExpectRect(a->canvasRect(), 250, 1005, 100, 50);
    ExpectRect(b->canvasRect(), 358, 975, 60, 80);
    ExpectRect(c->canvasRect(), 426, 1015, 40, 40);
    ExpectRect(skipped->canvasRect(), 520, 940, 40, 40);  // left where it was

    h->childAlignment = TextAnchor::MiddleCenter;
    LayoutRebuilder::ForceRebuildLayoutImmediate(group);
    // Centring splits the spare width, 600 - 246 = 354, so A moves right by 177 to 427. Vertically
    // the padding leaves 180, and A, 50 high, starts at 860 + 15 + 65 = 940.
    ExpectRect(a->canvasRect(), 427, 940, 100, 50);
    ExpectRect(b->canvasRect(), 535, 925, 60, 80);
    ExpectRect(c->canvasRect(), 603, 945, 40, 40);

    // Inactive children take no room.
    b->gameObject()->SetActive(false);
    h->childAlignment = TextAnchor::UpperLeft;
    LayoutRebuilder::ForceRebuildLayoutImmediate(group);
    // C takes B's old place at 250 + 100 + 8 = 358, so the inactive child's gap goes along with
    // its width.
    ExpectRect(c->canvasRect(), 358, 1015, 40, 40);
}

TEST_F(UiLayout, VerticalGroupControlsSizesAndSharesSpareSpace) {
    // Group spans x 340..740, y 810..1110.
    RectTransform* group = CreateUiObject("Column", Root());
    group->SetSizeDelta({400, 300});
    auto* v = group->gameObject()->AddComponent<VerticalLayoutGroup>();
    v->padding = {10, 10, 10, 10};
    v->spacing = 10;
    // Without forced expansion the spare height goes to the row that asks for it through
    // flexibleHeight, here the last one.
    v->childForceExpandHeight = false;
    const float preferred[] = {50, 80, 20};
    RectTransform* rows[3];
    for (int i = 0; i < 3; ++i) {
        // The rows start at 5x5, so the sizes checked below can only come from the group.
        rows[i] = Box("Row" + std::to_string(i), group, {0, 0}, {5, 5})->rectTransform();
        auto* le = rows[i]->gameObject()->AddComponent<LayoutElement>();
        le->preferredHeight = preferred[i];
        if (i == 2) le->flexibleHeight = 1;
    }
    // Rebuilt by the frame's pass, no explicit call needed.
    world.AddSystem<UiSystem>();
    Frame();
    // Padding leaves 380x280. Two gaps take 20 and the preferred heights 150, so 110 is spare.
    // Rows are stacked from the top at y 1100: the first ends at 1050, and the second covers 1040
    // down to 960.
    ExpectRect(rows[0]->canvasRect(), 350, 1050, 380, 50);
    ExpectRect(rows[1]->canvasRect(), 350, 960, 380, 80);
    ExpectRect(rows[2]->canvasRect(), 350, 820, 380, 130);  // 20 + all 110 spare

    // Too little room: sizes fall from preferred towards min (0 here), in proportion.
    group->SetSizeDelta({400, 115});
    Frame();
    // The height left for rows is 115 - 20 - 20 = 75, half of the preferred 150, so each row gets
    // half of its preferred height.
    EXPECT_NEAR(rows[0]->rect().height, 25, 1e-3f);
    EXPECT_NEAR(rows[1]->rect().height, 40, 1e-3f);
    EXPECT_NEAR(rows[2]->rect().height, 10, 1e-3f);
}

TEST_F(UiLayout, ContentSizeFitterWrapsAGroupAroundItsChildren) {
    RectTransform* group = CreateUiObject("Coins", Root());
    auto* h = group->gameObject()->AddComponent<HorizontalLayoutGroup>();
    h->padding = {10, 10, 4, 4};
    h->spacing = 5;
    h->childControlWidth = h->childControlHeight = false;
    h->childForceExpandWidth = h->childForceExpandHeight = false;
    auto* fit = group->gameObject()->AddComponent<ContentSizeFitter>();
    fit->horizontalFit = ContentSizeFitter::FitMode::PreferredSize;
    fit->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    Box("Amount", group, {0, 0}, {100, 40});
    RectTransform* icon = Box("Icon", group, {0, 0}, {50, 50})->rectTransform();
    LayoutRebuilder::ForceRebuildLayoutImmediate(group);
    // The width is 10 + 100 + 5 + 50 + 10 = 175. The height is the tallest child plus padding, 50
    // + 8 = 58.
    EXPECT_NEAR(group->rect().width, 175, 1e-3f);
    EXPECT_NEAR(group->rect().height, 58, 1e-3f);
    // Centred on the canvas: the icon ends 10 in from the right edge.
    EXPECT_NEAR(icon->canvasRect().x + icon->canvasRect().width, 540 + 87.5f - 10, 1e-3f);
}

TEST_F(UiText, SpriteTagAndLinkAreFoundUnderTheirPixels) {
    auto coin = std::make_shared<Sprite>();
    coin->name = "Coin";
    coin->size = {64, 64};
    TextLabel* label = Label("Open <link=\"https://example.com/help\">the help</link> now <sprite=0> <sprite=4>",
                             {900, 120});
    // With a single sprite in the set, index 0 resolves and index 4 does not, so the text covers
    // both outcomes.
    label->sprites = {coin};

    const TextLayout l = label->layout();  // a copy: the label relayouts below
    ASSERT_EQ(l.links.size(), 1u);
    ASSERT_EQ(l.sprites.size(), 2u);
    EXPECT_TRUE(l.sprites[0].known);
    EXPECT_FALSE(l.sprites[1].known);  // the set has no sprite 4
    EXPECT_GT(l.sprites[0].rect.width, 0);
    // This has to stop the test on failure, because the next step reads the first rectangle.
    ASSERT_FALSE(l.links[0].rects.empty());

    const Vector2 onLink = ScreenPoint(l.links[0].rects[0]);
    EXPECT_EQ(label->FindIntersectingLink(onLink), 0);
    EXPECT_EQ(label->linkId(0), "https://example.com/help");
    // -1 means that no link is there, whether the point is elsewhere on the label or, as below,
    // off it altogether.
    EXPECT_EQ(label->FindIntersectingLink(ScreenPoint(l.sprites[0].rect)), -1);
    EXPECT_EQ(label->FindIntersectingLink({5, 5}), -1);
    // An index past the last link gives an empty id and must not read out of range.
    EXPECT_EQ(label->linkId(3), "");

    // Clicked through the event system; only a click on the link opens it.
    auto* opener = label->gameObject()->AddComponent<LinkOpener>();
    // Both clicks return true because the label receives them both; the opener alone decides that
    // one of them counts.
    EXPECT_TRUE(events->ClickAt(onLink));
    EXPECT_TRUE(events->ClickAt(ScreenPoint(l.sprites[0].rect)));
    EXPECT_EQ(opener->opened, (std::vector<std::string>{"https://example.com/help"}));

    // Drawn: the text texture and the one sprite the set has.
    world.AddSystem<UiSystem>();
    RenderDevice* device = world.AddSystem<RenderSystem>(std::make_unique<NullRenderDevice>())->device();
    Frame();
    // The unknown sprite adds no quad, so the total is two and not three.
    EXPECT_EQ(device->Stats().uiQuads, 2);

    // The layout follows the screen: at half size the link moves with its pixels.
    Screen::Set(540, 960);
    const TextLayout& small = label->layout();
    ASSERT_EQ(small.links.size(), 1u);
    // The text is laid out again at the smaller size, so its width need only be close to half.
    EXPECT_NEAR(small.links[0].rects[0].width, l.links[0].rects[0].width * 0.5f, 4.0f);
    EXPECT_EQ(label->FindIntersectingLink(ScreenPoint(small.links[0].rects[0])), 0);
    // The old point had y near 960. The label is now centred at y 480 and 60 pixels high, so the
    // point misses it.
    EXPECT_EQ(label->FindIntersectingLink(onLink), -1);
}

TEST_F(UiText, CoinLineFitsItsTextAfterAnImmediateRebuild) {
    RectTransform* line = CreateUiObject("MoneyEarned", Root());
    auto* h = line->gameObject()->AddComponent<HorizontalLayoutGroup>();
    h->padding = {20, 20, 0, 0};
    auto* fit = line->gameObject()->AddComponent<ContentSizeFitter>();
    fit->horizontalFit = ContentSizeFitter::FitMode::PreferredSize;
    RectTransform* rt = CreateUiObject("Text", line);
    TextLabel* label = rt->gameObject()->AddComponent<TextLabel>();
    label->sprites = {std::make_shared<Sprite>()};

    label->SetText("+0 <sprite=0>");
    // No frame runs in this test, so the new text reaches the line's width through this call
    // alone.
    LayoutRebuilder::ForceRebuildLayoutImmediate(line);
    const float narrow = line->rect().width;
    // The fitter takes the group's preferred width, which is the text's own width plus 20 of
    // padding on each side.
    EXPECT_NEAR(narrow, 40 + label->preferredWidth(), 0.01f);
    EXPECT_GT(label->preferredWidth(), 0);

    label->SetText("+12500 <sprite=0>");
    LayoutRebuilder::ForceRebuildLayoutImmediate(line);
    // Comparing with the first width shows that the line grew with the longer text and did not
    // keep a stale measurement.
    EXPECT_GT(line->rect().width, narrow + 40);
    EXPECT_NEAR(rt->rect().width, label->preferredWidth(), 0.01f);
}

TEST_F(UiText, AutoSizeShrinksToFitAndDrawsThroughTheNullDevice) {
    TextLabel* label = Label("A rather long line of text for a small box", {300, 60});
    label->enableAutoSizing = true;
    // Without wrapping the text stays on one line, so a smaller font is the way to fit it into 300
    // units. The result has to stay between fontSizeMin and the 40 that Label set.
    label->enableWordWrapping = false;
    label->fontSizeMin = 10;
    label->fontSizeMax = 80;
    const float used = label->fontSizeUsed();
    EXPECT_LT(used, 40);
    EXPECT_GE(used, 10);
    EXPECT_LE(label->layout().bounds.width, 300.5f);

    UiSystem* ui = world.AddSystem<UiSystem>();
    RenderDevice* device = world.AddSystem<RenderSystem>(std::make_unique<NullRenderDevice>())->device();
    Frame();
    ASSERT_EQ(ui->lastDrawList().texts.size(), 1u);
    EXPECT_EQ(ui->lastDrawList().texts[0].text, label->text());
    EXPECT_EQ(device->Stats().uiQuads, 1);  // the label's text texture
    EXPECT_EQ(ui->text().CachedTextures(), 1);
}

// The per-frame pass lays a group out again only when something it reads changed: a
// field set directly, a child's size, a child switched off, a text, a child moved from
// outside (put back). Frames with no change rebuild nothing.
TEST_F(UiLayout, TheFramePassRebuildsOnlyWhatChanged) {
    world.AddSystem<UiSystem>();  // the per-frame pass
    RectTransform* group = CreateUiObject("Row", Root());
    group->SetSizeDelta({600, 200});
    auto* h = group->gameObject()->AddComponent<HorizontalLayoutGroup>();
    h->childControlWidth = h->childControlHeight = false;
    h->childForceExpandWidth = h->childForceExpandHeight = false;
    RectTransform* a = Box("A", group, {0, 0}, {100, 50})->rectTransform();
    RectTransform* b = Box("B", group, {0, 0}, {60, 80})->rectTransform();
    RectTransform* labelRt = CreateUiObject("Label", group);
    auto* label = labelRt->gameObject()->AddComponent<TextLabel>();
    labelRt->gameObject()->AddComponent<ContentSizeFitter>()->horizontalFit = ContentSizeFitter::FitMode::PreferredSize;
    label->SetText("1");

    // A few frames let the first layout finish, so the count taken next is a steady baseline.
    Frame(3);
    const float labelX = labelRt->canvasRect().x;
    // The counter is static, so the test compares readings and never expects an absolute number.
    const int settled = LayoutRebuilder::RebuildCount();
    Frame(5);
    EXPECT_EQ(LayoutRebuilder::RebuildCount(), settled) << "nothing changed, nothing rebuilt";

    struct Change {
        const char* what;
        std::function<void()> apply;
        std::function<void()> check;
    };
    // The changes add up, so their order matters: spacing stays 20 and A stays 150 wide for the
    // cases that follow. B therefore starts at 240 + 150 + 20 = 410, returns there after being
    // pushed by 33, and moves to 240 once A is off.
    const Change changes[] = {
        {"a field set directly", [&] { h->spacing = 20; }, [&] { EXPECT_NEAR(b->canvasRect().x, 240 + 100 + 20, 1e-3); }},
        {"a child's size", [&] { a->SetSizeDelta({150, 50}); }, [&] { EXPECT_NEAR(b->canvasRect().x, 240 + 150 + 20, 1e-3); }},
        {"a child moved from outside",
         [&] { b->transform()->SetLocalPosition(b->transform()->localPosition() + Vector3(33, 0, 0)); },
         [&] { EXPECT_NEAR(b->canvasRect().x, 240 + 150 + 20, 1e-3); }},
        {"a child switched off", [&] { a->gameObject()->SetActive(false); }, [&] { EXPECT_NEAR(b->canvasRect().x, 240, 1e-3); }},
        {"a longer text", [&] { label->SetText("1234567"); },
         [&] { EXPECT_GT(labelRt->canvasRect().width, 60.0f); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        const int before = LayoutRebuilder::RebuildCount();
        c.apply();
        Frame();
        // A single frame must both notice the change and lay the group out, since the check reads
        // the positions right after it.
        EXPECT_GT(LayoutRebuilder::RebuildCount(), before);
        c.check();
        Frame(3);
        const int after = LayoutRebuilder::RebuildCount();
        // A second run of frames must leave the count alone, which would catch a layout that keeps
        // triggering itself.
        Frame(3);
        EXPECT_EQ(LayoutRebuilder::RebuildCount(), after) << "settles again";
    }
    // A is off by now, so the label starts after B at 240 + 60 + 20 = 320.
    EXPECT_NE(labelRt->canvasRect().x, labelX);
}
