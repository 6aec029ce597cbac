// The spawner's counters, the play areas' scale rule and the obstacle roster.
#include "tests/npc/NpcFixture.h"
#include "game/economy/CurrencyManager.h"
#include "game/npc/Area_Bound.h"
#include "game/npc/Obstacle.h"

namespace {

// These tests check the spawner's bookkeeping as NPCs are captured, the scale of the play area
// that follows from the number of NPCs, and the list of obstacles. Three prisoners, two officers
// and a boss form the roster shared by the counting test and the scene area cases. Captures go
// through Npc::Dead, and the spawner's counters must be right as soon as it returns, while the
// area's scale and the coins need time to follow.
std::string SixNpcs() {
    return Place("Prisoner", -3, 0) + ", " + Place("Prisoner", -1, 0) + ", " + Place("Prisoner", 1, 0) + ", " +
           Place("Police", 3, 0) + ", " + Place("Police", 3, 3) + ", " + Place("Boss", 0, 4);
}

TEST_F(NpcFixture, SpawnerCountsThreePrisonersTwoPoliceAndABoss) {
    StartLevel(NpcLevel(3, 2, 1, 0, 3, 1, 8, "", SixNpcs()));
    NpcSpawner* sp = spawner();
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(sp->totalNpcsCount, 6);
    EXPECT_EQ(sp->prisonersAlive, 3);
    EXPECT_EQ(sp->bossAlive, 1);
    EXPECT_EQ(sp->npcPoliceCount, 2);
    EXPECT_EQ(sp->npcList.size(), 6u);
    EXPECT_FALSE(sp->IsAllNpcCaptured());

    // A single capture of each officer returns false and must leave the spawner's list at 6.
    for (const char* officer : {"Police 1", "Police 2"}) EXPECT_FALSE(NpcNamed(officer)->Dead(false)) << officer;
    EXPECT_EQ(CountRaises("onNpcDeadEvent"), 0) << "police are never taken";
    EXPECT_EQ(sp->npcList.size(), 6u);

    // Counters are compared after each capture, so captured and alive must move together: 1 and 2,
    // then 2 and 1, then 3 and 0.
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(NpcNamed("Prisoner " + std::to_string(i))->Dead(false));
        EXPECT_EQ(sp->prisonerCaptured, i);
        EXPECT_EQ(sp->prisonersAlive, 3 - i);
    }
    EXPECT_FALSE(sp->IsAllNpcsDead()) << "the boss is still there";
    Npc* boss = NpcNamed("Boss 1");
    // The first two tries only wear the boss down; the third takes it and moves bossAlive from 1
    // to 0.
    EXPECT_FALSE(boss->Dead(false));
    EXPECT_FALSE(boss->Dead(false));
    EXPECT_TRUE(boss->Dead(false));
    EXPECT_EQ(sp->bossAlive, 0);
    EXPECT_EQ(sp->bossCaptured, 1);
    EXPECT_TRUE(sp->IsAllNpcsDead()) << "police do not count";
    EXPECT_TRUE(sp->IsAllNpcCaptured());
    EXPECT_EQ(sp->npcCapturedCount, 4);
    EXPECT_EQ(sp->npcList.size(), 2u) << "the officers are still in play";
    EXPECT_FALSE(sp->IsNpcListEmpty());

    Run(3.0f);  // the coins fly to the counter before they count
    // Three prisoners and one boss make 4 captures, or 12 coins before the multiplier. The
    // officers and the boss's two failed captures must pay nothing.
    EXPECT_EQ(gm()->coinManager->currencyEarnedThisLevel, 4 * 3 * gm()->coinManager->multiplier)
        << "3 coins a capture, times the multiplier";
}

struct AreaCase {
    // Also becomes the test's name suffix, so it has to be unique and made of letters, digits or
    // underscores.
    const char* what;
    bool tutorialDone;
    bool walkable;
    float expected;
};
// GoogleTest finds this overload by argument lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const AreaCase& c, std::ostream* os) { *os << c.what; }

class SceneArea : public NpcFixture, public ::testing::WithParamInterface<AreaCase> {};

TEST_P(SceneArea, StartsAtTheScaleOfTheRule) {
    const AreaCase& c = GetParam();
    // Set directly, not through StartLevel, which completes the tutorial and would spoil the
    // tutorial case.
    Prefs::SetInt("TutorialCompleted", c.tutorialDone ? 1 : 0);
    std::string spawnerFields = std::string("{\"isNpcWalkable\": ") + (c.walkable ? "true" : "false") + "}";
    std::string level = NpcLevel(3, 2, 1, 0, 3, 1, 8, spawnerFields, SixNpcs());
    WriteLevel(0, level);
    // The same level is written under both numbers, so the roster is the same whichever one the
    // tutorial setting leads to.
    WriteLevel(-1, level);
    LoadNpcScene();
    Area_Bound* area = gm()->areaBound.get();
    ASSERT_NE(area, nullptr);
    // The limits must be in place between loading the scene and its first frame, because the level
    // is set up in that frame and the starting scale is checked right after it.
    area->minAreaSize = 1;
    area->maxAreaSize = 2;
    Frame();
    ASSERT_NE(spawner(), nullptr);
    EXPECT_NEAR(area->transform()->localScale().x, c.expected, 1e-5f);
    EXPECT_NEAR(area->transform()->localScale().z, c.expected, 1e-5f);
}

// An unfinished tutorial gives a fixed 0.18, and NPCs that stand still give the maximum of 2. For
// six walkers out of ten the scale is 1 + (6 - 1) / (10 - 1), about 1.56.
INSTANTIATE_TEST_SUITE_P(Npc, SceneArea,
                         ::testing::Values(AreaCase{"tutorial", false, true, 0.18f},
                                           AreaCase{"standingAtMaximum", true, false, 2.0f},
                                           AreaCase{"sixWalkingOfTen", true, true, 1.0f + 5.0f / 9.0f}),
                         [](const auto& info) { return std::string(info.param.what); });

// The rule is min + (alive - 1) / (total - 1) * (max - min), held between min and max. 4 of 6
// gives 1 + 3/5 = 1.6, 0 of 6 would give 0.8 and is raised to 1, and 9 of 6 would give 2.6 and is
// cut to 2. With a total of 1 the divisor is zero, so the minimum has to come back instead.
TEST_F(NpcFixture, AreaScaleRuleClampsAndSurvivesASingleNpc) {
    GameObject* go = GameObject::Create("Area");
    auto* area = go->AddComponent<Area_Bound>();
    area->minAreaSize = 1;
    area->maxAreaSize = 2;
    EXPECT_FLOAT_EQ(area->AreaScale(4, 6), 1.6f);
    EXPECT_FLOAT_EQ(area->AreaScale(1, 6), 1.0f);
    EXPECT_FLOAT_EQ(area->AreaScale(0, 6), 1.0f) << "below the range";
    EXPECT_FLOAT_EQ(area->AreaScale(9, 6), 2.0f) << "above the range";
    EXPECT_FLOAT_EQ(area->AreaScale(1, 1), 1.0f) << "one NPC in total leaves no range";
    EXPECT_FLOAT_EQ(area->AreaScale(0, 1), 1.0f);
}

TEST_F(NpcFixture, EachCaptureShrinksTheLevelsOwnArea) {
    std::string fields = R"({"playArea": {"size": [9, 14], "minAreaSize": 1, "maxAreaSize": 2, "shrinkDuration": 0.5}})";
    std::string npcs;
    // The six stand in a row from x = -3 to x = 3, 1.2 apart.
    for (int i = 0; i < 6; ++i) npcs += (i ? ", " : "") + Place("Prisoner", -3.0f + 1.2f * static_cast<float>(i), 0);
    StartLevel(NpcLevel(6, 0, 0, 0, 6, 0, 6, fields, npcs));
    Area_Bound* area = spawner()->areaBound.get();
    ASSERT_NE(area, nullptr);
    ASSERT_NE(area, gm()->areaBound.get()) << "the level's own area, not the scene's";
    EXPECT_EQ(area->gameObject()->GetComponentsInChildren<BoxCollider>().size(), 9u) << "floor, 4 walls, 4 corners";

    ASSERT_TRUE(NpcNamed("Prisoner 1")->Dead(false));
    ASSERT_TRUE(NpcNamed("Prisoner 2")->Dead(false));
    // Three frames fall well inside the 0.5 s tween, so the scale must still be on its way. Two
    // captures in one frame set two targets, 1.8 for five left and 1.6 for four, and the later one
    // must win.
    Frame(3);
    float midway = area->transform()->localScale().x;
    EXPECT_GT(midway, 1.0f);
    EXPECT_LT(midway, 1.6f) << "a tween, not a jump";
    Run(0.6f);
    EXPECT_NEAR(area->transform()->localScale().x, 1.6f, 1e-4f) << "4 left of 6: 1 + 3/5";

    // With nobody left the rule would give 1 - 1/5 = 0.8, so this also shows the clamp at work in
    // a running level.
    for (int i = 3; i <= 6; ++i) ASSERT_TRUE(NpcNamed("Prisoner " + std::to_string(i))->Dead(false));
    Run(0.6f);
    EXPECT_NEAR(area->transform()->localScale().x, 1.0f, 1e-4f) << "none left: the minimum";
}

// No prisoner or boss is asked for, so the capture goal counts as met while the prisoner is still
// free. The list keeps the order of the placements.
TEST_F(NpcFixture, ObstaclesAreListedInOrderAndOnlyTheirOwnLeave) {
    StartLevel(NpcLevel(1, 0, 0, 1, 0, 0, 3, "", Place("Prisoner", 0, 0),
                        Place("Barrel", -3, 3) + ", " + Place("FuseBox", 0, 5) + ", " + Place("Spike", 3, 3)));
    NpcSpawner* sp = spawner();
    EXPECT_TRUE(sp->IsAllNpcCaptured()) << "nothing asked for";
    ASSERT_EQ(sp->ObstacleList.size(), 3u);
    const char* names[] = {"Barrel 1", "FuseBox 1", "Spike 1"};
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(sp->ObstacleList[i]->GetTransform()->gameObject()->name, names[i]);
    EXPECT_EQ(dynamic_cast<FuseBox_Explosive*>(sp->ObstacleList[1].get())->obstacleKind(), ObstacleType::electric);

    TemplateResult stray = Resources::Load("Obstacles/Barrel");
    ASSERT_TRUE(stray);
    GameObject* foreign = Instantiate(*stray.value);
    // This barrel was made outside the level and was never listed. Removing it must not take out
    // Barrel 1, which comes from the same template, and a null must change nothing either.
    sp->RemoveObstacle(foreign->GetComponent<Obstacle>());
    sp->RemoveObstacle(nullptr);
    EXPECT_EQ(sp->ObstacleList.size(), 3u);
}

}  // namespace
