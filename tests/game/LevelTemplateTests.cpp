// Level templates: the shipped content, placements and overrides, and broken files.
#include "tests/game/GameFixture.h"
#include "game/game/GameConfig.h"
#include "game/core/LevelRecords.h"
#include "game/game/LevelTemplates.h"
#include "game/npc/Npc.h"
#include "game/npc/NpcSpawner.h"
#include "game/npc/NpcWander.h"
#include "game/npc/Obstacle.h"
#include "game/ui/ContentErrorPanel.h"

namespace {

// These tests write content files into the fixture's folder and check either the scene built from
// them or the error line they give. A file is read when a level loads, so it has to be written
// before LoadAndStart or before the retry button is pressed. A refused template comes back as a
// false TemplateResult with its error text, and ValidateAllContent must list the very same text.
// In a running game that line also reaches the game report and the error panel, and no level
// starts.
TEST_F(GameFixture, ShippedContentIsValid) {
    std::vector<std::string> errors = ValidateAllContent();
    // ADD_FAILURE does not stop the test, so one run reports every fault in the content.
    for (auto& e : errors) ADD_FAILURE() << e;
    for (int n : {-1, 0, 1, 2}) EXPECT_TRUE(LoadLevelTemplate(LevelTemplatePath(n))) << n;
}

TEST_F(GameFixture, ShippedLevelsPlaySetUp) {
    for (int n : {-1, 0, 1, 2}) {
        // A fresh world for each level keeps one pass's objects out of the next pass's lookups and
        // counts.
        NewWorld();
        // Level -1 is reached only by the default route, with the tutorial unfinished and no level
        // named; the others are asked for by number.
        Prefs::SetInt("TutorialCompleted", n < 0 ? 0 : 1);
        LoadAndStart(n < 0 ? GameOptions{} : GameOptions{n});
        ASSERT_NE(gm(), nullptr);
        EXPECT_EQ(gm()->levelTemplatePath, LevelTemplatePath(n));
        EXPECT_TRUE(GameReport::ContentError().empty()) << GameReport::ContentError();
        NpcSpawner* sp = gm()->npcSpawner.get();
        ASSERT_NE(sp, nullptr);
        EXPECT_EQ(sp->levelData, gm()->currentLevelData);
        // The comparison uses the NPCs alive after spawning, not the record's own counts, so a
        // level whose placements fall short of its target fails here.
        EXPECT_GE(sp->prisonersAlive, sp->levelData.prisonerToCapture) << "level " << n << " can be won";
        EXPECT_GE(sp->bossAlive, sp->levelData.bossToCapture) << "level " << n;
    }
}

TEST_F(GameFixture, PlacementsAreNamedByKindAndTakeTheirOverrides) {
    CompleteTutorial();
    // The record says one barrel while the list places two and a fuse box, and all three are
    // expected: the list is built as written. The root's z of 1 plus the first prisoner's own 2
    // gives the world z of 3 checked below. Some placements leave out position or rotation, which
    // must be accepted.
    WriteLevel(0, R"({
      "level": {"npcBossCount": 1, "npcPrisonerCount": 2, "npcPoliceCount": 1, "barrelCount": 1,
                "prisonerToCapture": 2, "bossToCapture": 1, "drawMovesLimit": 4, "ropeLength": 30},
      "position": [0, 0, 1],
      "spawner": {"isNpcWalkable": true},
      "npcs": [
        {"template": "Prisoner", "position": [1, 0, 2], "overrides": {"speed": -1.5}},
        {"template": "Police", "position": [0, 0, 0]},
        {"template": "Prisoner", "rotation": [0, 90, 0]},
        {"template": "Boss", "overrides": {"captureTries": 2}}
      ],
      "obstacles": [{"template": "Barrel"}, {"template": "FuseBox"}, {"template": "Barrel"}]
    })");
    LoadAndStart();
    // Numbers run per template, not over the whole list: the third NPC entry is "Prisoner 2",
    // because the police officer between does not count.
    for (const char* name : {"Prisoner 1", "Prisoner 2", "Police 1", "Boss 1", "Barrel 1", "Barrel 2", "FuseBox 1"})
        EXPECT_NE(GameObject::Find(name), nullptr) << name;
    Npc* p1 = GameObject::Find("Prisoner 1")->GetComponent<Npc>();
    // The flag is set once in the spawner block and reaches an NPC whose own placement does not
    // mention it.
    EXPECT_TRUE(p1->isNpcWalkable);
    // The override names only the field, yet it lands on the NpcWander component rather than on
    // Npc. -1.5 is exact in binary, so a plain equality holds.
    EXPECT_EQ(p1->GetComponent<NpcWander>()->speed, -1.5f);
    EXPECT_NEAR(p1->transform()->position().z, 3.0f, 1e-5f) << "placed inside the level root";
    // The placement gives no type; it comes from the FuseBox template.
    EXPECT_EQ(GameObject::Find("FuseBox 1")->GetComponent<Obstacle>()->obstacleType, ObstacleType::electric);
    NpcSpawner* sp = gm()->npcSpawner.get();
    EXPECT_EQ(sp->npcList.size(), 4u);
    EXPECT_EQ(sp->ObstacleList.size(), 3u);
    EXPECT_EQ(sp->prisonersAlive, 2);
    EXPECT_EQ(sp->bossAlive, 1);
    ASSERT_NE(sp->authoredFields, nullptr);

    Npc* boss = GameObject::Find("Boss 1")->GetComponent<Npc>();
    // With captureTries at 2, the first call uses up a try and returns false and the second takes
    // the boss. The two calls must stay separate and in this order.
    EXPECT_FALSE(boss->Dead(false)) << "the first capture does not take this boss";
    EXPECT_TRUE(boss->Dead(false));
    EXPECT_EQ(sp->bossCaptured, 1);
    EXPECT_EQ(sp->bossAlive, 0);

    // A used obstacle leaves the spawner's list at once, without a frame in between: 3 becomes 2.
    GameObject::Find("Barrel 2")->GetComponent<Obstacle>()->UseObstacle();
    EXPECT_EQ(sp->ObstacleList.size(), 2u);
}

// The fields are bare pointers that own nothing, so text built at run time must live in strings
// that outlast the tests, as the two constants below do.
struct BrokenCase {
    const char* what;
    const char* text;
    const char* place;  // after the file name
    // Only a part of the message, searched for anywhere in the error line.
    const char* fault;
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.what; }

// 200 nested lists pass the limit of 128. The opening text takes 12 characters and the object
// itself is level 1, so the 128th bracket opens level 129 at column 12 + 128 = 140, the place the
// deepSpawner case expects.
const std::string kDeepSpawner = "{\"spawner\": " + std::string(200, '[') + std::string(200, ']') + "}";
// Well-formed JSON padded with spaces, so its size is the only fault: the padding alone fills the
// limit and the 12 characters around it go over.
const std::string kHuge = "{\"npcs\": [" + std::string(kMaxContentBytes, ' ') + "]}";

class BrokenTemplate : public GameFixture, public ::testing::WithParamInterface<BrokenCase> {};

constexpr const char* kRecord =
    R"("level": {"npcBossCount": 0, "npcPrisonerCount": 2, "npcPoliceCount": 0, "barrelCount": 0,
                 "prisonerToCapture": 2, "bossToCapture": 0, "drawMovesLimit": 3, "ropeLength": 20})";

TEST_P(BrokenTemplate, GivesOneLineNamingFilePlaceAndFault) {
    const BrokenCase& c = GetParam();
    WriteLevel(4, c.text);
    EnsureGameResources();  // the placement templates a level names
    // The path is given without its extension, but the error must name the file with it.
    TemplateResult r = LoadLevelTemplate("Levels/Level 4");
    ASSERT_FALSE(r);
    // One line only, since the same text is shown in the error panel and listed by the validation.
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
    // The place is joined to the file name before the search, so nothing may stand between them,
    // as in "Level 4.json:2:" for the truncated file.
    EXPECT_NE(r.error.find("Level 4.json" + std::string(c.place)), std::string::npos) << r.error;
    EXPECT_NE(r.error.find(c.fault), std::string::npos) << r.error;

    std::vector<std::string> errors = ValidateAllContent();
    bool listed = false;
    // Whole strings are compared: the validation must word the fault exactly as the loader does,
    // not merely mention the file.
    for (auto& e : errors) listed = listed || e == r.error;
    EXPECT_TRUE(listed) << "the validation reports it";
}

INSTANTIATE_TEST_SUITE_P(
    LevelTemplates, BrokenTemplate,
    ::testing::Values(
        BrokenCase{"truncated", "{\"level\": {\"npcBossCount\": 0,\n  \"npcPrisonerCount\": 2", ":2:", "end of input"},
        BrokenCase{"empty", "", ":1:", "end of input"},
        BrokenCase{"hugeNumber", R"({"level": {"npcBossCount": 1e400}})", ": ", "number overflow"},
        BrokenCase{"unknownTemplate",
                   R"({"level": {"npcBossCount": 0, "npcPrisonerCount": 2, "npcPoliceCount": 0, "barrelCount": 0,
                 "prisonerToCapture": 2, "bossToCapture": 0, "drawMovesLimit": 3, "ropeLength": 20},
                 "npcs": [{"template": "Prisoner"}, {"template": "Prisonr"}]})",
                   ": npcs[1].template: ", "unknown template \"Prisonr\""},
        BrokenCase{"negativeCount",
                   R"({"level": {"npcBossCount": 0, "npcPrisonerCount": -2, "npcPoliceCount": 0, "barrelCount": 0,
                 "prisonerToCapture": 0, "bossToCapture": 0, "drawMovesLimit": 3, "ropeLength": 20}})",
                   ": level.npcPrisonerCount: ", "must be 0 or more (it is -2)"},
        BrokenCase{"countTooLarge",
                   R"({"level": {"npcBossCount": 0, "npcPrisonerCount": 3000000000, "npcPoliceCount": 0,
                 "barrelCount": 0, "prisonerToCapture": 0, "bossToCapture": 0, "drawMovesLimit": 3, "ropeLength": 20}})",
                   ": level.npcPrisonerCount: ", "must be between 0 and 2147483647 (it is 3000000000)"},
        BrokenCase{"missingField", R"({"level": {"npcBossCount": 0}})", ": level.npcPrisonerCount: ", "missing"},
        BrokenCase{"wrongType",
                   R"({"level": {"npcBossCount": 0, "npcPrisonerCount": "two", "npcPoliceCount": 0, "barrelCount": 0,
                 "prisonerToCapture": 0, "bossToCapture": 0, "drawMovesLimit": 3, "ropeLength": 20}})",
                   ": level.npcPrisonerCount: ", "must be a whole number, not a text"},
        BrokenCase{"unknownField", R"({"lvl": {}})", ": lvl: ", "unknown field"},
        BrokenCase{"notAnObject", "[1, 2]", ": top level: ", "must be an object"},
        BrokenCase{"unwinnable",
                   R"({"level": {"npcBossCount": 0, "npcPrisonerCount": 1, "npcPoliceCount": 0, "barrelCount": 0,
                 "prisonerToCapture": 3, "bossToCapture": 0, "drawMovesLimit": 3, "ropeLength": 20}})",
                   ": level.prisonerToCapture: ", "asks for 3 prisoners"},
        BrokenCase{"badPosition",
                   R"({"level": {"npcBossCount": 0, "npcPrisonerCount": 1, "npcPoliceCount": 0, "barrelCount": 0,
                 "prisonerToCapture": 1, "bossToCapture": 0, "drawMovesLimit": 3, "ropeLength": 20},
                 "npcs": [{"template": "Prisoner", "position": [1, 2]}]})",
                   ": npcs[0].position: ", "list of 3 numbers"},
        BrokenCase{"unknownOverride",
                   R"({"level": {"npcBossCount": 0, "npcPrisonerCount": 1, "npcPoliceCount": 0, "barrelCount": 0,
                 "prisonerToCapture": 1, "bossToCapture": 0, "drawMovesLimit": 3, "ropeLength": 20},
                 "npcs": [{"template": "Prisoner", "overrides": {"fly": true}}]})",
                   ": npcs[0].overrides.fly: ", "has no such field"},
        BrokenCase{"noCaptureTries",
                   R"({"level": {"npcBossCount": 0, "npcPrisonerCount": 1, "npcPoliceCount": 0, "barrelCount": 0,
                 "prisonerToCapture": 1, "bossToCapture": 0, "drawMovesLimit": 3, "ropeLength": 20},
                 "npcs": [{"template": "Prisoner", "overrides": {"captureTries": 0}}]})",
                   ": npcs[0].overrides.captureTries: ", "must be between 1 and 100 (it is 0)"},
        BrokenCase{"noMoves",
                   R"({"level": {"npcBossCount": 0, "npcPrisonerCount": 1, "npcPoliceCount": 0, "barrelCount": 0,
                 "prisonerToCapture": 1, "bossToCapture": 0, "drawMovesLimit": 0, "ropeLength": 20}})",
                   ": level.drawMovesLimit: ", "must be 1 or more"},
        // Once a crash in the recursive copy of the spawner's fields.
        BrokenCase{"deepSpawner", kDeepSpawner.c_str(), ":1:140: ", "nested deeper than 128 levels"},
        BrokenCase{"oversized", kHuge.c_str(), ": ", "bytes; a content file is at most 4194304"},
        // A key that would clear the terminal shows as text.
        BrokenCase{"controlCharactersInAKey", "{\"lv\\u001b[2Jl\\n\": {}}", ": lv\\u001b[2Jl\\n: ",
                   "unknown field"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(GameFixture, ARunawayPlacementListIsRefused) {
    std::string many;
    // 501 entries are one more than a level may hold. The comma goes before each entry but the
    // first, which keeps the list valid JSON.
    for (int i = 0; i < 501; ++i) many += std::string(i ? "," : "") + "{\"template\": \"Police\"}";
    // Nothing is asked for and police are not capture targets, so the length of the list is left
    // as the only fault.
    WriteLevel(4, LevelJson(0, 0, 3, 0, 0, many));
    TemplateResult r = LoadLevelTemplate("Levels/Level 4");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error.find("Level 4.json: npcs: has 501 placements; a level holds at most 500"), std::string::npos)
        << r.error;
}

TEST_F(GameFixture, ABrokenLevelShowsTheErrorAndRetryLoadsTheFixedFile) {
    CompleteTutorial();
    WriteLevel(0, "{\"level\": ");
    LoadAndStart();
    ASSERT_EQ(contentErrors.size(), 1u);
    EXPECT_NE(contentErrors[0].find("Level 0.json:1:"), std::string::npos) << contentErrors[0];
    // The report, the panel and the recorded error must all carry the same text.
    EXPECT_EQ(GameReport::ContentError(), contentErrors[0]);
    EXPECT_TRUE(Active("Content Error"));
    EXPECT_EQ(Text("Content Error Text"), contentErrors[0]);
    EXPECT_FALSE(gm()->allowRopeDraw);
    // Long enough for a start to have been reported, so the zero count means something.
    Run(0.6f);
    EXPECT_EQ(CountAnalytics("level_started"), 0) << "no level to start";

    // The same file name is overwritten; the retry has to read the disk again rather than keep the
    // failed result.
    WriteLevel(0, LevelJson(1, 1, 3, 0, 0, Prisoners(1)));
    ASSERT_TRUE(Click("ContentRetryButton"));
    Run(1.8f);
    // The manager is looked up again after the retry instead of keeping a pointer from before it,
    // which a reload could leave dangling.
    ASSERT_NE(gm(), nullptr);
    EXPECT_NE(gm()->levelRoot.get(), nullptr);
    // A successful load must clear the old error from the report as well as hide the panel.
    EXPECT_TRUE(GameReport::ContentError().empty());
    EXPECT_FALSE(Active("Content Error"));
    // Levels are numbered from 0 in files and from 1 on screen.
    EXPECT_EQ(Text("Level Label"), "Level 1");
}

TEST_F(GameFixture, AMissingLevelNamesTheFile) {
    CompleteTutorial();
    Load(GameOptions{75});
    // Raised after loading but before the first frame, so that 75 lies within the range of levels
    // and the lookup reaches the file that is not there.
    gm()->_maxLevels = 80;
    Frame();
    ASSERT_EQ(contentErrors.size(), 1u);
    EXPECT_NE(contentErrors[0].find("Levels/Level 75.json"), std::string::npos) << contentErrors[0];
    EXPECT_NE(contentErrors[0].find("not found"), std::string::npos) << contentErrors[0];
}

TEST_F(GameFixture, AnExtraContentFolderOverridesAShippedLevel) {
    CompleteTutorial();
    // A level 0 is shipped too, so reading 9 moves back from both the record and the counter shows
    // that the written file was the one used.
    WriteLevel(0, LevelJson(5, 5, 9, 0, 0, Prisoners(5)));
    LoadAndStart();
    EXPECT_EQ(gm()->currentLevelData.drawMovesLimit, 9);
    EXPECT_EQ(Text("Moves Text"), "9 Left");
}

TEST_F(GameFixture, BrokenSceneSettingsBuildOnlyTheErrorPanel) {
    // This replaces the scene's own settings, not a level, so the fault is met before there is a
    // GameManager to load one.
    WriteFile((dir.path() / "content" / "Gameplay.json").string(),
              R"({"gameManager": {"_maxLevels": 0}})");
    LoadAndStart();
    ASSERT_EQ(contentErrors.size(), 1u);
    EXPECT_NE(contentErrors[0].find("Gameplay.json: gameManager._maxLevels: must be 1 or more"), std::string::npos)
        << contentErrors[0];
    EXPECT_EQ(gm(), nullptr);
    EXPECT_EQ(Text("Content Error Text"), contentErrors[0]);
    // Frames must go on running with no GameManager in the scene.
    Run(0.5f);
    auto errors = ValidateAllContent();
    // An ASSERT, because the next line reads the first element and an empty list would make that
    // undefined.
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], contentErrors[0]);
}

TEST_F(GameFixture, ValidationFlagsStrayFileNames) {
    WriteFile((dir.path() / "content" / "Levels" / "Level one.json").string(), "{}");
    // "03" is a number but not the way level files are named: level 3 would be "Level 3", so the
    // leading zero makes it a stray too.
    WriteFile((dir.path() / "content" / "Levels" / "Level 03.json").string(), "{}");
    auto errors = ValidateAllContent();
    int stray = 0;
    // The comparison yields 0 or 1, which is added to the count. Matching on the message keeps out
    // faults reported for the files' bare contents.
    for (auto& e : errors) stray += e.find("not a level name") != std::string::npos;
    EXPECT_EQ(stray, 2);
}

}  // namespace
