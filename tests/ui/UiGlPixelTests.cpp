#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/Input.h"
#include "engine/core/World.h"
#include "engine/render_gl/GlContext.h"
#include "engine/render_gl/GlRenderDevice.h"
#include "engine/scene/Renderers.h"
#include "engine/ui/Ui.h"

namespace {
RectTransform* Block(const std::string& name, RectTransform* parent, Vector2 pos, Vector2 size, Color color) {
    RectTransform* rt = CreateUiObject(name, parent);
    rt->SetAnchors({0, 0}, {0, 0});
    rt->SetPivot({0, 0});
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition(pos);
    rt->gameObject()->AddComponent<UiImage>()->color = color;
    return rt;
}

bool Near(const Image& img, int x, int y, int r, int g, int b) {
    const uint8_t* p = img.At(x, y);
    return std::abs(p[0] - r) <= 10 && std::abs(p[1] - g) <= 10 && std::abs(p[2] - b) <= 10;
}
}  // namespace

// The interface pass on a real GL device: sort order, fill and the bottom-up screen
// space landing on the right pixels (a 108x192 screen, canvas scale 0.1).
TEST(UiGlPixels, CanvasesLandOnTheirPixelsInOrder) {
    GlContextDesc desc;
    desc.width = 108;
    desc.height = 192;
    desc.hidden = true;
    desc.offscreen = true;
    desc.gles = true;
    desc.highDpi = false;
    std::string why;
    std::unique_ptr<GlContext> context = GlContext::Create(desc, &why);
    if (!context) GTEST_SKIP() << "no GL context can be made on this machine: " << why;
    std::unique_ptr<GlRenderDevice> gl = GlRenderDevice::Create(*context, &why);
    ASSERT_TRUE(gl) << why;
    QualitySettings q;
    q.msaaSamples = 0;
    gl->SetQuality(q);

    Image img;
    {
        World world;
        Screen::Set(108, 192);
        RenderSystem* rs = world.AddSystem<RenderSystem>(std::move(gl));
        world.AddSystem<UiSystem>();
        Canvas* top = CreateCanvas("Top", 1);  // made first, drawn last
        Canvas* main = CreateCanvas("Main", 0);
        Block("Red", main->rectTransform(), {0, 0}, {540, 960}, Color(1, 0, 0));
        RectTransform* bar = Block("Bar", main->rectTransform(), {0, 1720}, {1080, 200}, Color(0, 1, 0));
        UiImage* fill = bar->GetComponent<UiImage>();
        fill->type = UiImage::Type::Filled;
        fill->fillMethod = UiImage::FillMethod::Horizontal;
        fill->SetFillAmount(0.5f);
        Block("Blue", top->rectTransform(), {270, 480}, {540, 960}, Color(0, 0, 1));
        world.RunFrame(1.0f / 60.0f);
        ASSERT_TRUE(rs->device()->ReadPixels(img));
    }
    Screen::Set(1080, 1920);
    ASSERT_EQ(img.width, 108);
    // Rows run top to bottom: the red block fills the bottom-left quarter.
    EXPECT_TRUE(Near(img, 10, 180, 255, 0, 0));
    EXPECT_TRUE(Near(img, 40, 120, 0, 0, 255));  // blue over red: the higher canvas wins
    EXPECT_TRUE(Near(img, 70, 120, 0, 0, 255));
    EXPECT_TRUE(Near(img, 10, 10, 0, 255, 0));   // the bar's filled half
    EXPECT_FALSE(Near(img, 90, 10, 0, 255, 0));  // its empty half
    EXPECT_FALSE(Near(img, 90, 180, 255, 0, 0));
}
