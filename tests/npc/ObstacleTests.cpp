// Barrels, fuse boxes and spikes going off on real colliders and sweeps.
#include "tests/npc/NpcFixture.h"
#include "game/npc/Obstacle.h"
#include "engine/rope/Rope.h"
#include "engine/scene/Renderers.h"

namespace {

// Each test places one obstacle in a fresh level, sets it off with UseObstacle or hides its rope
// collider, and then follows the outcome over time. Immediate results, such as burned prisoners,
// haptics, shakes and the spawner's list, are checked straight after the call. Removal and level
// failure come later, so they are checked after Run. Objects that may be destroyed are watched
// through a Ref taken beforehand.
const char* kArena = R"({"playArea": {"size": [10, 14]}})";

int CountHaptic(const std::vector<std::pair<HapticKind, double>>& list, HapticKind kind) {
    int n = 0;
    for (auto& h : list) n += h.first == kind;
    return n;
}

// Gives null both when no object has the name and when the object carries no Obstacle.
Obstacle* ObstacleNamed(const std::string& name) {
    GameObject* go = GameObject::Find(name);
    return go ? go->GetComponent<Obstacle>() : nullptr;
}

TEST_F(NpcFixture, ABarrelBurnsThePrisonersInItsRadiusAndNoneBelowIt) {
    // Prisoners 1 and 2 stand 1 and about 1.58 units from the barrel, and prisoner 4 stands 4.5
    // away. Prisoner 3 is written as raw JSON because Place fixes the height at 0 and this one
    // must lie 5 units straight below.
    std::string npcs = Place("Prisoner", 1, 0) + ", " + Place("Prisoner", -1.5f, 0.5f) +
                       R"(, {"template": "Prisoner", "position": [0, -5, 0]}, )" + Place("Prisoner", 4.5f, 0);
    StartLevel(NpcLevel(4, 0, 0, 1, 4, 0, 3, kArena, npcs, Place("Barrel", 0, 0)));
    Obstacle* barrel = ObstacleNamed("Barrel 1");
    ASSERT_NE(barrel, nullptr);
    EXPECT_EQ(barrel->GetTransform()->gameObject()->tag, "Obstacle");
    Ref<GameObject> barrelObject(barrel->gameObject());
    Ref<GameObject> effect(barrel->explosionEffect->gameObject());
    double usedAt = Time::time();

    barrel->UseObstacle();
    // The total of 2 rules out any further prisoner; the two named counts then say which ones were
    // hit.
    EXPECT_EQ(log.Count({" explode"}), 2);
    EXPECT_EQ(log.Count({"Prisoner 1 explode"}), 1);
    EXPECT_EQ(log.Count({"Prisoner 2 explode"}), 1);
    EXPECT_TRUE(NpcNamed("Prisoner 1")->isBurned);
    EXPECT_TRUE(NpcNamed("Prisoner 2")->isBurned);
    EXPECT_FALSE(NpcNamed("Prisoner 3")->isBurned) << "below the barrel: the sweep goes up";
    EXPECT_FALSE(NpcNamed("Prisoner 4")->isBurned) << "out of reach";
    EXPECT_TRUE(spawner()->ObstacleList.empty());
    EXPECT_EQ(CountHaptic(haptics, HapticKind::Medium), 1);
    ASSERT_FALSE(shakes.empty());
    EXPECT_FLOAT_EQ(shakes.back().strength, 1.5f);
    EXPECT_FLOAT_EQ(shakes.back().duration, 0.5f);
    EXPECT_EQ(effect->transform()->parent(), nullptr) << "the blast outlives the barrel";

    // The checks fall at 0.35 s, after the barrel's removal, at 0.65 s, after the events due at
    // 0.5 s, and at 2.15 s, when the effect must be gone too.
    Run(0.35f);
    EXPECT_FALSE(barrelObject) << "gone 0.3 s later";
    EXPECT_TRUE(effect);
    Run(0.3f);
    ASSERT_EQ(CountTimed("onObstacleEvent"), 2) << "one per burned prisoner";
    for (auto& r : timedRaises)
        if (r.name == "onObstacleEvent") {
            EXPECT_NEAR(r.time - usedAt, 0.5, 0.04);
        }
    EXPECT_TRUE(lm()->levelFailed);
    Run(1.5f);
    EXPECT_FALSE(effect) << "the effect removes itself";
}

// The prisoner is about 6.4 units away, so a discharge reaches nobody. The second UseObstacle
// finds the box already used and must add no haptic and no shake.
TEST_F(NpcFixture, AFuseBoxGoesOffOnceAndStays) {
    StartLevel(NpcLevel(1, 0, 0, 0, 1, 0, 3, kArena, Place("Prisoner", 4, 5), Place("FuseBox", 0, 0)));
    Obstacle* box = ObstacleNamed("FuseBox 1");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->obstacleKind(), ObstacleType::electric);
    box->UseObstacle();
    EXPECT_TRUE(box->obstacleUsed());
    EXPECT_TRUE(spawner()->ObstacleList.empty());
    EXPECT_TRUE(box->explosionEffect->isPlaying());
    EXPECT_EQ(box->explosionEffect->transform()->parent(), box->transform()) << "it discharges in place";
    Run(1.0f);
    EXPECT_EQ(ObstacleNamed("FuseBox 1"), box) << "still in the scene";
    box->UseObstacle();
    EXPECT_EQ(CountHaptic(haptics, HapticKind::Medium), 1) << "used once only";
    EXPECT_EQ(shakes.size(), 1u);
    EXPECT_EQ(log.Count({" explode"}), 0);
    Run(1.0f);
    EXPECT_FALSE(lm()->levelFailed) << "nothing was in reach";
}

// An empty sweep must not stop the spike from leaving the list and the scene. The 1.4 s in all
// would be enough for a failure event at 0.5 s to show.
TEST_F(NpcFixture, ASpikeWithNobodyNearStillGoesOffAndGoes) {
    StartLevel(NpcLevel(1, 0, 0, 0, 1, 0, 3, kArena, Place("Prisoner", 4, 5), Place("Spike", 0, 0)));
    Obstacle* spike = ObstacleNamed("Spike 1");
    ASSERT_NE(spike, nullptr);
    Ref<GameObject> spikeObject(spike->gameObject());
    spike->UseObstacle();
    EXPECT_TRUE(spawner()->ObstacleList.empty());
    EXPECT_EQ(CountHaptic(haptics, HapticKind::Medium), 1);
    EXPECT_EQ(shakes.size(), 1u);
    Run(0.4f);
    EXPECT_FALSE(spikeObject);
    Run(1.0f);
    EXPECT_FALSE(lm()->levelFailed);
}

TEST_F(NpcFixture, HidingAnObstaclesRopeColliderLastsTheGivenTime) {
    StartLevel(NpcLevel(1, 0, 0, 1, 1, 0, 3, kArena, Place("Prisoner", 4, 5), Place("Barrel", 0, 0)));
    Obstacle* barrel = ObstacleNamed("Barrel 1");
    ASSERT_NE(barrel->ropeSimCollider, nullptr);
    EXPECT_EQ(barrel->ropeSimCollider.get(), barrel->GetComponent<RopeCollider>());
    // Run counts real time: 0.9 s is 0.45 s of game time, still inside the 0.5 s asked for, and
    // 1.1 s is 0.55 s, just past it.
    Time::SetTimeScale(0.5f);  // scaled time: twice as long in real time
    barrel->HideCollider(0.5f);
    EXPECT_FALSE(barrel->ropeSimCollider->enabled());
    Run(0.9f);
    EXPECT_FALSE(barrel->ropeSimCollider->enabled());
    Run(0.2f);
    EXPECT_TRUE(barrel->ropeSimCollider->enabled());
}

}  // namespace
