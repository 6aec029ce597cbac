/*
 * Checks how TextRenderer turns marked-up text into a TextLayout of runs, sprite slots and link
 * rectangles, and how it caches the textures it draws with. Layout needs only a style, a rectangle
 * and, for sprite tags, a TextSpriteSet, so most tests compare the returned positions without a
 * device. Draw also takes a device and keeps one texture per label, which EndFrame gives back
 * after enough frames without use. The TextRendererFont tests build their own renderers, because
 * they are about which font file gets opened and how long the cache lives.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/Resources.h"
#include "engine/render/NullRenderDevice.h"
#include "engine/render/TextRenderer.h"

// Layout runs on SDL_ttf alone: no window, no GL.
class TextLayoutTest : public ::testing::Test {
protected:
    // One renderer is opened for the whole suite and shared by its tests, so a test that draws
    // must leave no cached textures behind. The style and box members are made anew for each test
    // and may be changed freely.
    static void SetUpTestSuite() { text = new TextRenderer(); }
    static void TearDownTestSuite() {
        delete text;
        text = nullptr;
    }
    // A fatal failure in SetUp keeps the test body from running, so without a font each test
    // reports this one message.
    void SetUp() override { ASSERT_TRUE(text->Ready()) << "the DejaVu font (fonts-dejavu-core) is missing"; }
    static TextRenderer* text;
    TextStyle style;
    const UiRect box{100, 50, 400, 200};
};
TextRenderer* TextLayoutTest::text = nullptr;

TEST_F(TextLayoutTest, SpriteTagMakesAnInlineSlotAfterTheText) {
    TextSpriteSet set;
    // The last value is the sprite's width divided by its height. The texture handle is empty on
    // purpose: layout only asks whether the index is in the set.
    set.sprites.push_back({TextureHandle{}, {}, 1.0f});
    TextLayout l = text->Layout("Earn 50 <sprite=0> now", style, box, &set);
    ASSERT_EQ(l.sprites.size(), 1u);
    const TextLayout::SpriteSlot& s = l.sprites[0];
    EXPECT_EQ(s.index, 0);
    EXPECT_TRUE(s.known);
    ASSERT_EQ(l.runs.size(), 2u);
    // The space before the tag stays in the run, so the slot begins after it and needs no gap of
    // its own.
    EXPECT_EQ(l.runs[0].text, "Earn 50 ");
    EXPECT_EQ(l.runs[1].text, " now");
    // The slot sits between the two runs, one text height tall and as wide (aspect 1).
    EXPECT_NEAR(s.rect.x, l.runs[0].rect.x + l.runs[0].rect.width, 1.0f);
    EXPECT_NEAR(l.runs[1].rect.x, s.rect.x + s.rect.width, 1.0f);
    EXPECT_GT(s.rect.height, style.fontSize * 0.6f);
    EXPECT_LE(s.rect.height, l.runs[0].rect.height);
    EXPECT_FLOAT_EQ(s.rect.width, s.rect.height);
    for (const auto& r : l.runs) EXPECT_EQ(r.text.find('<'), std::string::npos);

    // A sprite index the set lacks still keeps its room but is marked unknown;
    // "index=" spelling and a wide sprite's aspect are honoured.
    set.sprites.push_back({TextureHandle{}, {}, 2.0f});
    // The set now has indices 0 and 1, so 7 is missing from it and 1 is the wide sprite.
    TextLayout l2 = text->Layout("<sprite=7><sprite index=1>", style, box, &set);
    ASSERT_EQ(l2.sprites.size(), 2u);
    EXPECT_FALSE(l2.sprites[0].known);
    EXPECT_TRUE(l2.sprites[1].known);
    EXPECT_FLOAT_EQ(l2.sprites[1].rect.width, 2.0f * l2.sprites[1].rect.height);
}

TEST_F(TextLayoutTest, LinkRectanglesAreFoundUnderAPointAndNowhereElse) {
    // Without wrapping the link stays on one line and so has exactly one rectangle.
    style.wrapWidth = -1;
    TextLayout l = text->Layout("Read the <link=\"terms\">terms of use</link> first", style, box);
    ASSERT_EQ(l.links.size(), 1u);
    EXPECT_EQ(l.links[0].id, "terms");
    ASSERT_EQ(l.links[0].rects.size(), 1u);
    // The points below are taken from the measured rectangle, not from fixed pixels, so the test
    // holds for whichever font was found.
    const UiRect r = l.links[0].rects[0];
    EXPECT_EQ(l.LinkAt(r.x + r.width * 0.5f, r.y + r.height * 0.5f), "terms");
    EXPECT_EQ(l.LinkAt(r.x + 1, r.y + 1), "terms");
    // Over "Read", after "first", below the line, outside the label.
    const auto& first = l.runs.front().rect;
    EXPECT_EQ(l.LinkAt(first.x + 5, first.y + first.height * 0.5f), "");
    EXPECT_EQ(l.LinkAt(r.x + r.width + 20, r.y + r.height * 0.5f), "");
    EXPECT_EQ(l.LinkAt(r.x + r.width * 0.5f, r.y + r.height + 5), "");
    EXPECT_EQ(l.LinkAt(0, 0), "");
    // The link's rectangle covers exactly its run.
    bool matched = false;
    for (const auto& run : l.runs)
        if (run.text == "terms of use") {
            matched = true;
            // The link member of a run is an index into l.links, not the id string.
            EXPECT_EQ(run.link, 0);
            EXPECT_FLOAT_EQ(run.rect.x, r.x);
            EXPECT_FLOAT_EQ(run.rect.width, r.width);
        }
    // Without this flag the loop would pass silently if no run had the link's text.
    EXPECT_TRUE(matched);
}

TEST_F(TextLayoutTest, LinkSplitByWrappingHasARectanglePerLine) {
    style.wrapWidth = 160;
    // The id is written without quotes here and with quotes in the test above; both spellings must
    // work.
    TextLayout l = text->Layout("Tap <link=more>here to read the whole story</link>!", style, box);
    ASSERT_EQ(l.links.size(), 1u);
    ASSERT_GE(l.links[0].rects.size(), 2u);
    for (const UiRect& r : l.links[0].rects) {
        EXPECT_EQ(l.LinkAt(r.x + r.width * 0.5f, r.y + r.height * 0.5f), "more");
        EXPECT_LE(r.width, 160.0f + 0.5f);
    }
    // y grows downwards, and the rectangles come in reading order.
    EXPECT_GT(l.links[0].rects[1].y, l.links[0].rects[0].y);
}

TEST_F(TextLayoutTest, WrapsAtSpacesAndHonoursExplicitBreaks) {
    style.wrapWidth = 150;
    TextLayout l = text->Layout("the quick brown fox jumps over the lazy dog", style, box);
    EXPECT_GE(l.lineCount, 3);
    for (const auto& r : l.runs) {
        EXPECT_LE(r.rect.width, 150.0f) << r.text;
        EXPECT_NE(r.text.front(), ' ') << "wrapped lines must not start with a space";
    }
    style.wrapWidth = -1;  // never wrap
    TextLayout one = text->Layout("the quick brown fox jumps over the lazy dog", style, box);
    EXPECT_EQ(one.lineCount, 1);
    TextLayout breaks = text->Layout("a\nb<br>c", style, box);
    EXPECT_EQ(breaks.lineCount, 3);
    ASSERT_EQ(breaks.runs.size(), 3u);
    // Each line is a single run here, so runs 0 and 1 are neighbouring lines, exactly one line
    // height apart.
    EXPECT_FLOAT_EQ(breaks.runs[1].rect.y - breaks.runs[0].rect.y, breaks.lineHeight);
    // A word longer than the line is cut rather than overflowing.
    style.wrapWidth = 60;
    TextLayout cut = text->Layout("Incomprehensibilities", style, box);
    EXPECT_GE(cut.lineCount, 2);
    for (const auto& r : cut.runs) EXPECT_LE(r.rect.width, 60.0f) << r.text;
}

TEST_F(TextLayoutTest, AlignmentPlacesTheBlockInsideTheRect) {
    struct Case {
        TextAlignH h;
        TextAlignV v;
        float x, y;  // expected block position, relative to the rect, as a fraction of the free room
    } cases[] = {
        {TextAlignH::Left, TextAlignV::Top, 0, 0},
        {TextAlignH::Center, TextAlignV::Middle, 0.5f, 0.5f},
        {TextAlignH::Right, TextAlignV::Bottom, 1, 1},
    };
    for (const Case& c : cases) {
        style.alignH = c.h;
        style.alignV = c.v;
        TextLayout l = text->Layout("Level 3", style, box);
        // The free room is what the text block leaves of the rectangle. For a block 80 wide in the
        // 400 wide box it is 320, so centring puts the block at 100 + 160 = 260.
        const float freeX = box.width - l.bounds.width, freeY = box.height - l.bounds.height;
        EXPECT_NEAR(l.bounds.x, box.x + freeX * c.x, 1.0f);
        EXPECT_NEAR(l.bounds.y, box.y + freeY * c.y, 1.0f);
        ASSERT_EQ(l.runs.size(), 1u);
        EXPECT_NEAR(l.runs[0].rect.x, l.bounds.x, 1.0f);
    }
}

TEST_F(TextLayoutTest, ColourTagsAndLiteralTags) {
    style.color = Color::White();
    TextLayout l = text->Layout("x <color=#FF0000>red <color=#00ff0080>green</color> red</color> x", style, box);
    // The runs are "x ", "red ", "green", " red" and " x". Closing the inner tag must bring back
    // the red around it, not the style's white.
    ASSERT_GE(l.runs.size(), 4u);
    EXPECT_EQ(l.runs[0].color, Color::White());
    EXPECT_EQ(l.runs[1].color, Color(1, 0, 0, 1));
    EXPECT_NEAR(l.runs[2].color.g, 1.0f, 1e-6f);
    // Eight digits carry alpha last: hex 80 is 128, so alpha is 128 / 255, about 0.5. With six
    // digits alpha is 1.
    EXPECT_NEAR(l.runs[2].color.a, 128.0f / 255.0f, 1e-6f);
    EXPECT_EQ(l.runs[3].color, Color(1, 0, 0, 1));
    EXPECT_EQ(l.runs.back().color, Color::White());
    // Unknown or malformed tags are shown as written.
    style.wrapWidth = -1;
    TextLayout lit = text->Layout("<b>bold</b> <sprite=x> <color=#12>", style, box);
    // A single run shows that a refused tag does not even split the text around it.
    ASSERT_EQ(lit.runs.size(), 1u);
    EXPECT_EQ(lit.runs[0].text, "<b>bold</b> <sprite=x> <color=#12>");
    EXPECT_TRUE(lit.sprites.empty());
    // Unbalanced closers and an unclosed link do no harm.
    TextLayout odd = text->Layout("</color></link><link=a>open", style, box);
    // The closers with nothing open are dropped, and the link left open runs to the end of the
    // text.
    ASSERT_EQ(odd.links.size(), 1u);
    EXPECT_EQ(odd.links[0].rects.size(), 1u);
}

TEST_F(TextLayoutTest, DrawWithTheNullDeviceCachesOneTexturePerLabel) {
    NullRenderDevice dev;
    TextSpriteSet set;
    set.sprites.push_back({dev.CreateTexture(Image(8, 8)), {}, 1.0f});
    for (int frame = 0; frame < 3; ++frame) {
        dev.BeginFrame(540, 960, Color::Black());
        text->Draw(dev, "Coins <sprite=0>", style, box, &set);
        text->Draw(dev, "Level 1", style, box);
        dev.EndFrame();
        // The argument is how many frames a label may go undrawn before its texture is released.
        // Both labels are drawn in each of these frames, so they stay cached.
        text->EndFrame(2);
        EXPECT_EQ(dev.Stats().uiQuads, 3);  // two text textures and the coin
    }
    EXPECT_EQ(text->CachedTextures(), 2);
    // Two label textures and the coin. Drawing the same labels three times must not upload them
    // again.
    EXPECT_EQ(dev.TextureCount(), 3);
    // Labels not drawn for a while give their textures back.
    for (int frame = 0; frame < 4; ++frame) text->EndFrame(2);
    EXPECT_EQ(text->CachedTextures(), 0);
    // The coin's texture remains: the test created it, and the cache gives back only its own.
    EXPECT_EQ(dev.TextureCount(), 1);
}

// The interface may tear down its device before its text cache; the cache must then
// leave the dead device alone (and a new device at the same address too).
TEST(TextRendererFont, OutlivingItsDeviceIsSafe) {
    TextRenderer t;
    ASSERT_TRUE(t.Ready());
    auto dev = std::make_unique<NullRenderDevice>();
    dev->BeginFrame(100, 100, Color::Black());
    t.Draw(*dev, "bye", TextStyle{}, UiRect{0, 0, 100, 40});
    dev->EndFrame();
    // Something must be cached when the device dies, or the release below would have nothing to
    // get wrong.
    ASSERT_EQ(t.CachedTextures(), 1);
    dev.reset();
    auto other = std::make_unique<NullRenderDevice>();
    // The new device may hand out the same handle value as the dead one did. If the cache released
    // its old handle here, this texture would be lost.
    TextureHandle keep = other->CreateTexture(Image(2, 2));
    t.ReleaseTextures();
    EXPECT_TRUE(other->IsValid(keep));
    EXPECT_EQ(t.CachedTextures(), 0);
}

TEST(TextRendererFont, MissingOrBrokenFontFallsBackToTheInstalledOne) {
    const std::string garbage = std::string(ROUNDUP_BINARY_DIR) + "/not_a_font.ttf";
    if (FILE* f = std::fopen(garbage.c_str(), "wb")) {
        std::fputs("this is not a font file", f);
        std::fclose(f);
    }
    // One path does not exist and the other opens but holds no font; both failures must lead to an
    // installed font.
    for (const std::string& path : {std::string("/nonexistent/font.ttf"), garbage}) {
        SCOPED_TRACE(path);
        TextRenderer t(path);
        ASSERT_TRUE(t.Ready());
        // The display face when it is installed, DejaVu otherwise.
        EXPECT_TRUE(t.FontPath().find("Comfortaa-Bold") != std::string::npos ||
                    t.FontPath().find("DejaVuSans") != std::string::npos)
            << t.FontPath();
        TextLayout l = t.Layout("ok", TextStyle{}, UiRect{0, 0, 100, 40});
        EXPECT_EQ(l.runs.size(), 1u);
    }
    std::remove(garbage.c_str());
}

TEST(TextRendererFont, IsFoundThroughTheContentFoldersBeforeTheSystemOne) {
    namespace fs = std::filesystem;
    const fs::path content = fs::path(ROUNDUP_BINARY_DIR) / "font_content";
    fs::create_directories(content / "Fonts");
    // Created before the search path is added, so it finds the font that is used without any
    // content folder.
    TextRenderer system;
    ASSERT_TRUE(system.Ready());
    fs::copy_file(system.FontPath(), content / "Fonts" / "DejaVuSans-Bold.ttf", fs::copy_options::overwrite_existing);
    Resources::AddSearchPath(content.string(), true);
    {
        // The inner scope ends this renderer before the folder with its font file is removed.
        TextRenderer fromContent;
        EXPECT_TRUE(fromContent.Ready());
        EXPECT_EQ(fromContent.FontPath(), (content / "Fonts" / "DejaVuSans-Bold.ttf").string());
    }
    // Search paths are shared by the whole process, so leaving this one in place would change the
    // font of later tests.
    Resources::ClearSearchPaths();
    fs::remove_all(content);
    EXPECT_EQ(TextRenderer().FontPath(), system.FontPath()) << "without one in the content, the system's";
}
