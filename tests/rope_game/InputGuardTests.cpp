// What the finger is allowed to start: never a drawing from a press on the interface,
// never a second rope while one is in play, never a purchase once the level is decided;
// and a rope that comes to nothing says so where it failed.
#include "tests/rope_game/RopeGameFixture.h"
#include "game/economy/CurrencyManager.h"
#include "game/economy/UpgradeShop.h"
#include "game/game/LevelManager.h"
#include "game/rope/RopeFeedback.h"
#include "engine/render/NullRenderDevice.h"
#include "engine/scene/Renderers.h"
#include "engine/services/Haptics.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/RectTransform.h"

namespace {
class InputGuardTest : public RopeGameTest {};
}  // namespace

TEST_F(InputGuardTest, APressOnAnyHudPanelTheCoinCounterOrTheRopeGaugeNeverDraws) {
    LoadLevel({Placed("Prisoner", 0, 2), Placed("Prisoner", 3, -2)}, {}, 2);
    struct Case {
        const char* object;
        Vector2 at;  // where on it, as a fraction of its rectangle from the centre
    };
    const Case cases[] = {
        {"Top Bar", {0, 0}},      {"Top Bar", {0.45f, -0.4f}},  {"Moves Holder", {0, 0}},
        {"Coin Counter", {0, 0}}, {"Coin Counter", {-0.45f, 0.4f}}, {"Rope Gauge", {0, 0}},
        {"Rope Gauge", {0.45f, 0.3f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.object) + " at " + std::to_string(c.at.x) + "," + std::to_string(c.at.y));
        GameObject* go = GameObject::Find(c.object);
        ASSERT_NE(go, nullptr);
        auto centre = EventSystem::ScreenCenterOf(go);
        ASSERT_TRUE(centre);
        const auto* rt = go->GetComponent<RectTransform>();
        Vector3 corners[4];
        rt->GetWorldCorners(corners);  // an overlay canvas: world units are screen pixels
        const Vector2 size(std::abs(corners[2].x - corners[0].x), std::abs(corners[2].y - corners[0].y));
        const Vector2 press = *centre + Vector2(c.at.x * size.x, c.at.y * size.y);
        Down(press);
        EXPECT_FALSE(dr()->drawingInitiated);
        EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
        // Dragging off the panel onto the floor does not turn the gesture into a drawing.
        for (int i = 1; i <= 8; ++i) Move(Vector2(press.x, press.y + (press.y > 960 ? -90.0f : 90.0f) * i));
        Up(Vector2(press.x, press.y + (press.y > 960 ? -720.0f : 720.0f)));
        Frame(3);
        EXPECT_TRUE(Ropes().empty());
    }
    EXPECT_EQ(Raised("onRopeDrawnEvent"), 0);
    EXPECT_EQ(lm()->drawMoves, 0);
    // The floor itself still draws.
    Down(0, -0.5f);
    EXPECT_TRUE(dr()->drawingInitiated);
}

TEST_F(InputGuardTest, BuyingAMoveWhileARopeIsInPlayNeverOpensASecondRope) {
    Prefs::SetString("CoinsOwned", "500");
    LoadLevel({Placed("Prisoner", 0, 2), Placed("Prisoner", 3, -3)}, {}, 2, 1);
    auto* shop = FindObjectOfType<UpgradeShop>();
    ASSERT_NE(shop, nullptr);
    int ropesAtOnce = 0;
    bool bought = false, triedSecond = false;
    CircleAround("\"Prisoner 1\"", 1.6f, 4.0f, [&] {
        ropesAtOnce = std::max(ropesAtOnce, static_cast<int>(Ropes().size()));
        if (!bought && Raised("onRopeDrawnEvent") == 1) {
            bought = true;
            shop->BuyMoves();  // re-allows drawing while the loop still contracts
        } else if (bought && !triedSecond && TheRope()) {
            triedSecond = true;
            Down(-2, -2);
            for (float x : {-1.5f, -1.0f, -0.5f, 0.0f, 0.5f}) Move(x, -2);
            EXPECT_FALSE(dr()->drawingInitiated) << "a press while the rope is in play started a drawing";
            Up(ScreenOf(0.5f, -2));
        }
    });
    ASSERT_TRUE(bought && triedSecond);
    EXPECT_EQ(ropesAtOnce, 1);
    EXPECT_EQ(Raised("onRopeDrawnEvent"), 1);
    EXPECT_TRUE(NpcNamed("Prisoner 1")->isDead);
    // The move bought is there to use once the rope is gone.
    EXPECT_TRUE(gm()->allowRopeDraw);
    Down(-2, -2);
    EXPECT_TRUE(dr()->drawingInitiated);
}

TEST_F(InputGuardTest, APurchaseAfterTheLevelIsDecidedIsRefusedAndCostsNothing) {
    struct Case {
        const char* what;
        void (UpgradeShop::*buy)();
    };
    for (const Case& c : {Case{"move", &UpgradeShop::BuyMoves}, Case{"rope", &UpgradeShop::UpgradeRope}}) {
        SCOPED_TRACE(c.what);
        NewWorld();
        Resources::ClearCache();
        Prefs::SetString("CoinsOwned", "500");
        LoadLevel({Placed("Prisoner", 0, 2), Placed("Prisoner", 3, -3)}, {}, 1, 3);
        CircleAround("\"Prisoner 1\"", 1.6f, 2.8f);  // the only objective: the win is pending
        ASSERT_TRUE(gm()->levelFinished);
        auto* shop = FindObjectOfType<UpgradeShop>();
        auto* coins = FindObjectOfType<CurrencyManager>();
        ASSERT_TRUE(shop && coins);
        const int64_t before = coins->currencyOwned;
        const int limit = gm()->skillData->drawMoveLimit;
        const float length = upgrades()->ropeLength;
        const int ropePref = Prefs::GetInt("RopeLength"), movesCost = Prefs::GetInt("ExtraMoves Cost");
        Frame();
        EXPECT_TRUE(Active("Rope Upgrade Disabler") && Active("Moves Upgrade Disabler"))
            << "the shop's buttons stay lit though a press buys nothing";
        (shop->*c.buy)();
        Frame(2);
        EXPECT_EQ(coins->currencyOwned, before);
        EXPECT_EQ(gm()->skillData->drawMoveLimit, limit);
        EXPECT_EQ(upgrades()->ropeLength, length);
        EXPECT_EQ(Prefs::GetInt("RopeLength"), ropePref);
        EXPECT_EQ(Prefs::GetInt("ExtraMoves Cost"), movesCost);
    }
}

TEST_F(InputGuardTest, ARopeThatComesToNothingPopsAnExclamationWhereItFailed) {
    struct Case {
        const char* what;
        std::vector<std::string> npcs;
        std::string script;
        Vector2 failedAt;  // floor point the pop must sit over
    };
    const Case cases[] = {
        {"empty loop",
         {Placed("Prisoner", 3, -3)},
         R"({"steps": [{"at": 0.05, "circle": {"center": [-1, 1], "radius": 1.5}, "duration": 0.6}]})",
         {-1, 1}},
        {"police inside",
         {Placed("Prisoner", -1, 1), Placed("Police", -0.6f, 1.2f), Placed("Prisoner", 3, -3)},
         R"({"steps": [{"at": 0.05, "circle": {"center": [-0.8, 1.1], "radius": 1.8}, "duration": 0.6}]})",
         {-0.6f, 1.2f}},
        {"ends apart",
         {Placed("Prisoner", 3, -3)},
         R"({"steps": [{"at": 0.05, "stroke": [[-2, 0], [-1, 1], [0, 1.5], [1, 1], [2, 0]], "duration": 0.4}]})",
         {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewWorld();
        // A device to paint the interface's sprites on, as the game has.
        Sprites::RegisterProcedural(*world->AddSystem<RenderSystem>(std::make_unique<NullRenderDevice>())->device());
        Resources::ClearCache();
        haptics.clear();
        raises.clear();
        LoadLevel(c.npcs, {}, 1, 3);
        auto* feedback = FindObjectOfType<RopeFeedback>();
        ASSERT_NE(feedback, nullptr);
        Vector2 popAt(-1, -1), floor(-1e4f, -1e4f);
        float popScale = 0, lowestAlpha = 1;
        bool art = false, firstFrame = true;
        PlayScript(c.script, 2.0f, [&] {
            if (GameObject* pop = GameObject::Find("Refused Pop")) {
                popAt = *EventSystem::ScreenCenterOf(pop);
                floor = ScreenOf(c.failedAt.x, c.failedAt.y);  // the camera may be moving
                // This scene's camera may leave the spot off screen: the bubble then keeps
                // to the nearest edge.
                floor = glm::clamp(floor, Vector2(0), Vector2(float(Screen::width()), float(Screen::height())));
                if (firstFrame) {
                    EXPECT_LT(pop->transform()->localScale().x, 0.9f) << "no pop-in";
                }
                firstFrame = false;
                popScale = std::max(popScale, pop->transform()->localScale().x);
                lowestAlpha = std::min(lowestAlpha, CanvasGroup::GroupAlpha(pop));
                // The game's own art: the painted bubble, and a "!" outlined in dark ink.
                auto* bubble = pop->GetComponent<UiImage>();
                int outline = 0, face = 0;
                for (TextLabel* t : pop->GetComponentsInChildren<TextLabel>()) {
                    EXPECT_EQ(t->text(), "!");
                    EXPECT_FALSE(t->raycastTarget);
                    (t->color.r < 0.3f ? outline : face)++;
                }
                art = bubble && bubble->sprite && bubble->sprite == Sprites::Find("Bubble") &&
                      !bubble->raycastTarget && outline == 8 && face == 1;
            }
        });
        EXPECT_TRUE(art) << "the pop is not the bubble with an outlined mark (sprite "
                         << (Sprites::Find("Bubble") ? "painted" : "missing") << ")";
        EXPECT_LT(lowestAlpha, 0.5f) << "the pop never faded out";
        EXPECT_EQ(feedback->shown(), 1);
        EXPECT_EQ(Raised("onNpcDeadEvent"), 0);
        EXPECT_GT(popScale, 0.9f) << "the pop never showed";
        // Over the place it failed: the pop stands a little above the floor point (how
        // many pixels that is depends on the camera), never across the screen.
        EXPECT_LT(std::abs(popAt.x - floor.x), 0.25f * float(Screen::width()));
        EXPECT_LT(std::abs(popAt.y - floor.y), 0.25f * float(Screen::height()));
        EXPECT_GT(popAt.y, floor.y - 10.0f) << "the pop is below the spot";
        EXPECT_EQ(GameObject::Find("Refused Pop"), nullptr) << "the pop stays on screen";
        int ticks = 0;
        for (const auto& h : haptics) ticks += h.first == HapticKind::Light;
        EXPECT_EQ(ticks, 1);
    }
}

// A spot at or past the screen's edge still shows the whole bubble.
TEST_F(InputGuardTest, TheRefusalBubbleStaysOnScreenBesideAnEdge) {
    LoadLevel({Placed("Prisoner", 0, 2)}, {}, 1, 3);
    auto* feedback = FindObjectOfType<RopeFeedback>();
    ASSERT_NE(feedback, nullptr);
    const float W = static_cast<float>(Screen::width()), H = static_cast<float>(Screen::height());
    for (Vector3 spot : {Vector3(40, 0, 2), Vector3(-40, 0, 2), Vector3(0, 0, 40), Vector3(0, 0, -12)}) {
        SCOPED_TRACE(std::to_string(spot.x) + ", " + std::to_string(spot.z));
        feedback->ShowRefusal(spot);
        Run(0.25f);  // popped in
        GameObject* pop = GameObject::Find("Refused Pop");
        ASSERT_NE(pop, nullptr);
        const Rect r = RectOf(pop)->screenRect();
        EXPECT_GE(r.x, -1.0f);
        EXPECT_GE(r.y, -1.0f);
        EXPECT_LE(r.x + r.width, W + 1.0f);
        EXPECT_LE(r.y + r.height, H + 1.0f);
        Run(1.0f);  // gone before the next
    }
}

// The bubble lies under what may come over play while it shows: a pause straight after
// a refused rope puts the panel over it, not the bubble over the panel.
TEST_F(InputGuardTest, ThePausePanelCoversARefusalBubble) {
    LoadLevel({Placed("Prisoner", 0, 2)}, {}, 1, 3);
    auto* feedback = FindObjectOfType<RopeFeedback>();
    ASSERT_NE(feedback, nullptr);
    feedback->ShowRefusal({0, 0, 2});
    ASSERT_TRUE(Click("PauseButton"));
    Frame();
    GameObject* pop = GameObject::Find("Refused Pop");
    ASSERT_NE(pop, nullptr) << "the bubble runs on real time: it is still up";
    for (const char* over : {"Game Menus", "Win Screen", "Lose Screen", "Boss Title"}) {
        Transform* sibling = nullptr;  // inactive ones too
        for (Transform* t : pop->transform()->parent()->children())
            if (t->gameObject()->name == over) sibling = t;
        ASSERT_NE(sibling, nullptr) << over;
        EXPECT_LT(pop->transform()->GetSiblingIndex(), sibling->GetSiblingIndex()) << "the bubble draws over the " << over;
    }
}

