/*
 * Drives the whole game from a test, frame by frame at a fixed step, and records what it reports.
 * SetUp prepares the files, preferences and observers and makes an empty world; a test then writes
 * its levels and preferences, loads the scene and moves on with Frame or Run. Input goes in
 * through named buttons or raised events, and results are read from labels, the managers and the
 * recorded lists. Preferences, search paths and observers are process-wide, so TearDown has to
 * take back what SetUp put in.
 */
#pragma once
// The real gameplay scene in-process: null renderer, a scratch prefs file and a scratch
// content folder searched before the shipped one.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Random.h"
#include "engine/core/Resources.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "game/game/GameReport.h"
#include "game/game/GameManager.h"
#include "game/game/GameSetup.h"
#include "game/core/Game_Events.h"
#include "game/game/LevelManager.h"
#include "engine/services/Analytics.h"
#include "engine/services/Haptics.h"
#include "engine/services/Prefs.h"
#include "tests/services/ServiceTestSupport.h"
#include "engine/tween/Tween.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/UiSystem.h"

struct AnalyticsCall {
    std::string name;
    int level;
};

// A level record as JSON, for inline templates.
inline std::string LevelJson(int prisoners, int toCapture, int moves, int bosses = 0, int bossToCapture = 0,
                             const std::string& npcs = "", const std::string& extra = "") {
    // The npcs text is the inside of the list, without brackets, and an empty one leaves the key
    // out. The extra text is pasted in after the last section, so it must bring its own leading
    // comma. Nothing here compares the counts with the npcs given.
    return "{\"level\": {\"npcBossCount\": " + std::to_string(bosses) +
           ", \"npcPrisonerCount\": " + std::to_string(prisoners) +
           ", \"npcPoliceCount\": 0, \"barrelCount\": 0, \"prisonerToCapture\": " + std::to_string(toCapture) +
           ", \"bossToCapture\": " + std::to_string(bossToCapture) +
           ", \"drawMovesLimit\": " + std::to_string(moves) + ", \"ropeLength\": 20}" +
           (npcs.empty() ? "" : ", \"npcs\": [" + npcs + "]") + extra + "}";
}

// Builds list entries for LevelJson, placed one unit apart along x: Prisoners(2) stands them at 0
// and 1. With 0 the text is empty, and LevelJson then writes no npcs key.
inline std::string Prisoners(int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += std::string(i ? ", " : "") + "{\"template\": \"Prisoner\", \"position\": [" + std::to_string(i) +
               ", 0, 0]}";
    return out;
}

class GameFixture : public ::testing::Test {
protected:
    static constexpr float kDt = 1.0f / 60.0f;
    // Declared before world and prefs, so it is destroyed after them and the folder outlives
    // whatever still uses its files.
    TempDir dir;
    LogCapture log;
    std::unique_ptr<World> world;
    std::unique_ptr<PrefStore> prefs;
    std::vector<AnalyticsCall> analytics;
    std::vector<std::pair<HapticKind, double>> haptics;  // kind, scaled time
    std::vector<EndScreenShown> screens;
    std::vector<GameEventRaise> raises;
    std::vector<std::string> contentErrors;
    int analyticsSink = 0, hapticSink = 0, screenObs = 0, raiseObs = 0, errorObs = 0;

    void SetUp() override {
        Screen::Set(1080, 1920);
        // A fixed seed gives each test the same random sequence, whichever tests ran before it.
        Random::InitState(7);
        std::filesystem::create_directories(dir.path() / "content" / "Levels");
        Resources::ClearSearchPaths();
        Resources::AddSearchPath(ROUNDUP_SOURCE_DIR "/content");
        // The flag puts this folder ahead of the one just added, so a level written by a test
        // hides the shipped file of the same name.
        Resources::AddSearchPath(ContentDir(), true);
        prefs = PrefStore::OpenFile(dir.File("prefs.json"));
        Prefs::SetStore(prefs.get());
        // The observers capture this, so their ids are kept and TearDown removes them before the
        // fixture goes.
        analyticsSink = Analytics::AddSink([this](const std::string& n, int l) { analytics.push_back({n, l}); });
        hapticSink = Haptics::AddSink([this](HapticKind k) { haptics.emplace_back(k, Time::time()); });
        screenObs = GameReport::AddScreenObserver([this](const EndScreenShown& s) { screens.push_back(s); });
        raiseObs = Game_Events::AddRaiseObserver([this](const GameEventRaise& r) { raises.push_back(r); });
        errorObs = GameReport::AddContentErrorObserver([this](const std::string& e) { contentErrors.push_back(e); });
        GameReport::ClearContentError();
        NewWorld();
    }

    // A fresh world with the systems the game runs on (the previous one goes first).
    void NewWorld() {
        // Needed although the next line assigns: make_unique would otherwise build the new world
        // while the old one was still alive.
        world.reset();
        world = std::make_unique<World>();
        world->AddSystem<TweenSystem>();
        world->AddSystem<UiSystem>();
    }

    void TearDown() override {
        // The world goes first, while the preferences and observers are still in place for
        // anything the scene does as it is destroyed.
        world.reset();
        Analytics::RemoveSink(analyticsSink);
        Haptics::RemoveSink(hapticSink);
        GameReport::RemoveScreenObserver(screenObs);
        Game_Events::RemoveRaiseObserver(raiseObs);
        GameReport::RemoveContentErrorObserver(errorObs);
        // The global pointer is cleared before the store it points to is freed.
        Prefs::SetStore(nullptr);
        prefs.reset();
        Resources::ClearSearchPaths();
        // Cached content would otherwise carry this test's scratch files over into the next test.
        Resources::ClearCache();
        Time::SetTimeScale(1);
    }

    std::string ContentDir() const { return (dir.path() / "content").string(); }
    void WriteLevel(int n, const std::string& json) {
        WriteFile((dir.path() / "content" / "Levels" / ("Level " + std::to_string(n) + ".json")).string(), json);
    }
    void CompleteTutorial() { Prefs::SetInt("TutorialCompleted", 1); }

    // Registers the game and builds the scene; the level is set up in the first frame.
    void Load(GameOptions options = {}) {
        RegisterGame(*world, options);
        world->LoadSceneNow(kGameplaySceneIndex);
    }
    // Levels and preferences must be written before this call, because it also runs the frame that
    // sets up the level.
    void LoadAndStart(GameOptions options = {}) {
        Load(options);
        Frame();
    }

    // Steps the world without waiting for a clock. Run rounds seconds to the nearest frame before
    // coming here, so 0.6 becomes 36.
    void Frame(int n = 1) {
        for (int i = 0; i < n; ++i) world->RunFrame(kDt);
    }
    // Real seconds of frames.
    void Run(float seconds) { Frame(static_cast<int>(seconds / kDt + 0.5f)); }

    // Null when no scene is loaded, and a different object after a reload, so ask again instead of
    // keeping the pointer.
    GameManager* gm() { return GameManager::Instance.get(); }
    LevelManager* lm() { return gm() ? gm()->levelManager.get() : nullptr; }

    std::string Text(const std::string& objectName) {
        GameObject* go = GameObject::Find(objectName);
        // Returns a marker text in place of failing, so the comparison in the test prints which
        // object was not found.
        if (!go) return "<no object " + objectName + ">";
        auto* t = go->GetComponent<TextLabel>();
        return t ? t->text() : "<no label>";
    }
    bool Active(const std::string& objectName) { return GameObject::Find(objectName) != nullptr; }

    // True when the button itself took the click (nothing covered it).
    bool Click(const std::string& button) {
        EventSystem* es = EventSystem::current();
        if (!es) return false;
        UiClick c = es->ClickObject(button);
        // An object lying on top can take the press, so a click that landed is not enough and the
        // name must match too.
        return c.clicked && c.name == button;
    }

    int CountAnalytics(const std::string& name) const {
        int n = 0;
        for (auto& a : analytics) n += a.name == name;
        return n;
    }
    int CountRaises(const std::string& name) const {
        int n = 0;
        for (auto& r : raises) n += r.name == name;
        return n;
    }

    // One rope drawn and removed, as the rope's own life reports it.
    void RopeRoundTrip() {
        // Raises the events without making a rope object. The finish check comes last, once both
        // the drawing and the removal have been reported.
        Game_Events::onRopeDrawnEvent.Invoke();
        Game_Events::onRopeDestroyEvent.Invoke();
        if (lm()) lm()->CheckIsLevelFinished();  // the rope checks once more itself
    }
};
