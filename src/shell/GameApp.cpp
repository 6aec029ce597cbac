/*
 * Adapts the game to the host's RoundupGame interface. The host adds content, registers the scenes
 * and may attach an EventStream; the adapter then answers questions about scenes, state and
 * content errors. While a stream is attached, four observers turn game events, coin changes, end
 * screens and ready scenes into stream calls. The built-in content path is added once, ahead of
 * any use of content.
 */
#include "shell/GameApp.h"

#include <nlohmann/json.hpp>

#include "core/Resources.h"
#include "core/World.h"
#include "economy/CurrencyManager.h"
#include "game/GameReport.h"
#include "game/GameSetup.h"
#include "game/GameState.h"
#include "game/Game_Events.h"
#include "game/LevelTemplates.h"
#include "headless/EventStream.h"
#include "minigames/MinigameScenes.h"
#include "widgets/FPSCounter.h"

namespace {
// Connects the game's reports to the app host: event-stream lines, content faults,
// the state dump and validation.
class Game : public RoundupGame {
public:
    explicit Game(std::string content) : content_(std::move(content)) {}
    ~Game() override { Detach(); }

    void AddContentDir(const std::string& dir) override {
        // Puts the built-in path first in the order of adding, even when the host adds its own
        // directory before calling Register.
        EnsureBuiltIn();
        Resources::AddSearchPath(dir, true);
    }

    void Register(World& world, const AppOptions& o) override {
        EnsureBuiltIn();
        GameOptions go;
        go.testLevel = o.level;
        RegisterGame(world, go);
        RegisterMinigameScenes(world);
        Korvane::SetFpsLabelShown(o.showFps);
    }

    int SceneIndex(const std::string& name) override {
        if (name == "gameplay") return kGameplaySceneIndex;
        if (name == "sorting") return 1;
        if (name == "runner") return 2;
        // Unknown scene names give -1.
        return -1;
    }
    bool ReportsSceneLoad(int buildIndex) override { return buildIndex == kGameplaySceneIndex; }
    nlohmann::json State() override { return BuildGameState(); }

    std::vector<std::string> ValidateContent() override {
        EnsureBuiltIn();
        return ValidateAllContent();
    }

    std::optional<std::string> ContentError() override {
        const std::string& e = GameReport::ContentError();
        // GameReport uses an empty string for no error; the host expects an empty optional.
        if (e.empty()) return std::nullopt;
        return e;
    }

    void SetEventStream(EventStream* s) override {
        // Removes the observers of the previous stream first; otherwise they would go on calling
        // it and their ids would be overwritten below. Passing null just detaches.
        Detach();
        events_ = s;
        if (!s) return;
        // The observers hold the bare pointer, so the stream must stay alive until it is replaced,
        // detached or this object is destroyed.
        raiseId_ = Game_Events::AddRaiseObserver([s](const GameEventRaise& r) { s->GameEvent(r.name, r.npc); });
        coinsId_ = CurrencyManager::AddBalanceObserver(
            [s](int64_t balance, int64_t delta, int64_t earned) { s->Coins(balance, delta, earned); });
        screenId_ = GameReport::AddScreenObserver([s](const EndScreenShown& e) {
            s->Screen(e.name, e.level, static_cast<int64_t>(e.coins));
        });
        sceneId_ = GameReport::AddSceneReadyObserver(
            [s](const GameSceneReady& r) { s->Scene(r.name, r.buildIndex, r.templatePath); });
    }

private:
    void EnsureBuiltIn() {
        if (builtInAdded_) return;
        builtInAdded_ = true;
        Resources::AddSearchPath(content_);
    }
    void Detach() {
        // The ids below mean something only while events_ is set, so this also makes a repeated
        // Detach harmless.
        if (!events_) return;
        Game_Events::RemoveRaiseObserver(raiseId_);
        CurrencyManager::RemoveBalanceObserver(coinsId_);
        GameReport::RemoveScreenObserver(screenId_);
        GameReport::RemoveSceneReadyObserver(sceneId_);
        events_ = nullptr;
    }

    std::string content_;
    bool builtInAdded_ = false;
    // Not owned.
    EventStream* events_ = nullptr;
    int raiseId_ = 0, coinsId_ = 0, screenId_ = 0, sceneId_ = 0;
};
}  // namespace

std::unique_ptr<RoundupGame> CreateGameHooks(const std::string& builtInContent) {
    return std::make_unique<Game>(builtInContent);
}
