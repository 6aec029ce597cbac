// The gameplay interface: counters, boss banner, rope gauge, end screens, transitions
// and the scene loader, on the real scene.
#include "tests/game/GameFixture.h"
#include "game/npc/Npc.h"
#include "game/ui/BossTitle.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphic.h"
#include "game/ui/LevelEndScreen.h"
#include "game/widgets/LevelProgressBar.h"
#include "game/ui/SceneLoader.h"
#include "game/widgets/ScrollingUVs.h"
#include "game/ui/TransitionManager.h"
#include "game/ui/UI_Attributes.h"
#include "game/widgets/Ui_Raycast.h"

namespace {

// Starts the real scene on a level of the test's choosing with the tutorial already done, so that
// Level 0 is the one loaded.
class GameUi : public GameFixture {
protected:
    // The default level has three prisoners, three to capture and five moves. A test that needs a
    // boss or other counts passes its own JSON, which replaces Level 0.
    void Start(const std::string& levelJson = LevelJson(3, 3, 5, 0, 0, Prisoners(3))) {
        CompleteTutorial();
        WriteLevel(0, levelJson);
        LoadAndStart();
    }
    // Looked up on each call, so it stays right after a new world or a reload has replaced the
    // manager.
    UI_Attributes* hud() { return gm()->movesLeftUI.get(); }
};

// The move counter shows the limit minus the moves used, 5 - 2 = "3 Left". The capture counter
// clamps to its range, so 4 of 3 reads "3/3" and -2 of 3 reads "0/3".
TEST_F(GameUi, CounterTexts) {
    Start();
    struct Case {
        std::function<void()> act;
        const char* object;
        const char* text;
    };
    // The rows share one HUD and run in order. The second depends on the text left by the first,
    // so it cannot be moved or run alone.
    std::vector<Case> cases = {
        {[&] { hud()->UpdateMoveUI(2, 5); }, "Moves Text", "3 Left"},
        {[&] { hud()->UpdateMoveUI(-1, 5); }, "Moves Text", "3 Left"},  // negative: unchanged
        {[&] { hud()->UpdatePrisonerCapturedUI(4, 3); }, "Prisoner Text", "3/3"},
        {[&] { hud()->UpdatePrisonerCapturedUI(-2, 3); }, "Prisoner Text", "0/3"},
        {[&] { hud()->UpdatePrisonerCapturedUI(1, 3); }, "Prisoner Text", "1/3"},
        {[&] { hud()->Init(Level{0, 3, 0, 0, 3, 1, 4, 20}, 0); }, "Level Label", "Tutorial"},
        {[&] { hud()->Init(Level{0, 3, 0, 0, 3, 1, 4, 20}, 7); }, "Level Label", "Level 7"},
        {[&] { hud()->Init(Level{0, 3, 0, 0, 3, 1, 4, 20}, 7); }, "Moves Text", "4 Left"},
        {[&] { hud()->Init(Level{0, 3, 0, 0, 3, 1, 4, 20}, 7); }, "Prisoner Text", "0/4"},
    };
    for (auto& c : cases) {
        c.act();
        EXPECT_EQ(Text(c.object), c.text);
    }
    EXPECT_EQ(Text("Level Label"), "Level 7");
    hud()->UpdateBossCapturedUI(5, 2);  // its holder is hidden on this level
    // The text is read from the component because its holder is hidden, and a lookup by name does
    // not find objects under a hidden parent. Five of two is clamped to "2/2".
    EXPECT_EQ(hud()->bossTmp->text(), "2/2");
}

TEST_F(GameUi, HoldersHideForObjectivesTheLevelDoesNotHave) {
    Start(LevelJson(3, 3, 5, 0, 0, Prisoners(3)));
    EXPECT_FALSE(Active("Boss Holder"));
    EXPECT_TRUE(Active("Prisoner Holder"));
    EXPECT_EQ(Text("Prisoner Text"), "0/3");
    // Init only hides holders. The first level had already hidden the boss holder, so it stays
    // hidden although this level asks for a boss.
    hud()->Init(Level{1, 0, 0, 0, 0, 1, 3, 20}, 1);  // only a boss is asked for
    EXPECT_FALSE(Active("Prisoner Holder"));
    // The text object itself was not switched off; it cannot be found because its parent holder is
    // inactive.
    EXPECT_EQ(GameObject::Find("Prisoner Text"), nullptr);
    EXPECT_FALSE(Active("Boss Holder")) << "a holder is never shown again";
}

// The boss counter counts the boss when the rope takes it, not only when the level starts.
TEST_F(GameUi, BossCounterCountsTheTakenBoss) {
    // The raw string starts with a comma because it is appended to the list that Prisoners(1)
    // produces. With captureTries at 2, the first call to Dead returns false and the second takes
    // the boss.
    Start(LevelJson(1, 1, 3, 1, 1,
                    Prisoners(1) + R"(, {"template": "Boss", "position": [3, 0, 2], "overrides": {"captureTries": 2}})"));
    ASSERT_TRUE(Active("Boss Holder"));
    EXPECT_EQ(Text("Boss Text"), "0/1");
    Npc* boss = GameObject::Find("Boss 1")->GetComponent<Npc>();
    // The counters follow when the rope that made the capture is gone, as it checks the level.
    EXPECT_FALSE(boss->Dead(false));
    // Dead alone does not refresh the texts; this check does, so it has to follow each capture
    // before a counter is read.
    lm()->CheckIsLevelFinished();
    EXPECT_EQ(Text("Boss Text"), "0/1") << "a capture that does not take the boss is not counted";
    EXPECT_TRUE(boss->Dead(false));
    lm()->CheckIsLevelFinished();
    EXPECT_EQ(Text("Boss Text"), "1/1");
    // One of two, although only the boss was taken: this counter covers the prisoner and the boss
    // together.
    EXPECT_EQ(Text("Prisoner Text"), "1/2") << "the capture counter counts it as before";
}

// The banner fills for animateDuration, rests until animateDelay, then empties for another
// animateDuration. The test follows that timeline using the component's own values, so retuning
// them does not break it.
TEST_F(GameUi, BossBannerSweepsInStaysAndSweepsOutOnBossLevelsOnly) {
    Start(LevelJson(2, 2, 3, 0, 0, Prisoners(2)));
    EXPECT_FALSE(Active("Boss Banner"));
    NewWorld();
    // Overwrites the same Level 0. The tutorial flag from Start is still set, so the new world
    // loads this level and not the tutorial.
    WriteLevel(0, LevelJson(1, 1, 3, 1, 1, Prisoners(1) + ", {\"template\": \"Boss\"}"));
    LoadAndStart();
    BossTitle* title = gm()->bossTitle.get();
    ASSERT_TRUE(Active("Boss Banner"));
    EXPECT_TRUE(Active("Boss Holder")) << "a boss level keeps the boss counter";
    Run(title->animateDuration + 0.05f);
    EXPECT_NEAR(title->top->fillAmount(), 1.0f, 1e-4f);
    EXPECT_NEAR(title->bottom->fillAmount(), 1.0f, 1e-4f);
    // The first run took animateDuration + 0.05 s, so this one ends about 0.05 s past
    // animateDelay: the sweep out has only just begun and the banner is still active.
    Run(title->animateDelay - title->animateDuration);
    EXPECT_TRUE(Active("Boss Banner")) << "it stays until animateDelay";
    Run(title->animateDuration + 0.05f);
    EXPECT_NEAR(title->bottom->fillAmount(), 0.0f, 1e-4f);
    EXPECT_FALSE(Active("Boss Banner"));
    bool called = false;
    title->PlayBossTitle([&] { called = true; });
    // One full play lasts animateDelay + animateDuration. The callback belongs to the end of it,
    // and the extra 0.1 s absorbs frame rounding.
    Run(title->animateDelay + title->animateDuration + 0.1f);
    EXPECT_TRUE(called);
}

// The screen prints the level number it is given, with 0 meaning the tutorial; adding one to the
// stored index is left to the caller.
TEST_F(GameUi, EndScreenHeadersAndCoinLine) {
    Start();
    struct Case {
        bool win;
        int level;
        double coins;
        const char* header;
        const char* coinLine;
    };
    for (const Case& c : {Case{true, 12, 0, "LEVEL 12\nCOMPLETED", "+0 <sprite=0>"},
                          Case{true, 0, 6, "TUTORIAL \nCOMPLETED", "+6 <sprite=0>"},
                          Case{false, 3, 120, "LEVEL 3\nFAILED", "+120 <sprite=0>"},
                          Case{false, 0, 0, "TUTORIAL \nFAILED", "+0 <sprite=0>"}}) {
        Korvane::LevelEndScreenBase* screen = c.win ? gm()->_winScreen.get() : gm()->_loseScreen.get();
        // The texts are filled in during this call, so they can be read without running a frame,
        // and the same screen can be shown again for the next case.
        screen->ShowEndScreen(c.level, c.coins);
        EXPECT_EQ(screen->headerText->text(), c.header);
        EXPECT_EQ(screen->moneyEarnedText->text(), c.coinLine);
    }
    // Whole amounts print without decimals, as the rows above show with 6 and 120, but a fraction
    // is kept.
    EXPECT_EQ(Korvane::CoinsText(2.5), "2.5");
}

// Steps through one timeline: the haptic and confetti at 0.8 s, the pop settled and the shine on
// by 1.2 s, the coins visible by 1.5 s and the button at full size by 2.0 s.
TEST_F(GameUi, WinEntrance) {
    Start();
    Run(0.6f);
    auto* screen = static_cast<Korvane::GenericEndScreen*>(gm()->_winScreen.get());
    // Dropped so that the counts below hold only what this screen triggers.
    haptics.clear();
    double t0 = Time::time();
    screen->ShowEndScreen(4, 10);
    EXPECT_EQ(screen->_rootCanvasGroup->alpha(), 0.0f);
    Run(0.75f);
    EXPECT_TRUE(haptics.empty());
    EXPECT_FALSE(Active("Confetti"));
    Run(0.1f);
    ASSERT_EQ(haptics.size(), 1u);
    EXPECT_EQ(haptics[0].first, HapticKind::Success);
    // Events can only land on a frame, so the beat is allowed to be off by 0.03 s.
    EXPECT_NEAR(haptics[0].second - t0, 0.8, 0.03);
    EXPECT_TRUE(Active("Confetti"));
    EXPECT_TRUE(Active("Glow"));
    EXPECT_NEAR(screen->_banner->anchoredPosition().x, 0.0f, 1e-3f);
    EXPECT_FALSE(screen->_scrollingShine->enabled());
    EXPECT_EQ(screen->_moneyEarnedCanvasGroup->alpha(), 0.0f) << "the coins wait for the pop to settle";
    Run(0.35f);  // 1.2 s
    EXPECT_TRUE(screen->_scrollingShine->enabled());
    EXPECT_NEAR(screen->_scaleContainer->localScale().x, 1.0f, 1e-4f);
    // Now 1.5 s in: late enough for the coins to have faded in, early enough that the button has
    // not begun to grow.
    Run(0.3f);
    EXPECT_NEAR(screen->_moneyEarnedCanvasGroup->alpha(), 1.0f, 1e-4f);
    EXPECT_LT(screen->interactionButton->localScale().x, 0.01f) << "the button waits until 1.65 s";
    Run(0.5f);  // 2.0 s
    EXPECT_NEAR(screen->interactionButton->localScale().x, 1.0f, 1e-4f);
    EXPECT_EQ(haptics.size(), 1u);
}

// Runs a function in its Update, as the game's own components and routines show the
// end screens: after the frame's clock has moved.
struct CallInUpdate : Component {
    std::function<void()> fn;
    void Update() override {
        if (!fn) return;
        // The function is taken out and the member cleared before the call, so it runs once and
        // may itself set a new one. The explicit nullptr is needed because a moved-from
        // std::function is not guaranteed to be empty.
        auto f = std::move(fn);
        fn = nullptr;
        f();
    }
};

// Shown inside a frame, the entrance counts from that frame: the haptic lands exactly on
// its beat after the screen's frame (0.8 s win, 0.65 s lose) at any frame rate, in the
// frame that draws the pop it marks; the screen's first frame draws the entrance's start.
TEST_F(GameUi, EndScreenHapticLandsOnItsBeatWhenShownInsideAFrame) {
    struct Case {
        bool win;
        float dt;
        int frames;  // from the screen's frame to the haptic's
    };
    // The frame counts are the beat times the frame rate: 0.8 x 60 = 48, 0.8 x 30 = 24, 0.65 x 60
    // = 39 and 0.65 x 20 = 13.
    for (const Case& c : {Case{true, 1.0f / 60, 48}, Case{true, 1.0f / 30, 24}, Case{false, 1.0f / 60, 39},
                          Case{false, 1.0f / 20, 13}}) {
        SCOPED_TRACE(std::string(c.win ? "win" : "lose") + " at " + std::to_string(1.0f / c.dt) + " fps");
        Start();
        Run(0.6f);
        auto* screen = static_cast<Korvane::GenericEndScreen*>(c.win ? gm()->_winScreen.get() : gm()->_loseScreen.get());
        auto* caller = GameObject::Create("Caller")->AddComponent<CallInUpdate>();
        caller->fn = [screen] { screen->ShowEndScreen(4, 10); };
        haptics.clear();
        // The caller's Update shows the screen during this frame, which therefore counts as frame
        // 0 of the entrance.
        world->RunFrame(c.dt);
        const uint64_t shown = Time::frameCount();
        EXPECT_EQ(screen->_rootCanvasGroup->alpha(), 0.0f) << "the first frame is already into the fade";
        int64_t hapticFrame = -1;
        float scaleThen = 0;
        // The limit of 200 frames keeps a missing haptic from hanging the test; hapticFrame then
        // stays -1 and the comparison below fails.
        for (int i = 0; i < 200 && hapticFrame < 0; ++i) {
            world->RunFrame(c.dt);
            if (!haptics.empty()) {
                hapticFrame = static_cast<int64_t>(Time::frameCount() - shown);
                // Sampled in the very frame of the haptic, because the pop is at its peak of 1.15
                // only briefly before it settles back to 1.
                scaleThen = screen->_scaleContainer->localScale().x;
            }
        }
        EXPECT_EQ(hapticFrame, c.frames);
        EXPECT_NEAR(scaleThen, 1.15f, 1e-4f) << "the haptic came away from the pop's peak";
        EXPECT_EQ(haptics.size(), 1u);
    }
}

// Here the coins come in early, before the haptic, and neither the shine nor the confetti is used.
// The runs add up to 0.58, 0.68 and 1.98 s, which puts the 0.65 s beat between the first two.
TEST_F(GameUi, LoseEntrance) {
    Start();
    Run(0.6f);
    auto* screen = static_cast<Korvane::GenericEndScreen*>(gm()->_loseScreen.get());
    haptics.clear();
    double t0 = Time::time();
    screen->ShowEndScreen(4, 10);
    Run(0.58f);
    EXPECT_NEAR(screen->_moneyEarnedCanvasGroup->alpha(), 1.0f, 1e-4f) << "with the banner slide";
    EXPECT_TRUE(haptics.empty());
    Run(0.1f);
    ASSERT_EQ(haptics.size(), 1u);
    EXPECT_EQ(haptics[0].first, HapticKind::Failure);
    EXPECT_NEAR(haptics[0].second - t0, 0.65, 0.03);
    Run(1.3f);
    EXPECT_NEAR(screen->interactionButton->localScale().x, 1.0f, 1e-4f);
    EXPECT_NEAR(screen->_bannerCanvasGroup->alpha(), 1.0f, 1e-4f);
    EXPECT_FALSE(screen->_scrollingShine->enabled());
    EXPECT_FALSE(Active("Confetti"));
    EXPECT_EQ(GameObject::Find("Lose Screen")->GetComponentInChildren<UiImage>(true) != nullptr, true);
    EXPECT_EQ(haptics.size(), 1u);
}

TEST_F(GameUi, RopeGauge) {
    Start();
    Korvane::LevelProgressBar* bar = gm()->ropeLengthProgress.get();
    Slider* slider = bar->_progressSlider.get();
    EXPECT_EQ(Text("Rope Text"), "20m Rope") << "the player's rope length is shown";
    bar->SetProgressText("35");
    EXPECT_EQ(Text("Rope Text"), "35m Rope");

    // Sets a recognisable value directly on the slider, so an update that was wrongly let through
    // would move it away from 3.
    slider->SetValue(3);
    bar->UpdateProgressBar(10);
    Run(0.2f);
    EXPECT_EQ(slider->value(), 3.0f) << "no updates before the range is set";

    bar->SetProgressBarValues(0, 35);
    // Resetting puts the gauge at the top of its range, here 35, meaning that the whole rope is
    // left.
    bar->ResetProgress();
    EXPECT_EQ(slider->value(), 35.0f);
    bar->UpdateProgressBar(10);
    // Caught halfway: after 0.05 s the value lies between 35 and 10, which shows that it glides;
    // by 0.15 s it has arrived.
    Run(0.05f);
    EXPECT_GT(slider->value(), 10.0f);
    EXPECT_LT(slider->value(), 35.0f);
    Run(0.1f);
    EXPECT_NEAR(slider->value(), 10.0f, 1e-4f);

    // The value -1 is a command, not a length: it fills the gauge to its maximum and locks it
    // until SetProgressBarValues is called again.
    bar->UpdateProgressBar(-1);
    Run(0.15f);
    EXPECT_NEAR(slider->value(), 35.0f, 1e-4f) << "-1 fills the bar";
    bar->UpdateProgressBar(5);
    Run(0.15f);
    EXPECT_NEAR(slider->value(), 35.0f, 1e-4f) << "and blocks updates";
    bar->SetProgressBarValues(0, 35);
    bar->UpdateProgressBar(5);
    Run(0.15f);
    EXPECT_NEAR(slider->value(), 5.0f, 1e-4f) << "until the range is set again";
}

// Rounding down means 99.9 percent still reads 99, so the text cannot claim 100 early.
TEST_F(GameUi, LoaderTextTruncates) {
    EXPECT_EQ(Korvane::LoadingText(0.457f), "Loading 45%");
    EXPECT_EQ(Korvane::LoadingText(0.0f), "Loading 0%");
    EXPECT_EQ(Korvane::LoadingText(0.999f), "Loading 99%");
}

TEST_F(GameUi, LoaderWithoutProgressStillFillsTheBarAtNinetyPercent) {
    Start();
    Korvane::SceneLoader* loader = Korvane::SceneLoader::Instance.get();
    // Turns off only the visible bar. Its fill and text are still updated behind the scenes, which
    // is why they are read from the components below.
    loader->_showProgress = false;
    loader->LoadScene(kGameplaySceneIndex);
    EXPECT_TRUE(Active("Loading Circle"));
    EXPECT_FALSE(Active("Loading Bar"));
    EXPECT_TRUE(Korvane::SceneLoader::backgroundLoadingPriorityLow);
    // The load operation exists only after the loader's wait of 0.5 s; without this run the loop
    // below would end at once and sawFull would stay false.
    Run(0.5f);
    bool sawFull = false;
    for (int i = 0; i < 30 && loader->currentOperation(); ++i) {
        if (loader->currentOperation()->progress >= 0.9f) {
            sawFull = loader->_progressBar->fillAmount() == 1.0f && loader->_progressText->text() == "Loading 100%";
            // Stops at the first match, since the next pass would assign sawFull again.
            if (sawFull) break;
        }
        Frame();
    }
    EXPECT_TRUE(sawFull);
    EXPECT_FALSE(Active("Loading Bar"));
    Run(0.2f);
    EXPECT_FALSE(Active("Loading Circle"));
    EXPECT_FALSE(Korvane::SceneLoader::backgroundLoadingPriorityLow);
}

TEST_F(GameUi, LoaderShowsProgressWhileLoading) {
    Start();
    // This pointer stays usable throughout, because the loader outlives the scene it replaces.
    Korvane::SceneLoader* loader = Korvane::SceneLoader::Instance.get();
    loader->LoadScene(kGameplaySceneIndex);
    EXPECT_EQ(loader->_progressText->text(), "Loading 0%");
    EXPECT_TRUE(Active("Loading Bar"));
    Run(0.5f);
    std::vector<std::string> shown;
    for (int i = 0; i < 30 && loader->currentOperation(); ++i) {
        // Each text is recorded before its frame runs, so the list holds what was on show while
        // the operation was active.
        shown.push_back(loader->_progressText->text());
        Frame();
    }
    ASSERT_GE(shown.size(), 2u);
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Loading 100%"), shown.end());
    EXPECT_FALSE(Active("Loading Group"));
}

TEST_F(GameUi, ZoomTransitionCoversFromNothingAndUncoversFromFull) {
    Start();
    Run(0.6f);
    Korvane::TransitionManager* tm = gm()->_transitionManager.get();
    tm->_type = Korvane::TransitionManager::TransitionType::Zoom;
    Transform* image = tm->_transitionImage->transform();
    // Counters instead of flags, so that a callback run twice would be noticed.
    int covered = 0, uncovered = 0;
    tm->StartTransition(0.4f, [&] { ++covered; });
    EXPECT_TRUE(Active("Transition Panel"));
    EXPECT_EQ(image->localScale().x, 0.0f);
    Run(0.2f);
    // Halfway through the 0.4 s the scale is about half, with 0.06 allowed for frame steps.
    EXPECT_NEAR(image->localScale().x, 0.5f, 0.06f);
    Run(0.25f);
    EXPECT_EQ(covered, 1);
    EXPECT_TRUE(Active("Transition Panel")) << "covering leaves the panel up";
    // An arbitrary scale is planted so that the check after StopTransition proves the start value
    // is set, not just left over from covering.
    image->SetLocalScale(Vector3(0.3f));
    tm->StopTransition(0.4f, [&] { ++uncovered; });
    EXPECT_EQ(image->localScale().x, 1.0f) << "zoom uncovering starts from full scale";
    Run(0.45f);
    EXPECT_EQ(uncovered, 1);
    EXPECT_FALSE(Active("Transition Panel"));
    EXPECT_EQ(covered, 1);
}

// Uses a real touch at the button's centre instead of Click, because the question is whether the
// raycast sees the press as landing on the interface.
TEST_F(GameUi, PressesOnButtonsCountAsInterface) {
    Start();
    Run(0.6f);
    gm()->LevelComplete();
    Run(2.0f);
    auto centre = EventSystem::ScreenCenterOf(GameObject::Find("NextButton"));
    ASSERT_TRUE(centre.has_value());
    Input::QueueTouchDown(0, *centre);
    Frame();
    EXPECT_TRUE(Ui_Raycast::instance->IsUiClicked());
    Input::QueueTouchUp(0, *centre);
    Frame();
}

}  // namespace
