// Gameplay.json as the game reads it: the shipped file's values, the defaults of the
// keys it may leave out, and the one-line fault for each kind of broken edit (the first
// fault in reading order is the one reported).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "game/game/GameConfig.h"

namespace {
using nlohmann::json;

// Reads the source tree directly, so these tests need no scene or search path. Each call gives a
// separate copy that a test may change freely.
json Shipped() {
    std::ifstream in(ROUNDUP_SOURCE_DIR "/content/Gameplay.json");
    std::stringstream ss;
    ss << in.rdbuf();
    return json::parse(ss.str());
}

// Applies an edit to the shipped values, then turns them back into text so that the real parser
// does all the work. The name passed along is the one that begins each error message.
GameConfigResult ParseEdited(const std::function<void(json&)>& edit) {
    json j = Shipped();
    edit(j);
    return ParseGameConfig(j.dump(), "Gameplay.json");
}
}  // namespace

TEST(GameConfig, TheShippedFileReadsItsValues) {
    // Even with an empty edit the values pass through a dump and a second parse.
    const GameConfigResult r = ParseEdited([](json&) {});
    // Stops here on a fault, because the values are worth checking only after a clean parse.
    ASSERT_EQ(r.error, "");
    const GameConfig& c = r.value;
    EXPECT_EQ(c.gameManager.testLevel, -1);
    EXPECT_EQ(c.gameManager.maxLevels, 50);
    EXPECT_FLOAT_EQ(c.levelManager.winPanelDelay, 1.5f);
    ASSERT_EQ(c.levels.size(), 1u);
    EXPECT_FLOAT_EQ(c.skills.ropeLength, 20);
    EXPECT_EQ(c.coinMultiplier, 2);
    EXPECT_TRUE(c.environment.randomGround);
    // An ASSERT and not an EXPECT, since the next line reads the element at index 1.
    ASSERT_EQ(c.environment.grounds.size(), 2u);
    EXPECT_EQ(c.environment.grounds[1].name, "Ground Grass");
    EXPECT_FLOAT_EQ(c.environment.arenaSize.y, 20);
    EXPECT_FLOAT_EQ(c.camera.rotation.x, 62);
    EXPECT_EQ(c.tutorialPrefKey, "TutorialCompleted");
    EXPECT_EQ(c.hud.capturesIcon, "Star");
    EXPECT_FLOAT_EQ(c.bossTitle.animateDelay, 1.6f);
    EXPECT_EQ(c.endScreens.retryButtonText, "RETRY");
    EXPECT_FLOAT_EQ(c.endScreens.shineSpeed, 0.6f);
    EXPECT_EQ(c.transition.type, 0);
    EXPECT_TRUE(c.sceneLoader.showProgress);
    EXPECT_EQ(c.contentError.title, "This level could not be loaded");
}

TEST(GameConfig, OptionalKeysLeftOutTakeTheirDefaults) {
    const GameConfigResult r = ParseEdited([](json& j) {
        // Replaces the whole section with an object of one key, so all its other keys are missing
        // at once. The double braces make an object and not a list.
        j["gameManager"] = {{"_maxLevels", 3}};
        j["levelManager"].erase("drawMoves");
        j["hud"].erase("bossIcon");
        // Not a missing key but the second transition name: it must read as 1, while the shipped
        // file reads as 0.
        j["transition"]["type"] = "Zoom";
    });
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.value.gameManager.testLevel, -1);
    EXPECT_TRUE(r.value.gameManager.allowSpawnLevel);
    EXPECT_FALSE(r.value.gameManager.levelStarted);
    EXPECT_TRUE(r.value.gameManager.allowRopeDraw);
    EXPECT_EQ(r.value.levelManager.drawMoves, 0);
    EXPECT_EQ(r.value.hud.bossIcon, "");
    EXPECT_EQ(r.value.transition.type, 1);
}

namespace {
// A named edit with the full error line it must cause. The name becomes part of the test's name,
// so it has to be unique and made of letters and digits.
struct BrokenCase {
    const char* name;
    std::function<void(json&)> edit;
    const char* error;
};

class BrokenGameConfig : public ::testing::TestWithParam<BrokenCase> {};

// Compares the entire line: file name, dotted path, then the fault with the offending value where
// one is given. Any change to the parser's wording must therefore be repeated in the table.
TEST_P(BrokenGameConfig, NamesThePlaceAndTheFault) {
    EXPECT_EQ(ParseEdited(GetParam().edit).error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, BrokenGameConfig,
    ::testing::Values(
        BrokenCase{"UnknownTopLevel", [](json& j) { j["bogus"] = 1; }, "Gameplay.json: bogus: unknown field"},
        BrokenCase{"UnknownKeyBeforeABadValue",
                   [](json& j) {
                       // 99 is outside the range of 0 to 60, so the section holds two faults. The
                       // unknown key must be named first, which points to the misspelling before
                       // any value is judged.
                       j["levelManager"]["winPanelDelay"] = 99;
                       j["levelManager"]["winPanelDelai"] = 1;
                   },
                   "Gameplay.json: levelManager.winPanelDelai: unknown field"},
        BrokenCase{"OutOfRange", [](json& j) { j["levelManager"]["winPanelDelay"] = 61; },
                   "Gameplay.json: levelManager.winPanelDelay: must be between 0 and 60 (it is 61)"},
        BrokenCase{"IntBelowMinimum", [](json& j) { j["gameManager"]["_maxLevels"] = 0; },
                   "Gameplay.json: gameManager._maxLevels: must be 1 or more (it is 0)"},
        BrokenCase{"RequiredMissing", [](json& j) { j["camera"].erase("fieldOfView"); },
                   "Gameplay.json: camera.fieldOfView: missing"},
        BrokenCase{"SectionMissing", [](json& j) { j.erase("contentError"); }, "Gameplay.json: contentError: missing"},
        BrokenCase{"WrongType", [](json& j) { j["currency"]["multiplier"] = "two"; },
                   "Gameplay.json: currency.multiplier: must be a whole number, not a text"},
        BrokenCase{"EmptyText", [](json& j) { j["endScreens"]["nextButtonText"] = ""; },
                   "Gameplay.json: endScreens.nextButtonText: must not be empty"},
        BrokenCase{"NoLevels", [](json& j) { j["levels"] = json::array(); },
                   "Gameplay.json: levels: must be a list of at least one level record (record 0 is read at start)"},
        BrokenCase{"OneGround", [](json& j) { j["environment"]["grounds"].erase(1); },
                   "Gameplay.json: environment.grounds: must list two ground variants"},
        BrokenCase{"GroundTypo", [](json& j) { j["environment"]["grounds"][1]["colour"] = "#FFFFFF"; },
                   "Gameplay.json: environment.grounds[1].colour: unknown field"},
        BrokenCase{"TransitionType", [](json& j) { j["transition"]["type"] = "Slide"; },
                   "Gameplay.json: transition.type: must be \"Fade\" or \"Zoom\" (it is \"Slide\")"},
        BrokenCase{"FirstFaultInReadingOrder",
                   [](json& j) {
                       // The fault in skills is the one reported, although hud is edited first and
                       // also comes first in the dumped text, where json sorts its keys. The order
                       // that counts is the one in which the parser reads the sections.
                       j["hud"]["fontSize"] = 1;
                       j["skills"]["ropeLength"] = 0;
                   },
                   "Gameplay.json: skills.ropeLength: must be between 0.1 and 1000 (it is 0)"}),
    [](const auto& info) { return std::string(info.param.name); });
}  // namespace
