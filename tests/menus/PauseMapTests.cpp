// Pause, settings and the level map in the real gameplay scene.
#include <gtest/gtest.h>

#include "engine/audio/Audio.h"
#include "engine/ui/EventSystem.h"
#include "game/camera/PanAndZoom.h"
#include "engine/vcam/VirtualCamera.h"
#include "game/economy/CurrencyManager.h"
#include "game/core/LevelRecords.h"
#include "game/game/LevelProgress.h"
#include "tests/rope_game/RopeGameFixture.h"
#include "engine/services/Application.h"
#include "game/settings/GameSettings.h"
#include "game/ui/LevelMap.h"
#include "game/ui/StarRow.h"

namespace {
class MenuTest : public RopeGameTest {
protected:
    void TearDown() override {
        // Switches are process-wide; the next test starts with all on.
        Audio::SetBusEnabled(AudioBus::Effects, true);
        Audio::SetBusEnabled(AudioBus::Music, true);
        Haptics::SetEnabled(true);
        LevelProgress::ClearReplay();
        RopeGameTest::TearDown();
    }
    // A loop around the named NPC, as a finger draws it.
    void Circle(const std::string& name, float seconds) {
        PlayScript("{\"steps\": [{\"at\": 0.05, \"circle\": {\"around\": [\"" + name +
                       "\"], \"radius\": 1.6}, \"duration\": 0.8}]}",
                   seconds);
    }
    int64_t Coins() { return gm()->coinManager->currencyOwned; }
};
}  // namespace

TEST_F(MenuTest, PauseHoldsTheGamesTimeAndRefusesDrawingUntilResumed) {
    LoadLevel({Placed("Prisoner", 0, 2), Placed("Prisoner", -3.5f, -4)}, {}, 2);
    // A drawing under way when the window loses focus is dropped, not spent.
    Down(-2, -1);
    Move(-1, -1);
    Move(0, -1);
    ASSERT_TRUE(dr()->drawingInitiated);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.3f);
    Application::NotifyLifecycle(AppLifecycle::FocusLost);
    Frame();
    ASSERT_TRUE(gm()->paused);
    EXPECT_TRUE(Active("Pause Panel")) << "focus loss shows the same panel";
    EXPECT_FALSE(dr()->drawingInitiated);

    const double t = Time::time();
    const uint64_t steps = Time::fixedStepCount();
    for (float x : {1.0f, 2.0f, 3.0f}) Move(x, -1);
    Up(ScreenOf(3, -1));
    Run(1.0f);
    EXPECT_EQ(Time::time(), t) << "game time moved while paused";
    EXPECT_EQ(Time::fixedStepCount(), steps) << "physics stepped while paused";
    EXPECT_EQ(Time::timeScale(), 0.0f);
    EXPECT_EQ(lm()->drawMoves, 0);
    EXPECT_EQ(Raised("onRopeDrawnEvent"), 0);
    // A press while paused starts nothing, even where no panel covers it.
    GameObject* panel = GameObject::Find("Pause Panel");
    ASSERT_NE(panel, nullptr);
    panel->SetActive(false);
    Stroke(Line(-2, -1, 2, -1, 8));
    EXPECT_EQ(Raised("onRopeDrawnEvent"), 0);
    EXPECT_FALSE(dr()->drawingInitiated);
    panel->SetActive(true);

    ASSERT_TRUE(Click("ResumeButton"));
    Frame();
    EXPECT_FALSE(gm()->paused);
    EXPECT_FALSE(Active("Pause Panel"));
    EXPECT_EQ(Time::timeScale(), 1.0f) << "the dropped drawing's slow motion does not come back";
    Run(0.5f);
    EXPECT_GT(Time::time(), t);
    Stroke(Line(-2, -1, 2, -1, 8));
    Run(0.5f);
    EXPECT_EQ(lm()->drawMoves, 1) << "drawing works again after resume";
}

TEST_F(MenuTest, RestartSpendsNothingAndKeepsTheLevelIndex) {
    Prefs::SetInt("LevelIndex", 3);
    LoadLevel({Placed("Prisoner", 0, 2), Placed("Prisoner", -3.5f, -4)}, {}, 2);
    Stroke(Line(-2, -1, 2, -1, 8));  // an open rope: one move spent
    Run(1.0f);
    ASSERT_EQ(lm()->drawMoves, 1);
    const int64_t coins = Coins();
    ASSERT_TRUE(Click("PauseButton"));
    Frame();
    ASSERT_TRUE(Click("RestartButton"));
    Run(2.0f);
    ASSERT_NE(gm(), nullptr);
    EXPECT_FALSE(gm()->paused);
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_EQ(lm()->drawMoves, 0) << "the new attempt has all its moves";
    EXPECT_EQ(Prefs::GetInt("LevelIndex"), 3);
    EXPECT_EQ(gm()->_levelIndex, 3);
    EXPECT_EQ(Coins(), coins) << "a restart neither pays nor charges";
    EXPECT_EQ(CountAnalytics("level_completed") + CountAnalytics("level_failed"), 0);
    EXPECT_TRUE(screens.empty());
}

TEST_F(MenuTest, AReplayedLevelPaysLikeAWinButNeverMovesTheIndexBack) {
    Prefs::SetInt("LevelIndex", 3);
    LoadLevel({Placed("Prisoner", 0, 2), Placed("Prisoner", -3.5f, -4)}, {}, 1);
    ASSERT_TRUE(Click("MapButton"));
    Frame();
    EXPECT_TRUE(gm()->paused) << "the map holds the game still";
    Click("MapNode 6");  // locked: nothing happens
    EXPECT_EQ(LevelProgress::pendingReplay(), -1);
    EXPECT_TRUE(gm()->levelMap->isOpen());
    // The wheel scrolls the map; the camera behind it keeps its zoom.
    const double scroll = gm()->levelMap->scroll();
    GroupComposer* lens = gm()->cameraPinchZoom->groupComposer.get();
    ASSERT_NE(lens, nullptr);
    const float fov = lens->minimumFOV;
    Input::QueueScroll(-2);
    Run(0.5f);
    EXPECT_LT(gm()->levelMap->scroll(), scroll);
    EXPECT_EQ(lens->minimumFOV, fov) << "the wheel zoomed the camera behind the map";
    ASSERT_TRUE(Click("MapNode 2"));
    Run(2.0f);
    ASSERT_TRUE(gm()->replaying);
    EXPECT_EQ(gm()->_levelIndex, 1);
    EXPECT_EQ(Text("Level Label"), "Level 2");

    const int64_t before = Coins();
    Circle("Prisoner 1", 4.0f);
    ASSERT_EQ(screens.size(), 1u) << log.All();
    EXPECT_EQ(screens[0].name, "win");
    EXPECT_EQ(screens[0].level, 2);
    Run(2.5f);  // the button scales in at the end of the entrance
    ASSERT_TRUE(Click("NextButton"));
    Run(3.0f);
    EXPECT_EQ(Prefs::GetInt("LevelIndex"), 3) << "the replay moved the progress";
    EXPECT_FALSE(gm()->replaying) << "after a replay the stored level comes back";
    EXPECT_EQ(gm()->_levelIndex, 3);
    // As any win: the capture's 3 coins paid twice over, then the grant of those 6,
    // paid twice over again.
    EXPECT_EQ(Coins() - before, 6 + 12);
    EXPECT_EQ(LevelProgress::Stars(1), 3) << "won with the first of three moves";
}

TEST_F(MenuTest, StarsFollowMovesLeftAndShowOnTheWinScreenAndTheMap) {
    struct Case {
        int left, limit, stars;
    };
    for (const Case& c : {Case{2, 3, 3}, {1, 3, 2}, {0, 3, 1}, {3, 5, 3}, {2, 5, 2}, {1, 1, 3}, {0, 1, 1}, {-1, 3, 1}})
        EXPECT_EQ(LevelProgress::StarsFor(c.left, c.limit), c.stars) << c.left << " of " << c.limit;

    Prefs::SetInt("LevelIndex", 0);
    LoadLevel({Placed("Prisoner", 0, 2), Placed("Prisoner", -3.5f, -4)}, {}, 1, 3);
    Stroke(Line(-2, -1, 2, -1, 8));  // a miss: two of three moves left
    Run(1.0f);
    Circle("Prisoner 1", 4.0f);
    ASSERT_EQ(screens.size(), 1u) << log.All();
    ASSERT_TRUE(gm()->winStars);
    EXPECT_EQ(gm()->winStars->shown(), 2);
    EXPECT_EQ(Prefs::GetString("LevelStars"), "2");
    // A worse win later keeps the best.
    EXPECT_EQ(LevelProgress::RecordStars(0, 1), 2);
    // After the win the map shows the way on: this level done with its stars.
    Run(2.5f);
    ASSERT_TRUE(Click("NextButton"));
    Run(0.3f);  // the button's press animation plays first
    LevelMap* map = gm()->levelMap.get();
    ASSERT_TRUE(map && map->isOpen());
    EXPECT_EQ(map->current(), 1);
    EXPECT_EQ(Text("Map Title"), "NEXT: LEVEL 2");
    GameObject* node = GameObject::Find("MapNode 1");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetComponentInChildren<StarRow>()->shown(), 2);
    // The level just won can be picked there already: the win is stored, then it replays.
    ASSERT_TRUE(Click("MapNode 1"));
    Run(3.0f);
    EXPECT_EQ(Prefs::GetInt("LevelIndex"), 1);
    EXPECT_TRUE(gm()->replaying);
    EXPECT_EQ(gm()->_levelIndex, 0);
}

TEST_F(MenuTest, SettingsSurviveARestartOfTheGameAndVibrationOffSilencesHaptics) {
    LoadLevel({Placed("Prisoner", 0, 2)});
    ASSERT_TRUE(Click("PauseButton"));
    Frame();
    ASSERT_TRUE(Click("SettingsButton"));
    Frame();
    EXPECT_FALSE(Active("Pause Panel"));
    for (const char* toggle : {"MusicToggle", "VibrationToggle"}) ASSERT_TRUE(Click(toggle)) << toggle;
    Frame();
    EXPECT_EQ(Text("MusicToggle Label"), "OFF");
    EXPECT_EQ(Text("SoundEffectsToggle Label"), "ON");
    EXPECT_FALSE(Audio::busEnabled(AudioBus::Music));
    haptics.clear();
    Haptics::Heavy();
    EXPECT_TRUE(haptics.empty()) << "vibration off still played a pulse";
    ASSERT_TRUE(Click("SettingsBackButton"));
    Frame();
    EXPECT_TRUE(Active("Pause Panel"));

    // The game closes and starts again: a new store over the same file, switches reset.
    world.reset();
    prefs.reset();
    Haptics::SetEnabled(true);
    Audio::SetBusEnabled(AudioBus::Music, true);
    prefs = PrefStore::OpenFile(dir.File("prefs.json"));
    Prefs::SetStore(prefs.get());
    NewWorld();
    LoadLevel({Placed("Prisoner", 0, 2)});
    EXPECT_FALSE(GameSettings::music());
    EXPECT_FALSE(GameSettings::vibration());
    EXPECT_TRUE(GameSettings::soundEffects());
    EXPECT_FALSE(Audio::busEnabled(AudioBus::Music));
    EXPECT_TRUE(Audio::busEnabled(AudioBus::Effects));
    EXPECT_FALSE(Haptics::enabled());
    EXPECT_EQ(Audio::Play("music", VoiceParams{AudioBus::Music}), 0) << "music off starts no music";
}

TEST_F(MenuTest, AnOldPreferenceFileLoadsUnchanged) {
    // A save from before the map, the stars and the switches existed.
    const std::string old =
        R"({"version":1,"ints":{"LevelIndex":2,"TutorialCompleted":1,"RopeLength":24,"RopeLength Cost":150,)"
        R"("ExtraMoves":0,"ExtraMoves Cost":50},"strings":{"CoinsOwned":"75"}})";
    Prefs::SetStore(nullptr);
    prefs.reset();
    WriteFile(dir.File("prefs.json"), old);
    prefs = PrefStore::OpenFile(dir.File("prefs.json"));
    Prefs::SetStore(prefs.get());
    ASSERT_EQ(prefs->loadedFrom(), PrefsSource::Main);
    const auto keysBefore = prefs->Keys();
    LoadLevel({Placed("Prisoner", 0, 2)});
    EXPECT_EQ(gm()->_levelIndex, 2);
    EXPECT_EQ(Coins(), 75);
    EXPECT_FLOAT_EQ(upgrades()->ropeLength, 24.0f);
    EXPECT_TRUE(GameSettings::soundEffects() && GameSettings::music() && GameSettings::vibration());
    EXPECT_EQ(LevelProgress::Stars(0), 0);
    ASSERT_TRUE(Click("MapButton"));
    Frame();
    EXPECT_EQ(gm()->levelMap->current(), 2) << "two levels done, the third current";
    EXPECT_EQ(prefs->Keys(), keysBefore) << "loading and looking wrote new keys";
}

TEST_F(MenuTest, AVeryLongCareerStillDrawsItsMapAroundTheCurrentLevel) {
    Prefs::SetInt("LevelIndex", 2147483000);
    LoadLevel({Placed("Prisoner", 0, 2)});
    ASSERT_TRUE(Click("MapButton"));
    Frame();
    GameObject* current = GameObject::Find("MapNode 2147483001");
    GameObject* before = GameObject::Find("MapNode 2147483000");
    ASSERT_NE(current, nullptr);
    ASSERT_NE(before, nullptr);
    const Vector2 a = current->GetComponent<RectTransform>()->anchoredPosition();
    const Vector2 b = before->GetComponent<RectTransform>()->anchoredPosition();
    EXPECT_NEAR(a.y - b.y, gm()->levelMap->spacing, 1.0f) << "neighbours lost their spacing far out on the path";
    EXPECT_LT(std::abs(a.y), 960.0f) << "the current level is off the screen";
}

// The boss banner runs on the game's time: a pause holds it mid-sweep. Its bars hide
// under the panel (they stood out beside the card) and finish after the resume.
TEST_F(MenuTest, TheBossBannerHidesWhilePausedAndFinishesAfterTheResume) {
    LoadShippedLevel(28);
    ASSERT_TRUE(Active("Boss Banner")) << "the banner plays at the start of a boss level";
    ASSERT_TRUE(Click("PauseButton"));
    Frame();
    ASSERT_TRUE(Active("Pause Panel"));
    EXPECT_FALSE(Active("Boss Banner")) << "the frozen banner shows beside the pause panel";
    Run(4.0f);
    EXPECT_FALSE(Active("Boss Banner"));
    ASSERT_TRUE(Click("ResumeButton"));
    Frame();
    EXPECT_TRUE(Active("Boss Banner")) << "the banner did not come back to finish";
    Run(3.0f);
    EXPECT_FALSE(Active("Boss Banner")) << "the banner never finished";
    ASSERT_TRUE(Click("PauseButton"));
    Frame();
    EXPECT_FALSE(Active("Boss Banner")) << "a pause after the banner brought it back";
}

// The coin counter draws over the end screens (coins fly into it), but a panel that
// dims the game covers it like the rest of the HUD; the level map leaves it on top.
TEST_F(MenuTest, DimmingPanelsCoverTheCoinCounterTheMapDoesNot) {
    LoadLevel({Placed("Prisoner", 0, 2), Placed("Prisoner", -3.5f, -4)}, {}, 2);
    Frame();
    auto topAtCounter = [&]() -> std::string {
        std::optional<Vector2> at = EventSystem::ScreenCenterOf(GameObject::Find("Coin Counter"));
        if (!at) return "no counter";
        std::vector<RaycastResult> hits = EventSystem::current()->RaycastAll(*at);
        return hits.empty() ? "nothing" : hits.front().gameObject->name;
    };
    EXPECT_EQ(topAtCounter(), "Coin Counter");
    ASSERT_TRUE(Click("PauseButton"));
    Frame();
    EXPECT_EQ(topAtCounter(), "Pause Panel");
    ASSERT_TRUE(Click("SettingsButton"));
    Frame();
    EXPECT_EQ(topAtCounter(), "Settings Panel");
    ASSERT_TRUE(Click("SettingsBackButton"));
    Frame();
    ASSERT_TRUE(Click("ResumeButton"));
    Frame();
    ASSERT_TRUE(Click("MapButton"));
    Frame();
    EXPECT_EQ(topAtCounter(), "Coin Counter");
}
