// The spawner's authored fields, the population check and the shipped levels.
#include <cmath>
#include <nlohmann/json.hpp>

#include "tests/npc/NpcFixture.h"
#include "game/npc/Area_Bound.h"
#include "game/npc/NpcContent.h"
#include "game/npc/NpcWander.h"
#include "game/npc/Obstacle.h"
#include "engine/ui/UiSystem.h"

using nlohmann::json;

namespace {

// The fault is a part of the expected message, so a case may give only its beginning and leave out
// the exact limits.
struct FieldCase {
    const char* text;
    const char* fault;  // empty: accepted
};

TEST(NpcContent, SpawnerFieldsAreCheckedByName) {
    const FieldCase cases[] = {
        {R"({})", ""},
        {R"({"isNpcWalkable": true, "playArea": {"size": [8, 12], "center": [0, 2], "minAreaSize": 0.8}})", ""},
        {R"({"isNpcWalkable": 1})", "spawner.isNpcWalkable: must be true or false"},
        {R"({"walkable": true})", "spawner.walkable: unknown field"},
        {R"({"playArea": [9, 14]})", "spawner.playArea: must be an object"},
        {R"({"playArea": {"size": [9]}})", "spawner.playArea.size: must be two numbers"},
        {R"({"playArea": {"size": [1, 14]}})", "spawner.playArea.size: each must be between 3 and 200"},
        {R"({"playArea": {"minAreaSize": -1}})", "spawner.playArea.minAreaSize: must be between"},
        {R"({"playArea": {"minAreaSize": 2, "maxAreaSize": 1}})", "spawner.playArea.minAreaSize: must not exceed"},
        {R"({"playArea": {"shrinkDuration": "slow"}})", "spawner.playArea.shrinkDuration: must be a number"},
        {R"({"playArea": {"sizes": [9, 14]}})", "spawner.playArea.sizes: unknown field"},
        {R"([1, 2])", "spawner: must be an object"},
    };
    for (const FieldCase& c : cases) {
        SpawnerFields f;
        std::string error;
        bool ok = ReadSpawnerFields(json::parse(c.text), f, error);
        // The empty fault marks an accepted case, and only this line tests it: searching for an
        // empty string succeeds in any message, so the next check has weight for faulty cases
        // alone.
        EXPECT_EQ(ok, std::string(c.fault).empty()) << c.text << " -> " << error;
        EXPECT_NE(error.find(c.fault), std::string::npos) << c.text << " -> " << error;
        if (!ok) {
            EXPECT_FALSE(f.hasPlayArea) << "a faulty area is not built: " << c.text;
        }
    }
    SpawnerFields f;
    std::string error;
    // Reads the second case again to look at the values, since the loop only checked whether it
    // was accepted. It gives no maxAreaSize, which is how the default shows.
    ASSERT_TRUE(ReadSpawnerFields(json::parse(cases[1].text), f, error));
    EXPECT_TRUE(f.isNpcWalkable);
    EXPECT_EQ(f.playArea.size, Vector2(8, 12));
    EXPECT_EQ(f.playArea.center, Vector2(0, 2));
    EXPECT_FLOAT_EQ(f.playArea.minAreaSize, 0.8f);
    EXPECT_FLOAT_EQ(f.playArea.maxAreaSize, 1.0f) << "default";
}

TEST(NpcContent, PopulationMustMatchTheRecord) {
    // The fields are positional: bosses, prisoners, police, barrels, prisoners to capture, bosses
    // to capture, move limit and rope length. This record therefore wants one boss, two prisoners,
    // one officer and one barrel.
    Level l{1, 2, 1, 1, 2, 1, 5, 20};
    // Order does not matter, and neither does the spike, for which the record has no count. The
    // later cases each break one count and expect the message to name it.
    EXPECT_EQ(CheckLevelPopulation(l, {"Prisoner", "Boss", "Police", "Prisoner"}, {"Barrel", "Spike"}), "");
    EXPECT_EQ(CheckLevelPopulation(l, {"Prisoner", "Boss", "Police"}, {"Barrel"}),
              "npcs: 1 placed with template Prisoner but level.npcPrisonerCount is 2");
    EXPECT_EQ(CheckLevelPopulation(l, {"Prisoner", "Boss", "Prisoner"}, {"Barrel"}),
              "npcs: 0 placed with template Police but level.npcPoliceCount is 1");
    EXPECT_EQ(CheckLevelPopulation(l, {"Prisoner", "Boss", "Police", "Prisoner"}, {"FuseBox"}),
              "obstacles: 0 placed with template Barrel but level.barrelCount is 1");
}

TEST_F(NpcFixture, FaultySpawnerFieldsAreReportedAndTheLevelStillPlays) {
    // The width of 1 is under the lower limit of 3. The area is dropped as a whole, but the flag
    // read before it and the placed prisoner must survive.
    StartLevel(NpcLevel(1, 0, 0, 0, 1, 0, 3, R"({"isNpcWalkable": true, "playArea": {"size": [1, 5]}})",
                        Place("Prisoner", 0, 0)));
    EXPECT_EQ(log.Count({"spawner.playArea.size"}), 1) << log.All();
    ASSERT_NE(spawner(), nullptr);
    EXPECT_TRUE(spawner()->isNpcWalkable) << "the fields before the fault are kept";
    EXPECT_EQ(spawner()->areaBound, nullptr);
    EXPECT_EQ(spawner()->npcList.size(), 1u);
}

// --- the shipped levels ---

struct Placed {
    std::string templateName;
    Vector2 at;
};

struct ShippedLevel {
    int n;
    json file;
    Level level;
    SpawnerFields fields;
    std::vector<Placed> npcs, obstacles;

    // Searches both lists, so callers can ask for an NPC or an obstacle template without knowing
    // where it is listed.
    int Count(const std::string& t) const {
        int c = 0;
        for (auto& p : npcs) c += p.templateName == t;
        for (auto& p : obstacles) c += p.templateName == t;
        return c;
    }
};

// The tutorial and templates 0 to 49 (content/Gameplay.json's _maxLevels).
const std::vector<int> kShipped = [] {
    std::vector<int> v{-1};
    for (int n = 0; n < 50; ++n) v.push_back(n);
    return v;
}();

// A level without a file comes back with a null json and default fields, which callers can test
// for. A spawner error is dropped here, because the placement test reads the same block again and
// reports it.
ShippedLevel ReadShipped(int n) {
    ShippedLevel s;
    s.n = n;
    TextResult text = Resources::ReadText("Levels/Level " + std::to_string(n) + ".json");
    if (!text) return s;
    s.file = json::parse(*text.text);
    const json& r = s.file["level"];
    s.level = Level{r["npcBossCount"], r["npcPrisonerCount"], r["npcPoliceCount"], r["barrelCount"],
                    r["prisonerToCapture"], r["bossToCapture"], r["drawMovesLimit"], r["ropeLength"]};
    std::string error;
    if (s.file.contains("spawner")) ReadSpawnerFields(s.file["spawner"], s.fields, error);
    for (const char* list : {"npcs", "obstacles"})
        if (s.file.contains(list))
            for (const json& p : s.file[list]) {
                // Takes x and z, the ground plane. Everywhere below, the y of such a point is
                // therefore the world's z.
                Vector2 at(p["position"][0].get<float>(), p["position"][2].get<float>());
                (std::string(list) == "npcs" ? s.npcs : s.obstacles).push_back({p["template"], at});
            }
    return s;
}

class ShippedLevels : public NpcFixture {
protected:
    void SetUp() override {
        NpcFixture::SetUp();
        RegisterGame(*world);
        RegisterNpcTemplates();
    }
    void FreshWorld() {
        // The old world is destroyed before the new one is built; a bare assignment would
        // construct the new one while the old was still alive. Systems come next, then the game's
        // types and templates.
        world.reset();
        world = std::make_unique<World>();
        world->AddSystem<UiSystem>();
        world->AddSystem<PhysicsWorld>();
        world->AddSystem<RopeSystem>();
        RegisterGame(*world);
        RegisterNpcTemplates();
    }
};

TEST_F(ShippedLevels, PlaceWhatTheirRecordsCountAndSetUp) {
    for (int n : kShipped) {
        SCOPED_TRACE("Level " + std::to_string(n));
        ShippedLevel s = ReadShipped(n);
        ASSERT_FALSE(s.file.is_null());
        std::vector<std::string> npcNames, obstacleNames;
        for (auto& p : s.npcs) npcNames.push_back(p.templateName);
        for (auto& p : s.obstacles) obstacleNames.push_back(p.templateName);
        EXPECT_EQ(CheckLevelPopulation(s.level, npcNames, obstacleNames), "");
        std::string error;
        SpawnerFields fields;
        EXPECT_TRUE(ReadSpawnerFields(s.file["spawner"], fields, error)) << error;
        EXPECT_TRUE(fields.hasPlayArea);
        for (auto& p : s.npcs) {
            // Keeps each NPC at least 0.8 inside the edge: in an area 8 wide, its x may be up to
            // 3.2 from the centre.
            EXPECT_LT(std::fabs(p.at.x - fields.playArea.center.x), fields.playArea.size.x * 0.5f - 0.8f);
            EXPECT_LT(std::fabs(p.at.y - fields.playArea.center.y), fields.playArea.size.y * 0.5f - 0.8f);
        }

        FreshWorld();
        // Has to be set before the scene loads. Zero leads to the tutorial, which is level -1; for
        // all other levels the tutorial counts as done and _testLevel picks the file.
        Prefs::SetInt("TutorialCompleted", n < 0 ? 0 : 1);
        world->LoadSceneNow(kGameplaySceneIndex);
        gm()->_maxLevels = 50;
        // Set between loading and the first frame, because the level is chosen in that frame. The
        // template path checked below confirms the choice.
        if (n >= 0) gm()->_testLevel = n;
        Frame();
        ASSERT_NE(spawner(), nullptr);
        EXPECT_TRUE(contentErrors.empty());
        EXPECT_EQ(gm()->levelTemplatePath, "Levels/Level " + std::to_string(n));
        NpcSpawner* sp = spawner();
        EXPECT_EQ(static_cast<int>(sp->npcList.size()), sp->totalNpcsCount);
        EXPECT_EQ(static_cast<int>(sp->ObstacleList.size()), static_cast<int>(s.obstacles.size()));
        ASSERT_NE(sp->areaBound, nullptr);
        for (auto& npc : sp->npcList)
            if (npc->npcType == NpcType::boss) {
                EXPECT_EQ(npc->captureTries, 3) << "bosses take three captures";
            }
        // Four seconds without any input: no NPC may burn and the level may not fail before the
        // player has done anything.
        Run(4.0f);
        EXPECT_FALSE(lm()->levelFailed) << "nothing goes off by itself";
        for (auto& npc : sp->npcList) EXPECT_FALSE(npc->isBurned);
    }
}

// Greedy loops of the rope around standing prisoners: a loop is a circle around a group
// that keeps clear of officers and hazards and fits the rope.
int LoopsFor(const ShippedLevel& s, float ropeLength, int wanted) {
    // Returns how many loops are needed to take the wanted number of prisoners, or 1000 when the
    // greedy plan finds no way. Only prisoners are targets; bosses, officers and every obstacle
    // are things to keep clear of.
    std::vector<Vector2> targets, avoid;
    for (auto& p : s.npcs) (p.templateName == "Prisoner" ? targets : avoid).push_back(p.at);
    for (auto& p : s.obstacles) avoid.push_back(p.at);
    // Centres the circle on the group's average position and reaches to its farthest member. The
    // group must not be empty, because its size is the divisor, and centre is overwritten even
    // when the answer is no.
    auto fits = [&](const std::vector<Vector2>& group, Vector2& centre) {
        centre = Vector2(0);
        for (Vector2 g : group) centre += g;
        centre /= static_cast<float>(group.size());
        float r = 0;
        for (Vector2 g : group) r = std::max(r, glm::length(g - centre));
        r += 0.7f;  // the rope passes outside the bodies
        // Adds 15 percent to the circumference. A single prisoner has r = 0.7 and needs about 5.1
        // of rope; two standing 2 apart have r = 1.7 and need about 12.3. A rope of 20 allows a
        // radius of roughly 2.77.
        if (2 * Mathf::PI * r * 1.15f > ropeLength) return false;
        for (Vector2 a : avoid)
            if (glm::length(a - centre) < r + 0.9f) return false;
        return true;
    };
    int loops = 0, taken = 0;
    // Each round removes at least one prisoner or returns, so the loop ends. The last group may
    // take more than wanted.
    while (taken < wanted && !targets.empty()) {
        std::vector<Vector2> best;
        // Tries every remaining prisoner as a starting point and keeps the largest group; on a tie
        // the first one found stays.
        for (size_t seed = 0; seed < targets.size(); ++seed) {
            std::vector<Vector2> group{targets[seed]};
            std::vector<Vector2> rest;
            for (size_t i = 0; i < targets.size(); ++i)
                if (i != seed) rest.push_back(targets[i]);
            std::sort(rest.begin(), rest.end(), [&](Vector2 a, Vector2 b) {
                return glm::length(a - targets[seed]) < glm::length(b - targets[seed]);
            });
            Vector2 c;
            if (!fits(group, c)) continue;
            for (Vector2 r : rest) {
                // Adds the neighbour on trial and takes it out again if the circle no longer fits.
                // The centre shifts with every member, so the rope length and all clearances are
                // tested afresh each time.
                group.push_back(r);
                if (!fits(group, c)) group.pop_back();
            }
            if (group.size() > best.size()) best = group;
        }
        if (best.empty()) return 1000;  // a prisoner no loop can reach alone
        // Removes by value, one entry per member. Every member was copied from targets, so the
        // search always finds it.
        for (Vector2 b : best) targets.erase(std::find(targets.begin(), targets.end(), b));
        taken += static_cast<int>(best.size());
        ++loops;
    }
    return taken >= wanted ? loops : 1000;
}

// That every level can be won within its moves is proven by real play (tools/solve, the
// LevelSolver test); this bounds the slack by a rough plan: standing levels leave at
// most two moves beyond what greedy circles need.
TEST_F(ShippedLevels, StandingLevelsLeaveLittleSlack) {
    const float rope = 20.0f;  // the starting rope length (content/Gameplay.json)
    for (int n : kShipped) {
        if (n < 0) continue;
        ShippedLevel s = ReadShipped(n);
        // Each boss has to be captured three times, and LoopsFor treats bosses as obstacles, so
        // their loops are added separately.
        int bossLoops = 3 * s.level.bossToCapture;
        // Wandering prisoners do not stay where the file puts them, so circles around those places
        // say nothing. Instead the limit must allow for groups of three, rounded up: 7 prisoners
        // need 3 moves, plus those for bosses.
        if (s.fields.isNpcWalkable) {
            EXPECT_GE(s.level.drawMovesLimit, bossLoops + (s.level.prisonerToCapture + 2) / 3) << "Level " << n;
            continue;
        }
        int loops = LoopsFor(s, rope, s.level.prisonerToCapture) + bossLoops;
        // A level for which the greedy plan fails is left out, as 1000 is a marker and not a
        // count. Otherwise, with 4 loops planned, the limit may be 6 at most.
        if (loops < 1000) {
            EXPECT_GE(loops + 2, s.level.drawMovesLimit) << "Level " << n << " leaves at most two spare moves";
        }
    }
}

TEST_F(ShippedLevels, IntroduceOneThingAfterAnother) {
    // The first level of each, in the curve's order (docs/levels.md): standing prisoners,
    // police, a barrel, wandering, fuse boxes, spikes, a boss.
    constexpr int kFeatures = 7;
    // 1000 stands for "not seen yet". It is above every level number, so the minimum below
    // replaces it at the first sighting and the final checks can spot a feature that never
    // appears.
    int first[kFeatures];
    std::fill(std::begin(first), std::end(first), 1000);
    for (int n : kShipped) {
        if (n < 0) continue;
        ShippedLevel s = ReadShipped(n);
        // The order of these entries is the order the last loop enforces. Standing and wandering
        // exclude each other, so a level shows only one of the two.
        bool seen[kFeatures] = {!s.fields.isNpcWalkable && s.Count("Prisoner") > 0,
                                s.Count("Police") > 0,
                                s.Count("Barrel") > 0,
                                s.fields.isNpcWalkable,
                                s.Count("FuseBox") > 0,
                                s.Count("Spike") > 0,
                                s.Count("Boss") > 0};
        for (int k = 0; k < kFeatures; ++k)
            if (seen[k]) first[k] = std::min(first[k], n);
        // A new idea comes alone: the level that introduces it adds nothing else new.
        int fresh = 0;
        // Counts the features whose first level is this one. It relies on first[] having just been
        // updated and on the levels being visited in rising order.
        for (int k = 0; k < kFeatures; ++k) fresh += seen[k] && first[k] == n;
        EXPECT_LE(fresh, 1) << "Level " << n << " introduces more than one idea";
    }
    for (int k = 0; k < kFeatures; ++k) EXPECT_LT(first[k], 1000) << "feature " << k << " appears";
    // Strictly rising, so two features may not share a first level. Together with the check for
    // level 0, the game opens with standing prisoners and nothing else from the list.
    for (int k = 1; k < kFeatures; ++k) EXPECT_LT(first[k - 1], first[k]) << "feature " << k << " comes in order";
    EXPECT_EQ(first[0], 0);
}

}  // namespace
