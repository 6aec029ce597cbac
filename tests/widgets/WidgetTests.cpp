/*
 * Drives small UI components through a real world, canvas and event system, frame by frame, and
 * checks what they leave behind: scale, tilt, sprite, texture offset, opened addresses and label
 * text. Each test builds its objects on the fixture's canvas, sends clicks or keys, steps the
 * clock with Frames and compares the result with times worked out from the authored rates. Real
 * and game time are kept apart by changing the time scale, which shows which clock a component
 * follows. Time scale, application hooks and the FPS label choice are global, so the fixture
 * restores them after each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Input.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/scene/Renderers.h"
#include "engine/services/Application.h"
#include "tests/services/ServiceTestSupport.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Ui.h"
#include "game/widgets/ButtonAnimator.h"
#include "game/widgets/FPSCounter.h"
#include "game/widgets/OpenHyperlink.h"
#include "game/widgets/ScrollingUVs.h"
#include "game/widgets/SpriteAnimator.h"
#include "game/widgets/SpriteRenderer.h"

using namespace Korvane;

namespace {

// The pointers are borrowed: the fixture never deletes the canvas or the event system. The world
// is declared first, so it is destroyed after the other members.
struct WidgetTest : ::testing::Test {
    World world;
    Canvas* canvas = nullptr;
    EventSystem* events = nullptr;
    LogCapture log;

    void SetUp() override {
        Screen::Set(1080, 1920);
        Time::SetTimeScale(1);
        world.AddSystem<TweenSystem>();
        world.AddSystem<UiSystem>();
        canvas = CreateCanvas("Canvas");
        events = GameObject::Create("EventSystem")->AddComponent<EventSystem>();
    }
    // These settings are static and outlive the world. Left alone, a test that halves the time
    // scale or shows the FPS label would change the starting state of the next one.
    void TearDown() override {
        Time::SetTimeScale(1);
        Application::Reset();
        SetFpsLabelShown(false);
    }
    // dt is real seconds; game time advances by dt times the time scale. At scale 0.5, 180 default
    // frames are 3 s real and 1.5 s game time.
    void Frames(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) world.RunFrame(dt);
    }
    RectTransform* MakeRect(const std::string& name, Vector2 pos, Vector2 size) {
        RectTransform* rt = CreateUiObject(name, canvas->rectTransform());
        rt->SetAnchoredPosition(pos);
        rt->SetSizeDelta(size);
        return rt;
    }
    // A clickable button with the animator, actions counted in `fired`.
    ButtonAnimator* MakeButton(int& fired) {
        // The fixed name is what ClickObject("Play") looks up. The counter is captured by
        // reference below, so the caller's variable must live as long as clicks can still fire.
        RectTransform* rt = MakeRect("Play", {0, 0}, {400, 160});
        rt->gameObject()->AddComponent<UiImage>();
        rt->gameObject()->AddComponent<Button>();
        auto* anim = rt->gameObject()->AddComponent<ButtonAnimator>();
        anim->_onClickEvents.Subscribe([&fired] { ++fired; });
        return anim;
    }
};

// Maps an angle from 0..360 to -180..180, so a small tilt to either side compares around zero: 355
// becomes -5, while 5 stays 5.
float RollZ(const Transform* t) {
    float z = t->localEulerAngles().z;
    return z > 180 ? z - 360 : z;
}

// ---------------------------------------------------------------- ButtonAnimator

TEST_F(WidgetTest, ButtonFiresItsActionsOnlyAfterThePressAnimation) {
    int fired = 0;
    ButtonAnimator* anim = MakeButton(fired);
    Transform* t = anim->transform();
    ASSERT_TRUE(events->ClickObject("Play"));
    EXPECT_EQ(fired, 0) << "the click itself fires nothing";

    float smallest = 1;
    double clickedAt = Time::time();
    double firedAt = -1;
    for (int i = 0; i < 30; ++i) {
        Frames(1);
        smallest = std::min(smallest, t->localScale().x);
        // Keeps the time of the first frame that saw the action; later frames must not overwrite
        // it.
        if (fired && firedAt < 0) firedAt = Time::time();
    }
    EXPECT_EQ(fired, 1);
    // The action is noticed at a frame's end, so it can look late. 0.1 s is six frames, and the
    // tolerance allows one and a half frames, 0.025 s.
    EXPECT_NEAR(firedAt - clickedAt, 0.1, 1.5 / 60.0);
    EXPECT_NEAR(smallest, 0.9f, 0.02f);
    EXPECT_FLOAT_EQ(t->localScale().x, 1.0f);

    // A second click mid-animation starts it over and fires once more, not twice.
    anim->OnClick();
    // Three frames are 0.05 s, half the press, so the first click has not fired yet when the
    // second arrives. The total is then 1 from before plus 1, not 3.
    Frames(3);
    anim->OnClick();
    Frames(30);
    EXPECT_EQ(fired, 2);
    EXPECT_FLOAT_EQ(t->localScale().x, 1.0f);
}

TEST_F(WidgetTest, ButtonThatMayNotBeClickedWobblesAndNeverFires) {
    int fired = 0;
    ButtonAnimator* anim = MakeButton(fired);
    anim->canBeClicked = false;
    // A separate object takes the wobble, so the test can tell it apart from the button's own
    // transform.
    RectTransform* other = MakeRect("Visual", {0, 300}, {100, 100});
    anim->_buttonTransform = other->transform();

    ASSERT_TRUE(events->ClickObject("Play"));
    // Checked before any frame runs: the click itself must set the starting tilt.
    EXPECT_NEAR(RollZ(other->transform()), -5.0f, 1e-3f);
    float lo = 0, hi = 0;
    for (int i = 0; i < 8; ++i) {  // 0.133 s: inside the 0.15 s wobble
        Frames(1);
        lo = std::min(lo, RollZ(other->transform()));
        hi = std::max(hi, RollZ(other->transform()));
    }
    EXPECT_GT(hi, 4.0f);
    EXPECT_LT(lo, -3.0f);
    EXPECT_FLOAT_EQ(anim->transform()->localScale().x, 1.0f) << "only _buttonTransform moves";
    Frames(60);
    EXPECT_EQ(fired, 0);
    EXPECT_NEAR(RollZ(other->transform()), 0.0f, 1e-4f);

    // A click during a wobble cuts it short and sets the tilt again.
    anim->OnClick();
    // Four frames are about 0.067 s, still inside the 0.15 s wobble.
    Frames(4);
    anim->OnClick();
    EXPECT_NEAR(RollZ(other->transform()), -5.0f, 1e-3f);
    Frames(30);
    EXPECT_NEAR(RollZ(other->transform()), 0.0f, 1e-4f);
    EXPECT_EQ(fired, 0);
}

// ---------------------------------------------------------------- SpriteAnimator

struct Shown {
    // Position in the sprite list, or -1 when the image holds none of them.
    int index;
    // Game time in seconds when the change was seen, at the end of a frame.
    double at;
};

TEST_F(WidgetTest, SpriteFlipBookRunsFromItsRandomStartThenLoopsWithTheDelay) {
    std::vector<SpriteRef> sprites;
    for (int i = 0; i < 4; ++i) {
        auto s = std::make_shared<Sprite>();
        s->name = "frame " + std::to_string(i);
        sprites.push_back(s);
    }
    // A seed whose first draw over four frames is 2.
    uint64_t seed = 1;
    // Searches for a seed rather than naming one, so the test does not depend on the generator's
    // exact sequence.
    for (;; ++seed) {
        Random::InitState(seed);
        if (Random::Range(0, 4) == 2) break;
    }
    RectTransform* rt = MakeRect("Flip", {0, 0}, {100, 100});
    auto* image = rt->gameObject()->AddComponent<UiImage>();
    GameObject* worldGo = GameObject::Create("Flip Sprite");
    auto* sr = worldGo->AddComponent<SpriteRenderer>();

    Time::SetTimeScale(0.5f);  // the waits are in game time
    // Authored fields are in place before the first enable, as in a built scene.
    world.BeginBuild();
    auto* anim = rt->gameObject()->AddComponent<SpriteAnimator>();
    anim->_targetImage = image;
    anim->_targetRenderer = sr;
    anim->_sprites = sprites;
    anim->_speed = 10;     // 0.1 s a frame
    anim->_delay = 0.25f;  // then a pause
    // The search has already used up the draw, so the seed is set again right before EndBuild
    // enables the animator and it draws its start.
    Random::InitState(seed);
    world.EndBuild();

    auto indexOf = [&](const SpriteRef& s) {
        for (int i = 0; i < 4; ++i)
            if (s == sprites[static_cast<size_t>(i)]) return i;
        return -1;
    };
    // Recorded before any frame, so the start sprite must already be showing.
    std::vector<Shown> shown{{indexOf(image->sprite), Time::time()}};
    double start = Time::time();
    // The seventh entry is due at 1.1 s (0.1 + 0.35 + 0.1 + 0.1 + 0.1 + 0.35); the rest leaves
    // room for late frames.
    while (Time::time() - start < 1.2) {
        Frames(1, 0.005f);
        int i = indexOf(image->sprite);
        if (i != shown.back().index) shown.push_back({i, Time::time()});
        EXPECT_EQ(sr->sprite(), image->sprite);
    }
    // 2, 3, pause, 0, 1, 2, 3, pause, 0 ...
    std::vector<int> order;
    for (auto& s : shown) order.push_back(s.index);
    ASSERT_GE(order.size(), 7u);
    EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 7), (std::vector<int>{2, 3, 0, 1, 2, 3, 0}));
    // Each wait may end up to one frame late (0.0025 s of game time here), and the
    // next wait starts from there, so compare the gaps between changes.
    const double gaps[] = {0.1, 0.35, 0.1, 0.1, 0.1, 0.35};
    // 0.35 is the last sprite's own 0.1 s plus the 0.25 s delay. The tolerance is two frames of
    // 0.0025 s and a small margin.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(shown[i + 1].at - shown[i].at, gaps[i], 0.0055) << "gap after change " << i;

    // Disabled it stops; enabled again it starts over from a new draw.
    anim->SetEnabled(false);
    EXPECT_FALSE(anim->_animationRoutine.running());
    SpriteRef held = image->sprite;
    // This is 0.5 s of game time, longer than the longest wait of 0.35 s, so a routine still
    // running would have changed the sprite.
    Frames(100, 0.01f);
    EXPECT_EQ(image->sprite, held);
    Random::InitState(seed);
    anim->SetEnabled(true);
    EXPECT_EQ(indexOf(image->sprite), 2);
}

TEST_F(WidgetTest, SpriteAnimatorWithoutSpritesOnlyWaits) {
    RectTransform* rt = MakeRect("Empty", {0, 0}, {100, 100});
    auto* image = rt->gameObject()->AddComponent<UiImage>();
    for (float delay : {0.3f, 0.0f}) {  // a zero delay must still yield every frame
        world.BeginBuild();
        auto* anim = rt->gameObject()->AddComponent<SpriteAnimator>();
        anim->_targetImage = image;
        anim->_speed = 10;
        anim->_delay = delay;
        world.EndBuild();
        // If the zero-delay loop did not yield, this call would never return.
        Frames(60);
        EXPECT_TRUE(anim->_animationRoutine.running());
        EXPECT_EQ(image->sprite, nullptr);
        // The next pass adds another animator to the same object, so this one must stop first.
        anim->SetEnabled(false);
    }
}

// ---------------------------------------------------------------- ScrollingUVs

TEST_F(WidgetTest, ScrollingUVsMovesImageAndOwnMaterialByScaledTime) {
    RectTransform* rt = MakeRect("Shine", {0, 0}, {100, 100});
    auto* image = rt->gameObject()->AddComponent<UiImage>();
    auto* imageScroll = rt->gameObject()->AddComponent<ScrollingUVs>();
    imageScroll->_uvAnimationRate = {1.0f, 0.5f};

    GameObject* quad = GameObject::Create("Quad");
    auto* mr = quad->AddComponent<MeshRenderer>();
    auto* meshScroll = quad->AddComponent<ScrollingUVs>();
    meshScroll->_uvAnimationRate = {0, -2};
    meshScroll->_textureName = "_Stripes";
    GameObject* twin = GameObject::Create("Twin");
    auto* twinMr = twin->AddComponent<MeshRenderer>();
    // The twin starts from the same material, so an offset written to shared state would show up
    // on it.
    twinMr->material = mr->material;

    Time::SetTimeScale(0.5f);
    // Expected offsets are rate times 1.5 s: 1 gives 1.5, 0.5 gives 0.75 and -2 gives -3.
    Frames(180);  // 3 s real, 1.5 s game time
    EXPECT_NEAR(image->uvOffset.x, 1.5f, 0.02f) << "grows past 1: no wrapping";
    EXPECT_NEAR(image->uvOffset.y, 0.75f, 0.01f);
    EXPECT_NEAR(mr->material.GetTextureOffset("_Stripes").y, -3.0f, 0.04f);
    EXPECT_FALSE(twinMr->material.HasProperty("_Stripes")) << "the renderer's own material only";

    // Disabled it holds its offset and goes on from there.
    imageScroll->SetEnabled(false);
    Frames(60);
    EXPECT_NEAR(image->uvOffset.x, 1.5f, 0.02f);
    imageScroll->SetEnabled(true);
    Time::SetTimeScale(1);
    // Adds 0.5 s at full scale, so 1.5 becomes 2.0. Catching up on the 0.5 s of game time spent
    // disabled would give 2.5.
    Frames(30);
    EXPECT_NEAR(image->uvOffset.x, 2.0f, 0.02f);
    EXPECT_EQ(imageScroll->_uvOffset, image->uvOffset);
}

// ---------------------------------------------------------------- OpenHyperlink

TEST_F(WidgetTest, LinksOpenOnlyHttpAndHttpsAddresses) {
    std::vector<std::string> opened;
    // Records addresses instead of opening them, so the test can count what gets through.
    Application::SetUrlOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    RectTransform* rt = MakeRect("Credits", {0, 0}, {1000, 400});
    auto* label = rt->gameObject()->AddComponent<TextLabel>();
    label->fontSize = 60;
    label->SetText("<link=\"https://example.org/roundup\">site</link> and "
                   "<link=\"javascript:alert(1)\">trick</link> and <link=\"file:///etc/passwd\">file</link>");
    rt->gameObject()->AddComponent<OpenHyperlink>();
    Frames(1);

    const TextLayout& layout = label->layout();
    // All three links are laid out and can be hit, whatever their scheme; the refusal comes at the
    // click.
    ASSERT_EQ(layout.links.size(), 3u);
    auto clickLink = [&](size_t i) {
        const UiRect& r = layout.links[i].rects.at(0);
        // Layout rectangles are top-left based; screen points bottom-left.
        Vector2 p{r.x + r.width * 0.5f, static_cast<float>(Screen::height()) - (r.y + r.height * 0.5f)};
        // A failed ASSERT here leaves just the lambda, and the test carries on with the next
        // click.
        ASSERT_EQ(label->FindIntersectingLink(p), static_cast<int>(i));
        ASSERT_TRUE(events->ClickAt(p));
    };
    clickLink(0);
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/roundup"});
    clickLink(1);
    clickLink(2);
    EXPECT_EQ(opened.size(), 1u) << "other schemes never reach the platform";
    EXPECT_EQ(log.Count({"refused", "javascript:"}), 1);
    EXPECT_EQ(log.Count({"refused", "file:"}), 1);

    // A click on the label away from every link opens nothing.
    Rect bounds = rt->screenRect();
    // Two units in from the label's lower-left corner: still on the label, but off the text.
    ASSERT_TRUE(events->ClickAt({bounds.x + 2, bounds.y + 2}));
    EXPECT_EQ(opened.size(), 1u);
}

// ---------------------------------------------------------------- FPSCounter

TEST_F(WidgetTest, FpsCounterShowsTheTruncatedRealFrameRate) {
    FPSCounter* counter = AddFpsLabel(canvas->transform());
    GameObject* labelGo = counter->gameObject();
    EXPECT_FALSE(labelGo->activeSelf()) << "hidden unless asked for";
    labelGo->SetActive(true);
    auto* label = labelGo->GetComponent<TextLabel>();
    Time::SetTimeScale(0.25f);  // real time, not game time
    struct Case {
        float dt;
        const char* text;
    } cases[] = {{0.0167f, "FPS: 59"}, {0.04f, "FPS: 25"}, {0.25f, "FPS: 4"}};
    // 1 / 0.0167 is 59.88, which rounding would show as 60. Game time at scale 0.25 would turn the
    // last case into 16 instead of 4.
    for (const Case& c : cases) {
        Frames(1, c.dt);
        EXPECT_EQ(label->text(), c.text);
    }
}

TEST_F(WidgetTest, FpsLabelKeyTogglesAndTheChoiceOutlivesTheLabel) {
    FPSCounter* counter = AddFpsLabel(canvas->transform());
    GameObject* labelGo = counter->gameObject();
    // The label is hidden at this point, yet the key must still be noticed.
    Input::QueueKey("F");
    Frames(1);
    EXPECT_TRUE(labelGo->activeSelf());
    EXPECT_TRUE(FpsLabelShown());
    // The label has just been shown, so it gets a full frame to write its text before that is
    // read.
    Frames(1);
    EXPECT_NE(labelGo->GetComponent<TextLabel>()->text().find("FPS: "), std::string::npos);
    // A label made later (the next scene) starts as the player left it.
    EXPECT_TRUE(AddFpsLabel(canvas->transform())->gameObject()->activeSelf());
    // Two labels exist by now, and the first must still follow the key.
    Input::QueueKey("F");
    Frames(1);
    EXPECT_FALSE(labelGo->activeSelf());
}

}  // namespace
