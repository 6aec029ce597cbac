#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/app/EngineSetup.h"
#include "engine/core/World.h"
#include "engine/render/NullRenderDevice.h"
#include "engine/render/ProceduralSprites.h"
#include "engine/scene/Renderers.h"
#include "engine/ui/Graphic.h"

namespace {
int Coverage(const Image& img) {
    int n = 0;
    for (size_t i = 3; i < img.rgba.size(); i += 4) n += img.rgba[i] > 128;
    return n;
}
}  // namespace

TEST(ProceduralSprites, ShapesHaveTheirCoverageAndClearCorners) {
    struct Case {
        const char* name;
        Image img;
        float minShare, maxShare;  // opaque share of the pixels
    } cases[] = {
        {"coin", ProceduralSprites::Coin(64), 0.6f, 0.8f},  // a disc: pi/4 of the square
        {"circle", ProceduralSprites::Circle(64), 0.7f, 0.8f},
        {"star", ProceduralSprites::Icon(SpriteIcon::Star, 64), 0.15f, 0.5f},
        {"rope", ProceduralSprites::Icon(SpriteIcon::RopeLoop, 64), 0.08f, 0.4f},
        {"hand", ProceduralSprites::Icon(SpriteIcon::HandPointer, 64), 0.15f, 0.6f},
        {"alert", ProceduralSprites::Icon(SpriteIcon::Alert, 64), 0.25f, 0.65f},
        {"check", ProceduralSprites::Icon(SpriteIcon::Check, 64), 0.05f, 0.35f},
        {"cross", ProceduralSprites::Icon(SpriteIcon::Cross, 64), 0.05f, 0.35f},
        {"lock", ProceduralSprites::Icon(SpriteIcon::Lock, 64), 0.2f, 0.6f},
    };
    std::vector<std::vector<uint8_t>> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.img.Valid());
        EXPECT_EQ(c.img.width, 64);
        const float share = static_cast<float>(Coverage(c.img)) / (64.0f * 64.0f);
        EXPECT_GE(share, c.minShare);
        EXPECT_LE(share, c.maxShare);
        EXPECT_EQ(c.img.At(0, 0)[3], 0);
        EXPECT_EQ(c.img.At(63, 0)[3], 0);
        for (const auto& s : seen) EXPECT_NE(s, c.img.rgba) << "two icons came out the same";
        seen.push_back(c.img.rgba);
    }
}

TEST(ProceduralSprites, CoinIsGoldWithADarkerRimAndMark) {
    Image coin = ProceduralSprites::Coin(128);
    const uint8_t* rim = coin.At(64, 3);       // inside the outer ring
    const uint8_t* face = coin.At(64, 100);    // face, below the star
    const uint8_t* mark = coin.At(64, 64);     // centre of the star
    for (const uint8_t* p : {rim, face, mark}) {
        EXPECT_EQ(p[3], 255);
        EXPECT_GT(p[0], p[2] + 100) << "gold: much more red than blue";
    }
    EXPECT_LT(rim[0] + rim[1], face[0] + face[1]);
    EXPECT_LT(mark[1], face[1] + 20);
}

TEST(ProceduralSprites, RoundedPanelSlicesCleanly) {
    const Color fill(0.2f, 0.6f, 1.0f), border(1, 1, 1);
    Image p = ProceduralSprites::RoundedPanel(64, 48, 12, fill, 3, border);
    EXPECT_EQ(p.At(0, 0)[3], 0);                // corner cut
    EXPECT_EQ(p.At(32, 24)[3], 255);            // middle filled
    EXPECT_NEAR(p.At(32, 24)[2], 255, 1);       // with the fill colour
    EXPECT_EQ(p.At(32, 1)[0], 255);             // border on the top edge
    // Outside the corner squares every column / row is the same, so stretching it
    // for a 9-slice shows no seams.
    for (int x = 13; x < 51; ++x)
        for (int y = 0; y < 48; ++y)
            ASSERT_EQ(std::vector<uint8_t>(p.At(x, y), p.At(x, y) + 4), std::vector<uint8_t>(p.At(32, y), p.At(32, y) + 4))
                << x << "," << y;
    // Absurd sizes are clamped instead of allocating gigabytes or nothing.
    EXPECT_EQ(ProceduralSprites::RoundedPanel(-5, 100000, 8).width, 4);
    EXPECT_EQ(ProceduralSprites::RoundedPanel(-5, 100000, 8).height, 2048);
}

TEST(ProceduralSprites, SoftBlobFadesOutFromTheCentre) {
    Image b = ProceduralSprites::SoftBlob(64, Color::Black());
    int prev = 256;
    for (int x = 32; x < 64; x += 4) {
        int a = b.At(x, 32)[3];
        EXPECT_LE(a, prev);
        prev = a;
    }
    EXPECT_GT(b.At(32, 32)[3], 240);
    EXPECT_EQ(b.At(63, 32)[3], 0);
}

// The standard sprites are painted on first use, on the device of the world running
// then: a sprite asked for before there is one stays pending, and a later world's
// registration never reuses a device that went with an earlier world.
TEST(ProceduralSprites, AreMadeOnFirstUseAndPaintedOnFirstDrawOnTheRunningWorldsDevice) {
    Sprites::Clear();
    {
        World bare;  // no render system
        NullRenderDevice unused;
        Sprites::RegisterProcedural(unused);
        EXPECT_EQ(Sprites::Find("Coin"), nullptr) << "nothing to upload to yet";
    }
    SpriteRef first;
    {
        World w;
        RenderSystem* rs = InstallEngineSystems(w, std::make_unique<NullRenderDevice>());
        const int before = rs->device()->TextureCount();
        first = Sprites::Find("Coin");
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->size, Vector2(128, 128));
        EXPECT_EQ(rs->device()->TextureCount(), before) << "found is not yet painted: a hidden panel waits";
        const TextureHandle painted = first->Texture();
        EXPECT_TRUE(painted);
        EXPECT_EQ(rs->device()->TextureCount(), before + 1) << "only the sprite drawn was uploaded";
        EXPECT_EQ(first->Texture(), painted) << "painted once";
        EXPECT_EQ(rs->device()->TextureCount(), before + 1);
        EXPECT_EQ(Sprites::Find("Coin"), first) << "made once";
        EXPECT_EQ(Sprites::Find("NoSuchSprite"), nullptr);
    }
    World again;
    InstallEngineSystems(again, std::make_unique<NullRenderDevice>());
    SpriteRef second = Sprites::Find("Coin");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first) << "made again for the new world's device";
    Sprites::Clear();
}

// The null device gets blank images, unpainted: each must still have the size the
// painted one has, or layouts differ between a headless run and a window.
TEST(ProceduralSprites, ADeviceThatShowsNoPixelsGetsThemAtTheirPaintedSize) {
    Sprites::Clear();
    World w;
    RenderSystem* rs = InstallEngineSystems(w, std::make_unique<NullRenderDevice>());
    ASSERT_FALSE(rs->device()->ShowsPixels());
    const std::pair<const char*, Image> painted[] = {
        {"Coin", ProceduralSprites::Coin()},
        {"Panel", ProceduralSprites::RoundedPanel()},
        {"Circle", ProceduralSprites::Circle()},
        {"SoftBlob", ProceduralSprites::SoftBlob()},
        {"Shine", ProceduralSprites::Shine()},
        {"Star", ProceduralSprites::Icon(SpriteIcon::Star)},
        {"Gear", ProceduralSprites::Icon(SpriteIcon::Gear)},
        {"HandPointer", ProceduralSprites::Icon(SpriteIcon::HandPointer)},
        {"Bubble", ProceduralSprites::Bubble()},
    };
    for (const auto& [name, image] : painted) {
        SCOPED_TRACE(name);
        SpriteRef s = Sprites::Find(name);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->size, Vector2(static_cast<float>(image.width), static_cast<float>(image.height)));
        int tw = 0, th = 0;
        EXPECT_FALSE(s->texture) << "painted when first drawn, not when found";
        rs->device()->TextureSize(s->Texture(), tw, th);
        EXPECT_EQ(tw, image.width);
        EXPECT_EQ(th, image.height);
    }
    EXPECT_EQ(Sprites::Find("Panel")->border, 16.0f);
    Sprites::Clear();
}

// The refused-rope bubble: red body, a dark outline round it, the tail's tip where the
// header says (a pop pivots there to point at its spot), clear beyond it.
TEST(ProceduralSprites, BubbleHasADarkOutlineARedBodyAndItsTailWhereTold) {
    const int n = 128;
    Image b = ProceduralSprites::Bubble(n);
    ASSERT_TRUE(b.Valid());
    auto at = [&](Vector2 f, Vector2 nudge = {0, 0}) {  // image fractions, y up
        return b.At(std::clamp(static_cast<int>(f.x * n + nudge.x), 0, n - 1),
                    std::clamp(static_cast<int>((1.0f - f.y) * n + nudge.y), 0, n - 1));
    };
    const uint8_t* body = at(ProceduralSprites::kBubbleBody);
    EXPECT_EQ(body[3], 255);
    EXPECT_GT(body[0], body[1] + 100) << "the body is red";
    const uint8_t* rim = at({ProceduralSprites::kBubbleBody.x, 0.91f});  // the top of the outline
    EXPECT_EQ(rim[3], 255);
    EXPECT_LT(rim[0], 80) << "the outline is dark";
    EXPECT_GT(at(ProceduralSprites::kBubbleTip, {2, -3})[3], 128) << "no tail at its tip";
    EXPECT_EQ(b.At(n - 1, n - 1)[3], 0);
    EXPECT_EQ(b.At(0, 0)[3], 0);
    const float share = static_cast<float>(Coverage(b)) / (n * n);
    EXPECT_GT(share, 0.4f);
    EXPECT_LT(share, 0.75f);
}
