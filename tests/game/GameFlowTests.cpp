// The flow of level attempts through the real gameplay scene: level choice, end
// screens and their guards, coins, reloads and analytics.
#include <nlohmann/json.hpp>
#include <set>

#include "tests/game/GameFixture.h"
#include "game/economy/CurrencyManager.h"
#include "game/game/EnvironmentManager.h"
#include "game/game/GameState.h"
#include "game/npc/Npc.h"
#include "game/npc/NpcSpawner.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Graphic.h"
#include "game/ui/SceneLoader.h"
#include "game/widgets/Ui_Raycast.h"

namespace {

// One row of level choice: the saved state and settings that go in, then what the scene must show,
// report and store. Forcing a template changes only which level is loaded; the label, the
// analytics and the stored progress still follow the saved index.
struct ChoiceCase {
    const char* what;
    bool tutorialDone;
    int stored;      // < 0: nothing stored
    // Zero or more forces that template once the tutorial is done, so level 0 can be forced too; a
    // negative value leaves the choice to the stored index.
    int testLevel;
    int maxLevels;
    const char* templatePath;
    const char* label;
    // Zero-based, with -1 for the tutorial, whereas the label and the end screen count ordinary
    // levels from one.
    int analyticsLevel;
    int storedAfterWin;
    int shownNumber;  // passed to the counters and the end screen
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ChoiceCase; without it a failing row would be printed as raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.what; }

// WithParamInterface adds only the parameter. GameFixture already brings in the GoogleTest base
// class, and TestWithParam would bring it in a second time.
class LevelChoice : public GameFixture, public ::testing::WithParamInterface<ChoiceCase> {};

// Each row plays a whole attempt: choose, start, win, press the button, reload. The last
// expectation closes the loop, as the reloaded scene must read back the index that the win stored.
TEST_P(LevelChoice, LoadsTheTemplateShowsTheStoredIndexAndAWinStoresTheNext) {
    const ChoiceCase& c = GetParam();
    for (int n : {-1, 0, 1, 2, 5}) WriteLevel(n, LevelJson(1, 0, 3, 0, 0, Prisoners(1)));
    if (c.tutorialDone) CompleteTutorial();
    // A negative value skips the write, so the key is truly absent, which is not the same state as
    // a stored 0.
    if (c.stored >= 0) Prefs::SetInt("LevelIndex", c.stored);
    Load();
    // Both fields have to be set between Load, which creates the manager, and the first Frame, by
    // whose end the level is chosen. Set any later, they would not affect this attempt.
    gm()->_testLevel = c.testLevel;
    gm()->_maxLevels = c.maxLevels;
    Frame();

    EXPECT_EQ(gm()->levelTemplatePath, c.templatePath);
    EXPECT_EQ(Text("Level Label"), c.label);
    EXPECT_EQ(CountAnalytics("level_started"), 0) << "nothing is reported while the screen is covered";
    Run(0.6f);
    ASSERT_EQ(CountAnalytics("level_started"), 1);
    EXPECT_EQ(analytics[0].level, c.analyticsLevel);

    RopeRoundTrip();  // objectives 0: the first removal wins
    Run(1.6f);
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].name, "win");
    EXPECT_EQ(screens[0].level, c.shownNumber);
    Run(2.0f);  // the button has scaled in
    ASSERT_TRUE(Click("NextButton"));
    Run(1.3f);
    // The default of -99 is a value no row expects, so a key that was not written cannot pass as a
    // stored index.
    EXPECT_EQ(Prefs::GetInt("LevelIndex", -99), c.storedAfterWin);
    EXPECT_EQ(Prefs::GetInt("TutorialCompleted", 0), 1);

    // Ids are compared instead of pointers because a new manager could be allocated at the address
    // of the old one.
    uint64_t first = gm()->InstanceId();
    Run(1.6f);  // transition, loader wait, load
    ASSERT_NE(gm(), nullptr);
    EXPECT_NE(gm()->InstanceId(), first) << "the scene was loaded again";
    EXPECT_EQ(gm()->_levelIndex, c.storedAfterWin);
}

// In the wrapping row 31 % 30 = 1 picks Level 1, while the label shows 31 + 1 = 32 and the win
// stores 32. The tutorial counts as index -1, so winning it stores -1 + 1 = 0, even over the
// stored 4 of the last row.
INSTANTIATE_TEST_SUITE_P(
    GameFlow, LevelChoice,
    ::testing::Values(
        ChoiceCase{"tutorial first", false, -1, -1, 3, "Levels/Level -1", "Tutorial", -1, 0, 0},
        ChoiceCase{"stored 31 of 30 wraps", true, 31, -1, 30, "Levels/Level 1", "Level 32", 31, 32, 32},
        ChoiceCase{"test level 5 forces", true, 0, 5, 30, "Levels/Level 5", "Level 1", 0, 1, 1},
        ChoiceCase{"test level 0 forces", true, 2, 0, 30, "Levels/Level 0", "Level 3", 2, 3, 3},
        ChoiceCase{"negative test level uses stored", true, 2, -4, 30, "Levels/Level 2", "Level 3", 2, 3, 3},
        ChoiceCase{"tutorial before a forced level", false, 4, 5, 30, "Levels/Level -1", "Tutorial", -1, 0, 0}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "stored 31 of 30 wraps"
        // becomes "stored_31_of_30_wraps". Two rows whose texts differ only in punctuation would
        // collide.
        std::string s = info.param.what;
        for (char& ch : s)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return s;
    });

// With no stored index the label reads Level 1, even though the option loads template 2: the
// option picks the content, not the player's progress.
TEST_F(GameFixture, CommandLineLevelSetsTheTestLevel) {
    CompleteTutorial();
    WriteLevel(2, LevelJson(1, 1, 3, 0, 0, Prisoners(1)));
    LoadAndStart(GameOptions{2});
    EXPECT_EQ(gm()->_testLevel, 2);
    EXPECT_EQ(gm()->levelTemplatePath, "Levels/Level 2");
    EXPECT_EQ(Text("Level Label"), "Level 1");
    EXPECT_FALSE(Active("Level Loaded")) << "no debug label in the player's build";
}

// A negative index is treated as 0. The largest int wraps to 2147483647 % 50 = 47, and its label
// is not raised by one, since the sum would not fit in an int.
TEST_F(GameFixture, DamagedStoredIndexFallsBackSafely) {
    CompleteTutorial();
    for (int n : {0, 1, 2}) WriteLevel(n, LevelJson(1, 0, 3, 0, 0, Prisoners(1)));
    struct Case {
        int stored;
        const char* templatePath;
        const char* label;
    };
    for (const Case& c : {Case{-7, "Levels/Level 0", "Level 1"},
                          Case{2147483647, "Levels/Level 47", "Level 2147483647"}}) {  // of 50 shipped
        // The tutorial flag and the level files are set up once, before the loop, and outlast the
        // new world; only the stored index changes per case.
        NewWorld();
        Prefs::SetInt("LevelIndex", c.stored);
        LoadAndStart();
        EXPECT_EQ(gm()->levelTemplatePath, c.templatePath) << c.stored;
        EXPECT_EQ(Text("Level Label"), c.label);
        // The win and the reload are called directly, so the index can be checked without waiting
        // for the screen or its button. Adding one to the largest int is the step that could turn
        // it negative.
        gm()->LevelComplete();
        gm()->ReloadGame(true);
        EXPECT_GE(Prefs::GetInt("LevelIndex"), 0) << "the index never goes negative";
    }
}

// The coin sums to follow: 3 coins pay 6 on arrival, the screen offers 6 x 2 = 12, and the button
// brings the total to 6 + 12 = 18. Level index 0 is shown as level 1.
TEST_F(GameFixture, FailureStoresNothingButStillCreditsTheCoins) {
    CompleteTutorial();
    WriteLevel(0, LevelJson(2, 2, 3, 0, 0, Prisoners(2)));
    LoadAndStart();
    CurrencyManager* coins = gm()->coinManager.get();
    ASSERT_NE(coins, nullptr);
    coins->SpawnCoins2D(Vector3(0), 3);  // a capture: 3 coins, each paid twice over on arrival
    Run(1.5f);
    EXPECT_EQ(coins->currencyOwned, 6);
    EXPECT_EQ(coins->currencyEarnedThisLevel, 6);

    Game_Events::onObstacleEvent.Invoke();
    // The two runs bracket the delay: nothing at 0.95 s, the screen at 1.05 s.
    Run(0.95f);
    EXPECT_TRUE(screens.empty()) << "the lose screen waits 1 s";
    Run(0.1f);
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].name, "lose");
    EXPECT_EQ(screens[0].level, 1);
    EXPECT_EQ(screens[0].coins, 12.0) << "the shown reward is earned x multiplier";
    EXPECT_EQ(Text("Lose Coin Line"), "+12 <sprite=0>");
    EXPECT_EQ(log.Count({"6 coin earned"}), 1);

    Run(1.6f);
    ASSERT_TRUE(Click("RetryButton"));
    Run(1.3f);
    // The old scene is still alive at this point, so the pointer taken at the start may be used.
    // After the next run the scene has been replaced and the manager is fetched again through
    // gm().
    EXPECT_EQ(coins->currencyOwned, 18);
    EXPECT_EQ(Prefs::GetString("CoinsOwned"), "18");
    // The key must be missing altogether, not merely 0, to show that a failure writes no progress;
    // the retry then loads Level 0 again.
    EXPECT_FALSE(Prefs::HasKey("LevelIndex"));
    Run(1.6f);
    ASSERT_NE(gm(), nullptr);
    EXPECT_EQ(gm()->levelTemplatePath, "Levels/Level 0");
    // The total comes back from the saved prefs, while the count for the level starts over at 0.
    EXPECT_EQ(gm()->coinManager->currencyOwned, 18);
    EXPECT_EQ(gm()->coinManager->currencyEarnedThisLevel, 0);
}

// The field first does two jobs: it selects which outcome is triggered first and is the name
// expected for the only screen recorded.
struct GuardCase {
    const char* first;
    const char* shownScreen;
    const char* hiddenScreen;
};

void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.first; }

class EndScreenGuard : public GameFixture, public ::testing::WithParamInterface<GuardCase> {};

// Both outcomes are triggered in the same frame, before any delayed screen can appear. The first
// one owns the screen, yet each outcome is still reported to analytics once.
TEST_P(EndScreenGuard, ASecondOutcomeChangesNothingOnScreenButStillReports) {
    CompleteTutorial();
    WriteLevel(0, LevelJson(1, 1, 3, 0, 0, Prisoners(1)));
    LoadAndStart();
    bool winFirst = std::string(GetParam().first) == "win";
    if (winFirst) {
        gm()->LevelComplete();
        EXPECT_FALSE(gm()->allowRopeDraw);
        gm()->LevelFailed();
    } else {
        gm()->LevelFailed();
        EXPECT_TRUE(gm()->allowRopeDraw) << "a failure leaves drawing to the rules' flag";
        gm()->LevelComplete();
    }
    // Long enough for the delay of either screen to pass, so a wrongly queued second screen would
    // show up here.
    Run(2.5f);
    EXPECT_TRUE(Active(GetParam().shownScreen));
    EXPECT_FALSE(Active(GetParam().hiddenScreen));
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].name, GetParam().first);
    EXPECT_EQ(CountAnalytics("level_completed"), 1);
    EXPECT_EQ(CountAnalytics("level_failed"), 1);
    EXPECT_EQ(Prefs::GetInt("TutorialCompleted"), 1);
}

INSTANTIATE_TEST_SUITE_P(GameFlow, EndScreenGuard,
                         ::testing::Values(GuardCase{"win", "Win Screen", "Lose Screen"},
                                           GuardCase{"lose", "Lose Screen", "Win Screen"}),
                         [](const auto& info) { return std::string(info.param.first) + "First"; });

TEST_F(GameFixture, ReloadKillsTweensRestoresTimeThenCoversAndLoadsThroughTheLoader) {
    CompleteTutorial();
    WriteLevel(0, LevelJson(1, 1, 3, 0, 0, Prisoners(1)));
    LoadAndStart();
    Run(0.6f);
    EXPECT_FALSE(Active("Transition Panel")) << "uncovered";
    // Counts the callbacks on each listed event. Comparing the lists from before and after the
    // reload reveals a subscriber of the old scene that failed to leave, as its count would have
    // grown.
    auto counts = [] {
        return std::vector<size_t>{Game_Events::onRopeDrawnEvent.count(),   Game_Events::onRopeDestroyEvent.count(),
                                   Game_Events::OnLevelWinEvent.count(),    Game_Events::OnLevelFailEvent.count(),
                                   Game_Events::OnNpcsSpawned.count(),      Game_Events::onNpcDeadEvent.count(),
                                   Game_Events::onObstacleEvent.count(),    Game_Events::OnNpcCapturedBeforeShrink.count()};
    };
    std::vector<size_t> subscribersBefore = counts();

    Transform* label = GameObject::Find("Level Label")->transform();
    bool completed = false;
    // Ten seconds outlasts the whole test, so the tween is surely running when the reload comes.
    // The flag then tells a killed tween from one that was forced to its end.
    DOScale(label, 5.0f, 10.0f).OnComplete([&] { completed = true; });
    Time::SetTimeScale(0.3f);
    Korvane::SceneLoader* loader = Korvane::SceneLoader::Instance.get();
    ASSERT_NE(loader, nullptr);

    gm()->ReloadScene();
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_FALSE(Tween::IsTweening(label));
    EXPECT_FALSE(completed);
    EXPECT_TRUE(Active("Transition Panel"));
    auto* image = GameObject::Find("Transition Image")->GetComponent<UiImage>();
    // Read after the kill, so that any later movement of the label can only come from a tween that
    // survived.
    float scaleAtKill = label->localScale().x;
    Run(0.25f);
    EXPECT_NEAR(image->color.a, 0.5f, 0.1f) << "covering, linearly over 0.5 s";
    EXPECT_EQ(label->localScale().x, scaleAtKill);
    Run(0.3f);
    EXPECT_TRUE(Active("Loading Group")) << "the loader took over once covered";
    EXPECT_EQ(loader->currentOperation(), nullptr) << "it waits 0.5 s before the load";
    // Taken as late as possible, while the old manager still exists; the next second covers the
    // rest of the loader's wait and the load itself.
    uint64_t old = gm()->InstanceId();
    Run(1.0f);
    ASSERT_NE(gm(), nullptr);
    EXPECT_NE(gm()->InstanceId(), old);
    EXPECT_FALSE(Active("Loading Group"));
    EXPECT_EQ(Korvane::SceneLoader::Instance.get(), loader) << "the first loader lives on";
    EXPECT_EQ(FindObjectsOfType<Korvane::SceneLoader>(true).size(), 1u) << "the new copy removed itself";
    EXPECT_EQ(counts(), subscribersBefore) << "one callback per live subscriber, none from the old scene";
    Run(0.6f);
    EXPECT_EQ(CountAnalytics("level_started"), 2) << "one per level attempt";
}

TEST_F(GameFixture, NothingCanBeDrawnBeforeTheLevelStarted) {
    CompleteTutorial();
    WriteLevel(0, LevelJson(1, 1, 3, 0, 0, Prisoners(1)));
    LoadAndStart();
    // The same point is pressed before and after the cover clears, so only the cover can account
    // for the different answers.
    Vector2 ground(540, 900);  // open floor once the screen is uncovered
    Input::QueueTouchDown(0, ground);
    Frame();
    ASSERT_NE(Ui_Raycast::instance.get(), nullptr);
    EXPECT_TRUE(Ui_Raycast::instance->IsUiClicked()) << "the covering panel takes the press";
    EXPECT_FALSE(gm()->levelStarted);
    // The finger is lifted before the wait, so the second touch is a new press and not the old one
    // held down.
    Input::QueueTouchUp(0, ground);
    Run(0.6f);
    EXPECT_TRUE(gm()->levelStarted);
    Input::QueueTouchDown(0, ground);
    Frame();
    EXPECT_FALSE(Ui_Raycast::instance->IsUiClicked());
    Input::QueueTouchUp(0, ground);
    Frame();
}

// Were the second press handled too, the coins would reach 6 + 12 + 12 = 30 and the index 2.
TEST_F(GameFixture, ASecondPressOfTheButtonGrantsAndAdvancesOnce) {
    CompleteTutorial();
    WriteLevel(0, LevelJson(1, 0, 3, 0, 0, Prisoners(1)));
    LoadAndStart();
    gm()->coinManager->SpawnCoins2D(Vector3(0), 3);
    Run(1.5f);
    gm()->LevelComplete();
    Run(2.0f);
    ASSERT_TRUE(Click("NextButton"));
    // The frame between the clicks makes them two separate presses, with the first already
    // dispatched when the second arrives.
    Frame();
    ASSERT_TRUE(Click("NextButton"));
    Run(1.3f);
    EXPECT_EQ(Prefs::GetInt("LevelIndex"), 1);
    EXPECT_EQ(gm()->coinManager->currencyOwned, 18) << "6 for the capture, 12 once for the grant";
}

TEST_F(GameFixture, EventStreamHooksNameEventsNpcsAndTheState) {
    CompleteTutorial();
    WriteLevel(0, LevelJson(2, 2, 3, 0, 0, Prisoners(2), ", \"obstacles\": [{\"template\": \"Barrel\"}]"));
    std::vector<GameSceneReady> ready;
    // Registered before the load because the report comes while the scene is being loaded and
    // started. It is removed right after, as the lambda refers to a local vector.
    int id = GameReport::AddSceneReadyObserver([&](const GameSceneReady& r) { ready.push_back(r); });
    LoadAndStart();
    GameReport::RemoveSceneReadyObserver(id);
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].name, "Gameplay");
    EXPECT_EQ(ready[0].templatePath, "Levels/Level 0");
    EXPECT_EQ(CountRaises("OnNpcsSpawned"), 1);

    Npc* second = GameObject::Find("Prisoner 2")->GetComponent<Npc>();
    ASSERT_TRUE(second->Dead(false));
    ASSERT_FALSE(raises.empty());
    EXPECT_EQ(raises.back().name, "onNpcDeadEvent");
    EXPECT_EQ(raises.back().npc, "Prisoner 2");
    EXPECT_EQ(gm()->npcSpawner->prisonerCaptured, 1);
    EXPECT_EQ(gm()->npcSpawner->prisonersAlive, 1);
    // This spends one move, which explains the later values: drawMoves 1, and 3 - 1 = "2 Left".
    RopeRoundTrip();
    EXPECT_EQ(raises.back().name, "onRopeDestroyEvent");
    EXPECT_EQ(raises.back().npc, "");

    nlohmann::json s = BuildGameState();
    for (const char* key : {"scene", "levelIndex", "template", "coins", "drawMoves", "drawMoveLimit", "allowRopeDraw",
                            "levelFinished", "levelEnded", "timeScale", "npcs", "obstacles", "ropes", "ui", "prefs"})
        EXPECT_TRUE(s.contains(key)) << key;
    EXPECT_EQ(s["scene"], "Gameplay");
    EXPECT_EQ(s["template"], "Levels/Level 0");
    EXPECT_EQ(s["drawMoves"], 1);
    EXPECT_EQ(s["drawMoveLimit"], 3);
    ASSERT_EQ(s["npcs"].size(), 2u);
    // The prisoner taken above stays in the list at its old place and is only marked dead.
    EXPECT_EQ(s["npcs"][1]["name"], "Prisoner 2");
    EXPECT_EQ(s["npcs"][1]["type"], "prisoner");
    EXPECT_EQ(s["npcs"][1]["dead"], true);
    ASSERT_EQ(s["obstacles"].size(), 1u);
    EXPECT_EQ(s["obstacles"][0]["name"], "Barrel 1");
    EXPECT_EQ(s["obstacles"][0]["type"], "barrel");
    EXPECT_EQ(s["ui"]["Level Label"], "Level 1");
    EXPECT_EQ(s["ui"]["Moves Text"], "2 Left");
    EXPECT_EQ(s["ui"]["Prisoner Text"], "1/2");
    EXPECT_EQ(s["prefs"]["TutorialCompleted"], 1);
}

// Each seed must leave one variant active, and the eight seeds together must bring up both. Fixed
// seeds make the outcome repeatable.
TEST_F(GameFixture, RandomGroundShowsExactlyOneVariant) {
    CompleteTutorial();
    WriteLevel(0, LevelJson(1, 1, 3, 0, 0, Prisoners(1)));
    std::set<std::string> seen;
    for (uint64_t seed = 1; seed <= 8; ++seed) {
        Random::InitState(seed);
        NewWorld();
        LoadAndStart();
        EnvironmentManager* env = gm()->_environmentManager.get();
        ASSERT_EQ(env->ground.size(), 2u);
        int active = 0;
        for (auto& g : env->ground) {
            // The bool adds as 0 or 1, so the sum exposes both no variant and two variants.
            active += g->activeSelf();
            if (g->activeSelf()) seen.insert(g->name);
        }
        EXPECT_EQ(active, 1);
    }
    EXPECT_EQ(seen.size(), 2u) << "both variants come up";
}

}  // namespace
