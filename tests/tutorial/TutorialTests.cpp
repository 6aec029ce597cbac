// The tutorial overlay in the real scene, and the pointers that trace the gesture.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/game/GameFixture.h"
#include "engine/scene/Renderers.h"
#include "game/tutorial/InfinityPattern.h"
#include "game/tutorial/Tutorial.h"
#include "game/tutorial/TutorialOverlay.h"
#include "game/tutorial/infinityTut.h"

class TutorialScene : public GameFixture {
protected:
    // The two checks aren't opposites: with just one of the two objects active both return false,
    // so a half-hidden overlay passes neither.
    bool OverlayShown() { return Active("Tutorial Hint") && Active("Tutorial Pointer"); }
    bool OverlayHidden() { return !Active("Tutorial Hint") && !Active("Tutorial Pointer"); }
    // Files and stored flags that a test wants to vary have to be written before this call, which
    // loads the scene. The ASSERT ends just this helper, not the calling test.
    void StartTutorial() {
        WriteLevel(-1, LevelJson(2, 2, 3, 0, 0, Prisoners(2)));
        LoadAndStart();
        ASSERT_EQ(gm()->levelTemplatePath, "Levels/Level -1");
    }
};

TEST_F(TutorialScene, ACatchHidesTheOverlayButAnEmptyLoopDoesNot) {
    StartTutorial();
    EXPECT_TRUE(OverlayShown());
    EXPECT_EQ(Text("Tutorial Hint Text"), "Draw a loop around the prisoner");

    RopeRoundTrip();  // a closed loop around nothing: drawn and removed, nobody caught
    Run(0.5f);
    EXPECT_TRUE(OverlayShown());

    Game_Events::onRopeDrawnEvent.Invoke();
    Game_Events::OnNpcCapturedBeforeShrink.Invoke();  // a loop holding an NPC starts to shrink
    EXPECT_TRUE(OverlayHidden());
    Game_Events::OnNpcCapturedBeforeShrink.Invoke();
    EXPECT_TRUE(OverlayHidden()) << "hidden for the rest of this load";
}

TEST_F(TutorialScene, AFailedAttemptHidesItAndTheRetryShowsItAgain) {
    StartTutorial();
    ASSERT_TRUE(OverlayShown());
    Game_Events::onObstacleEvent.Invoke();  // a burned NPC
    // The run of 1.1 s leaves time for the failure to follow the burn, and exactly one raise is
    // expected.
    Run(1.1f);
    ASSERT_EQ(CountRaises("OnLevelFailEvent"), 1);
    EXPECT_TRUE(OverlayHidden());

    // Loading the scene again is the retry; no completion flag has been stored, so the same level
    // comes up.
    world->LoadSceneNow(kGameplaySceneIndex);
    Frame();
    EXPECT_EQ(gm()->levelTemplatePath, "Levels/Level -1") << "still the tutorial";
    EXPECT_TRUE(OverlayShown());
}

TEST_F(TutorialScene, WinningItStoresTheFlagAndItNeverShowsAgain) {
    StartTutorial();
    gm()->LevelComplete();
    EXPECT_EQ(Prefs::GetInt("TutorialCompleted"), 1);
    // Counted while the finished tutorial's scene is still loaded; a reload that added a listener
    // without dropping the old one would exceed it.
    size_t subscribers = Game_Events::OnNpcCapturedBeforeShrink.count();

    world->LoadSceneNow(kGameplaySceneIndex);
    Frame();
    EXPECT_EQ(gm()->levelTemplatePath, "Levels/Level 0");
    EXPECT_TRUE(OverlayHidden());
    EXPECT_TRUE(Active("Upgrade Shop")) << "the shop is back";
    Game_Events::OnLevelFailEvent.Invoke();
    EXPECT_TRUE(OverlayHidden());
    EXPECT_LE(Game_Events::OnNpcCapturedBeforeShrink.count(), subscribers) << "a finished tutorial listens to nothing";
}

TEST_F(TutorialScene, ABrokenTutorialFileIsNamedAndTheBuiltInOverlayServes) {
    // Written before the load so that the overlay meets it there; an empty hint text is refused
    // and the built-in one serves.
    WriteFile(ContentDir() + "/Tutorial.json", R"({"hint": {"text": ""}})");
    StartTutorial();
    EXPECT_EQ(log.Count({"Tutorial.json", "hint.text", "built-in"}), 1) << log.All();
    EXPECT_TRUE(OverlayShown());
    EXPECT_EQ(Text("Tutorial Hint Text"), "Draw a loop around the prisoner");
    // The shipped file goes through the parser as well, so a mistake in it fails here.
    std::string shipped = ReadFile(ROUNDUP_SOURCE_DIR "/content/Tutorial.json");
    EXPECT_EQ(ParseTutorialConfig(shipped, "Tutorial.json").error, "");
}

TEST_F(TutorialScene, OnlyAStoredOneCountsAsCompleted) {
    // A loose check would accept any non-zero value; 2 shows that the flag has to be exactly 1.
    Prefs::SetInt("TutorialCompleted", 2);
    StartTutorial();
    EXPECT_TRUE(OverlayShown());
    EXPECT_FALSE(gm()->tutorial->IsTutorialCompleted());
}

namespace {
constexpr float kDt = 1.0f / 60.0f;
}

struct Pointers : ::testing::Test {
    World world;
    GameObject* pointer = nullptr;
    infinityTut* figure = nullptr;
    TrailRenderer* trail = nullptr;

    void SetUp() override {
        world.AddSystem<TweenSystem>();
        // The pointer is made while a registered scene loads, so it starts with the level clock
        // that its path is measured by. The parent lets tests hide and show it from above.
        world.RegisterScene(9, {"Pointer", [this] {
                                    GameObject* holder = GameObject::Create("Holder");
                                    pointer = GameObject::Create("Hand", holder->transform());
                                    pointer->transform()->SetLocalPosition({1, 2, 0});
                                    trail = pointer->AddComponent<TrailRenderer>();
                                    trail->time = 0.6f;
                                    figure = pointer->AddComponent<infinityTut>();
                                    figure->tr = trail;
                                    figure->speed = Mathf::PI / 0.5f;  // half a figure in 0.5 s
                                }});
        world.LoadSceneNow(9);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.RunFrame(kDt);
    }
};

TEST_F(Pointers, TheFigureEightStartsAtItsCentreAndReachesItsRightEdgeAtPiOverSpeed) {
    Frames(1);
    EXPECT_EQ(figure->startPos, Vector3(1, 2, 0));
    for (int frame = 1; frame < 30; ++frame) {
        // With speed 2 pi the path is x = 3 sin(pi t), y = -sin(2 pi t) from the start position:
        // at 0.25 s about (2.12, -1), at 0.5 s (3, 0). The first frame plus the 29 in this loop
        // make 30, or 0.5 s.
        float t = static_cast<float>(Time::timeSinceLevelLoad());
        Vector3 want = Vector3(1, 2, 0) + Vector3(3 * std::sin(0.5f * figure->speed * t), -std::sin(figure->speed * t), 0);
        Vector3 p = pointer->transform()->localPosition();
        ASSERT_NEAR(p.x, want.x, 1e-4f) << frame;
        ASSERT_NEAR(p.y, want.y, 1e-4f) << frame;
        Frames(1);
    }
    ASSERT_NEAR(Time::timeSinceLevelLoad(), 0.5, 1e-4);
    Vector3 p = pointer->transform()->localPosition();
    EXPECT_NEAR(p.x, 1 + 3, 1e-3f);
    EXPECT_NEAR(p.y, 2, 1e-3f);
    EXPECT_NEAR(p.z, 0, 1e-6f);
}

TEST_F(Pointers, ShowingThePointerClearsItsTrailForATenthOfASecondEvenIfHiddenMeanwhile) {
    Frames(1);
    EXPECT_FLOAT_EQ(trail->time, -1.0f) << "cleared when first shown";
    // With the first frame that makes 8, about 0.13 s, just past the tenth of a second.
    Frames(7);
    EXPECT_FLOAT_EQ(trail->time, 0.6f);

    pointer->transform()->parent()->gameObject()->SetActive(false);
    pointer->transform()->parent()->gameObject()->SetActive(true);
    Frames(2);
    ASSERT_FLOAT_EQ(trail->time, -1.0f);
    pointer->transform()->parent()->gameObject()->SetActive(false);  // hidden before the clear ends
    // Ten hidden frames, about 0.17 s, outlast the clear. If the next showing saved the lifetime
    // it found, it would take the temporary -1 for the authored 0.6 and never bring it back.
    Frames(10);
    pointer->transform()->parent()->gameObject()->SetActive(true);
    Frames(8);
    EXPECT_FLOAT_EQ(trail->time, 0.6f) << "the authored lifetime comes back";
    EXPECT_GT(trail->positionCount(), 0);
}

TEST_F(Pointers, TheCirclingPointerKeepsItsRadiusInTheFloorPlane) {
    GameObject* go = GameObject::Create("Circler");
    go->transform()->SetLocalPosition({0, 1, 0});
    auto* c = go->AddComponent<Korvane::InfinityPattern>();
    for (int i = 0; i < 20; ++i) {
        Frames(1);
        // The angle comes from the running clock, not from the object's age. The circle has a
        // radius of 3 in x and z, and the height of 1 set above must stay untouched.
        float t = static_cast<float>(Time::time());
        Vector3 p = go->transform()->localPosition();
        EXPECT_NEAR(p.x, 3 * std::cos(c->_speed * t), 1e-3f);
        EXPECT_NEAR(p.z, 3 * std::sin(c->_speed * t), 1e-3f);
        EXPECT_FLOAT_EQ(p.y, 1);
    }
}
