// Every script in docs/scripts played by the real app (the headless loop, the game's own
// hooks, shipped content), and checked against what it is there to show. A new script
// needs its row here: the test fails for one it does not know.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/app/AppHost.h"
#include "engine/core/Resources.h"
#include "engine/services/Application.h"
#include "tests/services/ServiceTestSupport.h"
#include "game/shell/GameApp.h"

namespace {

struct Expected {
    std::string prefs;                   // the preference file it starts from ("" for none)
    std::vector<std::string> screens;    // end screens in order, "win" / "lose" and the level shown
    std::vector<std::string> templates;  // level templates loaded, in order
};

const std::map<std::string, Expected>& Table() {
    static const std::string kTutorialDone =
        R"({"version": 1, "ints": {"TutorialCompleted": 1, "LevelIndex": 0}, "strings": {}})";
    static const std::string kAtLevel2 =
        R"({"version": 1, "ints": {"TutorialCompleted": 1, "LevelIndex": 2}, "strings": {}})";
    static const std::map<std::string, Expected> t = {
        {"tutorial-win.json", {"", {"win 0"}, {"Levels/Level -1", "Levels/Level 0"}}},
        {"level0-win.json", {kTutorialDone, {"win 1"}, {"Levels/Level 0"}}},
        {"level0-lose-retry.json", {kTutorialDone, {"lose 1"}, {"Levels/Level 0", "Levels/Level 0"}}},
        // One prisoner of three taken: no end screen yet.
        {"level2-loop-across-npc.json", {kAtLevel2, {}, {"Levels/Level 2"}}},
    };
    return t;
}

}  // namespace

TEST(DocScripts, EachPlaysToTheOutcomeItShows) {
    const std::filesystem::path folder = ROUNDUP_SOURCE_DIR "/docs/scripts";
    int played = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".json") continue;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        auto row = Table().find(name);
        if (row == Table().end()) {
            ADD_FAILURE() << "no expected outcome for docs/scripts/" << name << ": add its row to this test";
            continue;
        }
        TempDir dir;
        LogCapture log;
        AppOptions o;
        o.headless = true;
        o.seed = 1;
        o.scriptFile = entry.path().string();
        o.prefsFile = dir.File("prefs.json");
        o.eventsFile = dir.File("events.jsonl");
        if (!row->second.prefs.empty()) WriteFile(o.prefsFile, row->second.prefs);
        {
            auto hooks = CreateGameHooks(ROUNDUP_SOURCE_DIR "/content");
            ASSERT_EQ(RunApp(o, *hooks), 0);
        }
        Application::Reset();
        Resources::ClearSearchPaths();
        Resources::ClearCache();

        std::vector<std::string> screens, templates, errors;
        std::ifstream in(o.eventsFile);
        for (std::string line; std::getline(in, line);) {
            const nlohmann::json j = nlohmann::json::parse(line);
            if (j["type"] == "screen") screens.push_back(j["name"].get<std::string>() + " " + j["level"].dump());
            if (j["type"] == "scene") templates.push_back(j.value("template", ""));
            if (j["type"] == "log" && j.value("level", "info") == "error") errors.push_back(j["text"]);
        }
        EXPECT_EQ(screens, row->second.screens);
        EXPECT_EQ(templates, row->second.templates);
        EXPECT_TRUE(errors.empty()) << errors.front();
        ++played;
    }
    EXPECT_EQ(played, static_cast<int>(Table().size())) << "a script of the table is missing from docs/scripts";
}
