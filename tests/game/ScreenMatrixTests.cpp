// Every screen shape the game meets, from the interface's own rectangles and the
// camera's projection: the arena is never under a control, the HUD stays on screen and
// inside the safe area, no label spills out of its rectangle, and every NPC is seen.
#include "tests/game/GameFixture.h"
#include "game/camera/ArenaFraming.h"
#include "game/npc/Npc.h"
#include "engine/scene/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphic.h"
#include "game/ui/ScreenLayout.h"
#include "game/widgets/UiKit.h"
#include "engine/vcam/VirtualCamera.h"
#include "game/ui/LevelMap.h"

namespace {

enum class Moment { Busy, Win, Lose };

struct Shape {
    int w, h;
    Screen::Insets insets;
};

struct MatrixCase {
    Shape shape;
    Moment moment;
};

void PrintTo(const MatrixCase& c, std::ostream* os) {
    *os << c.shape.w << "x" << c.shape.h << " moment " << static_cast<int>(c.moment);
}

std::string CaseName(const ::testing::TestParamInfo<MatrixCase>& info) {
    const MatrixCase& c = info.param;
    std::string n = std::to_string(c.shape.w) + "x" + std::to_string(c.shape.h);
    if (c.shape.insets.top > 0 || c.shape.insets.left > 0) n += "Notch";
    return n + (c.moment == Moment::Busy ? "Busy" : c.moment == Moment::Win ? "Win" : "Lose");
}

bool Inside(const Rect& inner, const Rect& outer, float slack = 1.0f) {
    return inner.x >= outer.x - slack && inner.y >= outer.y - slack &&
           inner.x + inner.width <= outer.x + outer.width + slack &&
           inner.y + inner.height <= outer.y + outer.height + slack;
}

bool Overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

std::string Describe(const Rect& r) {
    return "(" + std::to_string(static_cast<int>(r.x)) + ", " + std::to_string(static_cast<int>(r.y)) + ") " +
           std::to_string(static_cast<int>(r.width)) + "x" + std::to_string(static_cast<int>(r.height));
}

class ScreenMatrix : public GameFixture, public ::testing::WithParamInterface<MatrixCase> {
protected:
    void TearDown() override {
        Screen::SetSafeInsets({});
        GameFixture::TearDown();
    }

    // Graphics that draw (active, visible) under an object, with their screen rectangles.
    template <class F>
    void ForEachGraphic(const std::string& rootName, F f) {
        GameObject* root = GameObject::Find(rootName);
        ASSERT_NE(root, nullptr) << rootName;
        for (Graphic* g : root->GetComponentsInChildren<Graphic>()) {
            if (!g->isActiveAndEnabled() || CanvasGroup::GroupAlpha(g->gameObject()) <= 0.01f) continue;
            const std::string& n = g->gameObject()->name;
            // Decorations that reach past the panel on purpose while they animate.
            if (n == "Glow" || n == "Confetti Piece") continue;
            f(g, RectOf(g->gameObject())->screenRect());
        }
    }
};

TEST_P(ScreenMatrix, ArenaFreeHudInsideTextFitsNpcsSeen) {
    const MatrixCase& c = GetParam();
    Screen::Set(c.shape.w, c.shape.h);
    Screen::SetSafeInsets(c.shape.insets);
    CompleteTutorial();
    Prefs::SetString("CoinsOwned", "1234567");  // the widest counter text a player meets
    LoadAndStart(GameOptions{9});               // the busiest level
    // Two buttons in each top corner, as the pause, settings and map screens add them.
    ScreenLayout* layout = ScreenLayout::current();
    ASSERT_NE(layout, nullptr);
    for (bool right : {false, true})
        for (int i = 0; i < 2; ++i) {
            RectTransform* rt = layout->AddCornerButton(std::string(right ? "Right" : "Left") + " Extra " +
                                                            std::to_string(i), right);
            ASSERT_NE(rt, nullptr);
            UiKit::Paint(rt, Color(1, 1, 1, 1), 50);
            rt->gameObject()->AddComponent<Button>();
        }
    Run(2.5f);                                  // the camera settles
    if (c.moment == Moment::Win) gm()->LevelComplete();
    if (c.moment == Moment::Lose) gm()->LevelFailed();
    if (c.moment != Moment::Busy) Run(2.5f);  // past the entrance

    const float W = static_cast<float>(c.shape.w), H = static_cast<float>(c.shape.h);
    const Screen::Insets in = c.shape.insets;
    const Rect screen(0, 0, W, H);
    const Rect safe(in.left, in.bottom, W - in.left - in.right, H - in.top - in.bottom);
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);

    // The play area as the camera shows it: the arena's box and every NPC still in play.
    auto* framing = FindObjectOfType<ArenaFraming>();
    ASSERT_NE(framing, nullptr);
    Rect play;
    {
        std::vector<Vector3> pts = framing->FramedPoints();
        ASSERT_GT(pts.size(), 8u) << "the arena and its NPCs are framed";
        Vector2 mn(1e9f), mx(-1e9f);
        for (const Vector3& p : pts) {
            Vector3 s = cam->WorldToScreenPoint(p);
            ASSERT_GT(s.z, 0) << "in front of the camera";
            mn = glm::min(mn, Vector2(s.x, s.y));
            mx = glm::max(mx, Vector2(s.x, s.y));
        }
        play = Rect(mn.x, mn.y, mx.x - mn.x, mx.y - mn.y);
    }

    std::vector<std::string> roots = {"HUD Safe Area", "Coin Safe Area"};
    if (c.moment == Moment::Win) roots.push_back("Win Content");
    if (c.moment == Moment::Lose) roots.push_back("Lose Content");
    for (const std::string& root : roots)
        ForEachGraphic(root, [&](Graphic* g, const Rect& r) {
            const std::string& n = g->gameObject()->name;
            EXPECT_TRUE(Inside(r, screen)) << n << " " << Describe(r) << " leaves the screen";
            EXPECT_TRUE(Inside(r, safe)) << n << " " << Describe(r) << " leaves the safe area " << Describe(safe);
            if (c.moment == Moment::Busy && g->raycastTarget) {
                EXPECT_FALSE(Overlap(r, play)) << n << " " << Describe(r) << " takes presses over the arena "
                                               << Describe(play);
            }
            if (auto* t = dynamic_cast<TextLabel*>(g)) {
                const UiRect& b = t->layout().bounds;
                EXPECT_LE(b.width, r.width + 1.0f) << n << " \"" << t->text() << "\" is wider than its rectangle " << Describe(r);
                EXPECT_LE(b.height, r.height + 1.0f) << n << " \"" << t->text() << "\" is taller than its rectangle";
            }
        });
    // The end screens' content (stars over the banner too) keeps below the top bar.
    if (c.moment != Moment::Busy) {
        GameObject* bar = GameObject::Find("Top Bar");
        ASSERT_NE(bar, nullptr);
        const Rect barRect = RectOf(bar)->screenRect();
        ForEachGraphic(c.moment == Moment::Win ? "Win Content" : "Lose Content", [&](Graphic* g, const Rect& r) {
            EXPECT_FALSE(Overlap(r, barRect)) << g->gameObject()->name << " " << Describe(r) << " lies on the top bar "
                                              << Describe(barRect);
        });
    }
    // Labels never run into each other ("10 Left" into "Level 10"): the text each one
    // draws stays clear of every other label's.
    if (c.moment == Moment::Busy) {
        std::vector<std::pair<std::string, Rect>> texts;
        for (const std::string& root : {std::string("HUD Safe Area"), std::string("Coin Safe Area")})
            ForEachGraphic(root, [&](Graphic* g, const Rect&) {
                auto* t = dynamic_cast<TextLabel*>(g);
                if (!t || t->text().empty()) return;
                const UiRect& b = t->layout().bounds;  // device pixels, origin top-left
                texts.emplace_back(g->gameObject()->name, Rect(b.x, H - b.y - b.height, b.width, b.height));
            });
        for (size_t i = 0; i < texts.size(); ++i)
            for (size_t j = i + 1; j < texts.size(); ++j)
                EXPECT_FALSE(Overlap(texts[i].second, texts[j].second))
                    << texts[i].first << " runs into " << texts[j].first;
    }

    // Controls anywhere (buttons added by other screens too) keep off the arena in play,
    // and off each other.
    if (c.moment == Moment::Busy) {
        std::vector<Button*> buttons = FindObjectsOfType<Button>();
        for (Button* b : buttons) {
            Rect r = RectOf(b->gameObject())->screenRect();
            EXPECT_FALSE(Overlap(r, play)) << b->gameObject()->name << " covers the arena";
            for (Button* o : buttons) {
                if (o != b) {
                    EXPECT_FALSE(Overlap(r, RectOf(o->gameObject())->screenRect()))
                        << b->gameObject()->name << " overlaps " << o->gameObject()->name;
                }
            }
        }
        for (const char* counter : {"Coin Counter", "Boss Holder", "Top Bar"})
            if (GameObject* go = GameObject::Find(counter)) {
                for (Button* b : buttons) {
                    EXPECT_FALSE(Overlap(RectOf(go)->screenRect(), RectOf(b->gameObject())->screenRect()))
                        << b->gameObject()->name << " covers the " << counter;
                }
            }
    }

    if (c.moment == Moment::Busy) {
        int npcs = 0;
        for (Npc* npc : FindObjectsOfType<Npc>()) {
            ++npcs;
            for (float y : {0.0f, 1.8f}) {
                Vector3 s = cam->WorldToScreenPoint(npc->transform()->position() + Vector3(0, y, 0));
                EXPECT_TRUE(s.z > 0 && s.x >= 0 && s.x <= W && s.y >= 0 && s.y <= H)
                    << npc->gameObject()->name << " is off screen at (" << s.x << ", " << s.y << ")";
            }
        }
        EXPECT_GT(npcs, 5);
        // The camera looks straight down the arena's length: no yaw.
        EXPECT_NEAR(Quat::ToEuler(cam->transform()->rotation()).y, 0.0f, 0.01f);
    }
}

std::vector<MatrixCase> Cases() {
    const Shape shapes[] = {
        {390, 844, {}},   {844, 390, {}},   {1080, 2340, {}}, {768, 1024, {}}, {1920, 1080, {}}, {300, 960, {}},
        {800, 800, {}},   {1600, 700, {}},  // a square window, a wide desktop one
        {1080, 2340, {0, 132, 0, 63}},    // a notch and a home bar
        {844, 390, {141, 0, 141, 63}},  // the same phone on its side
    };
    std::vector<MatrixCase> out;
    for (const Shape& s : shapes)
        for (Moment m : {Moment::Busy, Moment::Win, Moment::Lose}) out.push_back({s, m});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Shapes, ScreenMatrix, ::testing::ValuesIn(Cases()), CaseName);

// The screens that come and go over the HUD: the first-run hint and the level map.
class OverlayMatrix : public ScreenMatrix {};

Rect ScreenRectOf(const char* name) {
    GameObject* go = GameObject::Find(name);
    return go ? RectOf(go)->screenRect() : Rect(0, 0, 0, 0);
}

TEST_P(OverlayMatrix, HintAndMapKeepClearOfTheCorners) {
    const Shape& shape = GetParam().shape;
    Screen::Set(shape.w, shape.h);
    Screen::SetSafeInsets(shape.insets);
    LoadAndStart(GameOptions{});  // a first run: the tutorial
    Run(1.0f);
    GameObject* hint = GameObject::Find("Tutorial Hint");
    ASSERT_NE(hint, nullptr) << "the hint shows on a first run";
    const Rect hintRect = RectOf(hint)->screenRect();
    std::vector<Button*> buttons = FindObjectsOfType<Button>();
    EXPECT_GE(buttons.size(), 2u);
    for (Button* b : buttons) {
        EXPECT_FALSE(Overlap(hintRect, RectOf(b->gameObject())->screenRect()))
            << "the hint " << Describe(hintRect) << " covers " << b->gameObject()->name;
    }
    for (const char* counter : {"Coin Counter", "Top Bar"}) {
        EXPECT_FALSE(Overlap(hintRect, ScreenRectOf(counter))) << "the hint covers the " << counter;
    }

    // The map over a level some way in, and the map after a win (coins fly into the
    // counter over it): the counter, on a canvas above the map, lies inside the map's
    // header, which covers the path, and clear of the title and the close button.
    Prefs::SetInt(GameManager::KEY_LEVEL_INDEX, 3);
    LevelMap* map = gm()->levelMap.get();
    ASSERT_NE(map, nullptr);
    for (bool afterWin : {false, true}) {
        SCOPED_TRACE(afterWin ? "after a win" : "from the HUD");
        if (afterWin) map->ShowAfterWin(); else map->Open();
        Frame(30);
        ASSERT_TRUE(map->isOpen());
        GameObject* counter = GameObject::Find("Coin Counter");
        ASSERT_NE(counter, nullptr) << "the counter stays up over the map";
        const Rect cr = RectOf(counter)->screenRect();
        const Rect header = ScreenRectOf("Map Header");
        EXPECT_TRUE(Inside(cr, header)) << "the counter " << Describe(cr) << " sticks out of the header " << Describe(header);
        ForEachGraphic("Map Header", [&](Graphic* g, const Rect& r) {
            if (g->gameObject()->name == "Map Header") return;  // the plate itself
            EXPECT_FALSE(Overlap(r, cr)) << g->gameObject()->name << " " << Describe(r) << " lies under the coin counter";
        });
        map->Close();
        Frame();
    }
}

std::vector<MatrixCase> BusyCases() {
    std::vector<MatrixCase> out;
    for (const MatrixCase& c : Cases())
        if (c.moment == Moment::Busy) out.push_back(c);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Shapes, OverlayMatrix, ::testing::ValuesIn(BusyCases()), CaseName);

}  // namespace

namespace {
// A phone turned on its side (or a window resized, or F11) lays the interface out again
// in the next frame, and the camera follows into the new free region.
TEST_F(GameFixture, TurningTheScreenLaysTheInterfaceOutAgain) {
    CompleteTutorial();
    Screen::Set(390, 844);
    LoadAndStart(GameOptions{9});
    ScreenLayout* layout = ScreenLayout::current();
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->shape(), ScreenLayout::Shape::Portrait);
    Screen::Set(844, 390);
    Frame();
    EXPECT_EQ(layout->shape(), ScreenLayout::Shape::Landscape);
    const Rect shop = RectOf(GameObject::Find("Upgrade Shop"))->screenRect();
    const Rect arena = layout->arenaRect();
    EXPECT_LE(shop.x + shop.width, arena.x) << "the shop moved beside the arena";
    float x0, y0, x1, y1;
    ArenaFraming::ViewRegion(x0, y0, x1, y1);
    EXPECT_NEAR(x0 * 844, arena.x, 1.0f) << "the camera frames the new region";
    EXPECT_NEAR(x1 * 844, arena.x + arena.width, 1.0f);
}
}  // namespace

namespace {
// The level map at every shape: each level on the path, done, current or locked, can be
// scrolled fully into view (disc and stars below the header, inside the safe area), the
// view it opens at shows the current level whole, and the header's title and close
// button keep out of a notch.
class MapMatrix : public ScreenMatrix {};

Rect Union(const Rect& a, const Rect& b) {
    if (a.width <= 0 && a.height <= 0) return b;
    const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const float x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

// What a node draws, on screen: the disc and, on a done level, its stars beneath.
Rect NodeExtent(const LevelMap::Node& n) {
    Rect r;
    for (Graphic* g : n.rect->gameObject()->GetComponentsInChildren<Graphic>())
        if (g->isActiveAndEnabled()) r = Union(r, RectOf(g->gameObject())->screenRect());
    return r;
}

TEST_P(MapMatrix, EveryNodeScrollsFullyIntoView) {
    const Shape& shape = GetParam().shape;
    Screen::Set(shape.w, shape.h);
    Screen::SetSafeInsets(shape.insets);
    CompleteTutorial();
    Prefs::SetInt(GameManager::KEY_LEVEL_INDEX, 5);
    LoadAndStart(GameOptions{});
    Run(1.0f);
    LevelMap* map = gm()->levelMap.get();
    ASSERT_NE(map, nullptr);
    map->Open();
    Frame(30);  // past the current node's pop
    ASSERT_TRUE(map->isOpen());

    const float W = static_cast<float>(shape.w), H = static_cast<float>(shape.h);
    const Screen::Insets in = shape.insets;
    const Rect safe(in.left, in.bottom, W - in.left - in.right, H - in.top - in.bottom);
    const Rect header = ScreenRectOf("Map Header");
    const Rect view(safe.x, safe.y, safe.width, std::min(safe.y + safe.height, header.y) - safe.y);
    ASSERT_GT(view.height, 0.0f);
    for (const char* name : {"Map Title", "MapCloseButton"}) {
        const Rect r = ScreenRectOf(name);
        EXPECT_TRUE(Inside(r, safe)) << name << " " << Describe(r) << " leaves the safe area " << Describe(safe);
    }

    auto fullyShown = [&](int32_t level) {
        for (const LevelMap::Node& n : map->nodes)
            if (n.level == level && n.rect && n.rect->gameObject()->activeInHierarchy())
                return Inside(NodeExtent(n), view);
        return false;
    };
    EXPECT_TRUE(fullyShown(map->current())) << "the map opens with the current level cut off";

    const int32_t last = map->current() + map->lockedAhead;
    std::vector<bool> seen(static_cast<size_t>(last) + 1, false);
    for (double s = 0;; s += map->spacing / 4) {
        map->SetScroll(s);
        Frame();
        for (int32_t level = 0; level <= last; ++level)
            if (fullyShown(level)) seen[static_cast<size_t>(level)] = true;
        if (map->scroll() < s - 1e-3 || s > 1e5) break;  // the top of the path
    }
    for (int32_t level = 0; level <= last; ++level)
        EXPECT_TRUE(seen[static_cast<size_t>(level)]) << "level " << level + 1 << " never shows whole";
}

std::vector<MatrixCase> MapCases() {
    const Shape shapes[] = {
        {540, 960, {}},   {390, 844, {}},  {844, 390, {}},         {1080, 2340, {}},
        {1920, 1080, {}}, {2340, 1080, {}}, {1080, 2340, {0, 132, 0, 63}}, {844, 390, {141, 0, 141, 63}},
    };
    std::vector<MatrixCase> out;
    for (const Shape& s : shapes) out.push_back({s, Moment::Busy});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Shapes, MapMatrix, ::testing::ValuesIn(MapCases()), CaseName);
}  // namespace
