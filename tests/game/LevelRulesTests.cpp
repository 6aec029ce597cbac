// The level rules: draw moves, win and failure decisions, and their timing.
#include "tests/game/GameFixture.h"
#include "game/core/LevelRecords.h"
#include "game/npc/Npc.h"
#include "game/npc/NpcSpawner.h"
#include "engine/ui/Controls.h"
#include "game/widgets/LevelProgressBar.h"

namespace {

// These tests write a level as a content file, start it, and drive the rules by raising rope and
// obstacle events by hand. They then read the manager flags, the counter texts and the recorded
// screens. A capture has to come before the rope-removal event, because that removal compares
// captures with the objectives. The decision falls at once but its screen arrives after a delay,
// so the two are checked separately around calls to Run. The events outlive the scene, so the last
// test checks that a destroyed world leaves no subscribers behind.
class LevelRules : public GameFixture {
protected:
    // The level file has to be on disk before LoadAndStart reads it. The tutorial is completed
    // first because, with it unfinished, the default options load level -1 instead of level 0.
    void Start(const std::string& levelJson) {
        CompleteTutorial();
        WriteLevel(0, levelJson);
        LoadAndStart();
        Run(0.6f);
    }
    // Dead(false) returns whether the capture took the NPC, so this fails for one that resists. A
    // failed ASSERT leaves only this helper; the calling test carries on.
    void Capture(const std::string& name) {
        GameObject* go = GameObject::Find(name);
        ASSERT_NE(go, nullptr) << name;
        ASSERT_TRUE(go->GetComponent<Npc>()->Dead(false)) << name;
    }
};

TEST_F(LevelRules, NoObjectivesWinAtTheFirstRemovalAndTheSecondCheckRaisesNoSecondWin) {
    // One prisoner stands in the level but none is asked for, so the objectives are met before any
    // capture.
    Start(LevelJson(1, 0, 3, 0, 0, Prisoners(1)));
    RopeRoundTrip();  // includes the rope's own second check
    lm()->CheckIsLevelFinished();
    EXPECT_EQ(CountRaises("OnLevelWinEvent"), 1);
    EXPECT_TRUE(lm()->levelFinished);
    EXPECT_TRUE(gm()->levelFinished) << "drawing stops at once";
    EXPECT_EQ(log.Count({" level finished"}), 1);
    // 1.4 s stops just short of the delay and 0.2 s more reaches 1.6 s, so the screen must appear
    // between the two.
    Run(1.4f);
    EXPECT_TRUE(screens.empty()) << "winPanelDelay is 1.5 s";
    Run(0.2f);
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].name, "win");
    EXPECT_EQ(CountAnalytics("level_completed"), 1);
}

// The what text also becomes the generated test's name, so it must be unique and hold only
// letters, digits and underscores.
struct MovesCase {
    const char* what;
    int captureOnMove;  // 0: never
    const char* outcome;
};

// gtest finds this by argument-dependent lookup; without it a failure would print the struct's raw
// bytes.
void PrintTo(const MovesCase& c, std::ostream* os) { *os << c.what; }

class MovesUsedUp : public LevelRules, public ::testing::WithParamInterface<MovesCase> {};

TEST_P(MovesUsedUp, TheLastRemovalDecides) {
    // Two prisoners with one asked for: the unmet case keeps enough of them alive to stay
    // winnable, so running out of moves is what ends it.
    Start(LevelJson(2, 1, 3, 0, 0, Prisoners(2)));
    for (int move = 1; move <= 3; ++move) {
        EXPECT_TRUE(gm()->allowRopeDraw) << "move " << move;
        Game_Events::onRopeDrawnEvent.Invoke();
        EXPECT_FALSE(gm()->allowRopeDraw) << "one rope at a time";
        // The counter drops when the rope is drawn, not when it goes: the first move already shows
        // "2 Left" and the third "0 Left".
        EXPECT_EQ(Text("Moves Text"), std::to_string(3 - move) + " Left");
        // A capture on move 3 falls between the last draw and its removal. The removal then finds
        // no moves left and the objective met, and the win takes precedence.
        if (move == GetParam().captureOnMove) Capture("Prisoner 1");
        Game_Events::onRopeDestroyEvent.Invoke();
        lm()->CheckIsLevelFinished();
        if (move < 3) {
            EXPECT_FALSE(gm()->levelFinished) << "move " << move;
        }
    }
    EXPECT_FALSE(gm()->allowRopeDraw) << "no moves left";
    EXPECT_TRUE(gm()->levelFinished);
    // 2 s outlasts both the failure delay of 1 s and the win delay of 1.5 s, so one wait serves
    // both outcomes.
    Run(2.0f);
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].name, GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(LevelRules, MovesUsedUp,
                         ::testing::Values(MovesCase{"unmet", 0, "lose"}, MovesCase{"metWithTheLastMove", 3, "win"}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(LevelRules, FailsWhenNothingCapturableIsLeftEvenWithMovesLeft) {
    // Two prisoners are asked for; one is caught and the other is lost (say, to a
    // hazard), leaving only an officer.
    Start(LevelJson(2, 2, 3, 0, 0,
                    Prisoners(2) + ", {\"template\": \"Police\", \"position\": [2, 0, 2]}"));
    Game_Events::onRopeDrawnEvent.Invoke();
    Capture("Prisoner 1");
    // The counter is set directly, so the second prisoner is gone for the rules while his object
    // stays in the scene. With 1 of 2 captured and none alive, the target is out of reach.
    gm()->npcSpawner->prisonersAlive = 0;
    EXPECT_FALSE(GameObject::Find("Police 1")->GetComponent<Npc>()->Dead(false)) << "police are never taken";
    Game_Events::onRopeDestroyEvent.Invoke();
    EXPECT_TRUE(lm()->levelFailed);
    // drawMoves counts moves used: 1 of 3, so the failure comes with two still to spare.
    EXPECT_EQ(lm()->drawMoves, 1);
    EXPECT_EQ(Text("Prisoner Text"), "1/2");
    Run(0.9f);
    EXPECT_TRUE(screens.empty());
    Run(0.2f);
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].name, "lose");
}

TEST_F(LevelRules, FailsWhenNoNpcIsLeftInPlay) {
    // The record asks for one prisoner but no placements are passed, so the first removal finds
    // nobody to capture.
    Start(LevelJson(1, 1, 3));
    RopeRoundTrip();
    EXPECT_TRUE(lm()->levelFailed);
}

TEST_F(LevelRules, BurnDeathsDecideFailureTwoSequencesOneScreen) {
    Start(LevelJson(2, 1, 3, 0, 0, Prisoners(2)));
    Capture("Prisoner 1");  // objectives met, but no rope removal has checked them
    // The obstacle event decides the failure by itself, even though 1 of 1 is already captured.
    Game_Events::onObstacleEvent.Invoke();
    EXPECT_TRUE(lm()->levelFailed);
    EXPECT_TRUE(gm()->levelFinished);
    Run(0.5f);
    Game_Events::onObstacleEvent.Invoke();
    // The first screen is due at 1.0 s and the second call's at 1.5 s. This stops at 1.05 s, with
    // only the first due; the later 0.5 s passes both, and still one screen is recorded.
    Run(0.55f);
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].name, "lose");
    Run(0.5f);
    EXPECT_EQ(CountRaises("OnLevelFailEvent"), 2);
    EXPECT_EQ(CountAnalytics("level_failed"), 2) << "the second call still reports";
    EXPECT_EQ(screens.size(), 1u);
}

TEST_F(LevelRules, AWinAfterADecidedFailureStillRaisesButTheFirstScreenStays) {
    Start(LevelJson(1, 1, 3, 0, 0, Prisoners(1)));
    // No time passes between this failure and the win below, so both delays start together.
    Game_Events::onObstacleEvent.Invoke();
    Game_Events::onRopeDrawnEvent.Invoke();
    Capture("Prisoner 1");
    Game_Events::onRopeDestroyEvent.Invoke();
    EXPECT_EQ(CountRaises("OnLevelWinEvent"), 1);
    Run(2.0f);
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].name, "lose") << "the failure's screen came first (1 s < 1.5 s)";
    EXPECT_EQ(CountAnalytics("level_completed"), 1);
    EXPECT_FALSE(Active("Win Screen"));
}

TEST_F(LevelRules, RemovalWithMovesLeftRefillsTheGaugeAndAllowsDrawing) {
    Start(LevelJson(2, 2, 3, 0, 0, Prisoners(2)));
    auto* bar = gm()->ropeLengthProgress.get();
    lm()->InitRopeLengthProgress();
    // Takes the gauge off its full value, so that the 20 read at the end proves a refill.
    lm()->UpdateRopeLengthBar(12);
    Run(0.2f);
    Game_Events::onRopeDrawnEvent.Invoke();
    Game_Events::onRopeDestroyEvent.Invoke();
    EXPECT_TRUE(gm()->allowRopeDraw);
    EXPECT_FALSE(gm()->levelFinished);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->_progressSlider->value(), 20.0f) << "full again";
}

TEST_F(LevelRules, ExtraMovesAndUpgradeSetters) {
    Start(LevelJson(2, 2, 4, 0, 0, Prisoners(2)));
    LevelData* skills = gm()->skillData.get();
    EXPECT_EQ(skills->drawMoveLimit, 4) << "taken from the level";
    skills->AddDrawMoveLimit(1);
    EXPECT_EQ(skills->drawMoveLimit, 5);
    skills->SetRopeLength(20);
    EXPECT_EQ(skills->upgradeData->ropeLength, 20.0f);
    skills->SetMovesOwned(2);
    EXPECT_EQ(skills->upgradeData->movesOwned, 2);
    // Four draws with no removal between them: drawing is off because a rope is still out, not
    // because moves are gone, as 5 - 4 leaves one.
    for (int i = 0; i < 4; ++i) Game_Events::onRopeDrawnEvent.Invoke();
    EXPECT_FALSE(gm()->allowRopeDraw);
    lm()->UpdateMovesLeft();
    EXPECT_EQ(Text("Moves Text"), "1 Left");
    lm()->UseOwnedMoves();
    EXPECT_TRUE(gm()->allowRopeDraw);
}

TEST_F(LevelRules, EventsHaveNoSubscribersLeftOnceTheSceneIsGone) {
    Start(LevelJson(1, 1, 3, 0, 0, Prisoners(1)));
    EXPECT_EQ(Game_Events::onRopeDrawnEvent.count(), 2u);  // level rules and sounds
    EXPECT_EQ(Game_Events::onNpcDeadEvent.count(), 3u);    // spawner, camera group and sounds
    // Destroying the world must unsubscribe its components; a handler left behind would be called
    // on a dead object by a later test.
    world.reset();
    for (size_t n : {Game_Events::onRopeDrawnEvent.count(), Game_Events::onRopeDestroyEvent.count(),
                     Game_Events::OnLevelWinEvent.count(), Game_Events::OnLevelFailEvent.count(),
                     Game_Events::OnNpcsSpawned.count(), Game_Events::onNpcDeadEvent.count(),
                     Game_Events::onObstacleEvent.count(), Game_Events::OnNpcCapturedBeforeShrink.count()})
        EXPECT_EQ(n, 0u);
    Game_Events::onRopeDestroyEvent.Invoke();  // nobody listens: nothing happens
    Game_Events::onNpcDeadEvent.Invoke(nullptr);
}

}  // namespace
