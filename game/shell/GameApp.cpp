/*
 * Connects the game to the app host: it registers the scenes, answers the host's questions about
 * state and content, and turns game events into lines on an event stream. Game subscribes to the
 * game's observers when it is given a stream and drops them in Detach. DrawingWatch runs each
 * frame, writes refused presses itself and leaves in stopReason why a drawing stopped, which Game
 * reads when a rope's result arrives. A gameplay scene becoming ready opens an attempt; the first
 * end screen or the end of the run closes it with one outcome line.
 */
#include "game/shell/GameApp.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "game/game/GameManager.h"
#include "game/game/LevelManager.h"
#include "game/core/LevelRecords.h"
#include "game/npc/Npc.h"
#include "game/npc/NpcSpawner.h"
#include "game/rope/DrawRope.h"
#include "game/rope/Rope_Winding.h"
#include "game/ui/TransitionManager.h"
#include "game/widgets/Ui_Raycast.h"
#include "game/economy/CurrencyManager.h"
#include "game/game/GameReport.h"
#include "game/game/GameSetup.h"
#include "game/game/GameState.h"
#include "game/core/Game_Events.h"
#include "game/game/LevelTemplates.h"
#include "engine/headless/EventStream.h"
#include "game/minigames/MinigameScenes.h"
#include "game/widgets/FPSCounter.h"

namespace {
// Watches the drawing for the event stream: presses that started no drawing, and why a
// drawing stopped before the finger lifted. Runs after every component's frame, so it
// compares what the press found with what the frame before left.
class DrawingWatch : public EngineSystem {
public:
    EventStream* events = nullptr;
    std::string stopReason;  // of the latest drawing stopped early; empty: released

    int order() const override { return 60; }
    // The remembered frame belongs to the old scene. Its defaults describe a level where nothing
    // blocks drawing, so the first press in the next scene is judged by the remaining checks.
    void OnSceneUnloading() override { before_ = {}; }

    void PostLateUpdate() override {
        GameManager* gm = GameManager::Instance.get();
        DrawRope* draw = gm ? gm->drawRope.get() : nullptr;
        if (!gm || !draw) {
            before_ = {};
            return;
        }
        // The first matching check names the refusal, so a press on a button after the level ended
        // is reported as "level over". The last check catches a press that passed the others and
        // still started no drawing.
        if (Input::GetMouseButtonDown(0)) {
            const char* reason = nullptr;
            if (before_.levelOver) reason = "level over";
            else if (!before_.allowed || before_.generating) reason = "drawing not allowed";
            else if (Ui_Raycast::instance && Ui_Raycast::instance->IsUiClicked()) reason = "on the interface";
            else if (Input::touchCount() > 1) reason = "more than one touch";
            else if (!draw->drawingInitiated) reason = "drawing not allowed";
            if (reason && events) {
                const Vector2 p = Input::mousePosition();
                events->Write("refused", {{"reason", reason}, {"pos", {p.x, p.y}}});
            }
            // An accepted press begins a new drawing, and the reason left by the one before must
            // not reach its rope line. A refused press leaves the reason alone.
            if (!reason) stopReason.clear();
        }
        // A drawing stopped while the finger is still down: the length ran out, or the
        // line touched a hazard.
        if (draw->drawingInitiated && draw->isDrawStopped && Input::GetMouseButton(0) && !Input::GetMouseButtonDown(0) &&
            stopReason.empty()) {
            // Decided once per drawing, since a filled stopReason blocks this branch on later
            // frames. With a rope length of 10, a stop at 10.2 gives "length reached" and one at 6
            // gives "hazard contact". Without skill data the length is 0, so the first answer
            // wins.
            const float length = gm->skillData && gm->skillData->upgradeData ? gm->skillData->upgradeData->ropeLength : 0;
            stopReason = draw->drawnDistance >= length ? "length reached" : "hazard contact";
        }
        // Must stay after the press check: saved earlier, these would be the values of the press's
        // own frame.
        before_.levelOver = gm->levelFinished || gm->levelEnded;
        before_.allowed = gm->allowRopeDraw;
        before_.generating = draw->generating();
    }

private:
    struct Before {
        bool levelOver = false, allowed = true, generating = false;
    } before_;
};

// Connects the game's reports to the app host: event-stream lines, content faults,
// the state dump and validation.
class Game : public RoundupGame {
public:
    explicit Game(std::string content) : content_(std::move(content)) {}
    ~Game() override { Detach(); }

    void AddContentDir(const std::string& dir) override {
        // Adds the shipped folder before the extra one, whichever hook the host calls first.
        EnsureBuiltIn();
        Resources::AddSearchPath(dir, true);
    }

    void Register(World& world, const AppOptions& o) override {
        EnsureBuiltIn();
        GameOptions go;
        go.testLevel = o.level;
        RegisterGame(world, go);
        RegisterMinigameScenes(world);
        // Reuses a watch the world already has, because a second one would write each refusal
        // twice.
        watch_ = world.GetSystem<DrawingWatch>();
        if (!watch_) watch_ = world.AddSystem<DrawingWatch>();
        // The stream may still be null here. SetEventStream hands it over through watch_ later, so
        // the two calls can come in either order.
        watch_->events = events_;
        Korvane::SetFpsLabelShown(o.showFps);
    }

    // Names are matched exactly, case included, and an unknown one gives -1.
    int SceneIndex(const std::string& name) override {
        if (name == "gameplay") return kGameplaySceneIndex;
        if (name == "sorting") return 1;
        if (name == "runner") return 2;
        return -1;
    }
    bool ReportsSceneLoad(int buildIndex) override { return buildIndex == kGameplaySceneIndex; }
    nlohmann::json State() override { return BuildGameState(); }

    // Tells whether a press could begin a drawing now. It reads the live flags, not the ones
    // DrawingWatch saved, and also says no while a drawing is under way.
    bool DrawAllowed() override {
        GameManager* gm = GameManager::Instance.get();
        DrawRope* draw = gm ? gm->drawRope.get() : nullptr;
        if (!gm || !draw || !gm->allowRopeDraw || gm->levelFinished || gm->levelEnded || draw->drawingInitiated ||
            draw->generating())
            return false;
        // The screen's fade-in takes presses as a covering interface would.
        Korvane::TransitionManager* t = gm->_transitionManager.get();
        // Asks for activeInHierarchy so that a panel hidden through its parent does not block
        // drawing.
        GameObject* panel = t ? t->_transitionPanel.get() : nullptr;
        return !(panel && panel->activeInHierarchy());
    }

    // Writes nothing once an end screen has closed the attempt, so an attempt never gets both a
    // real result and "unfinished".
    void RunEnding() override {
        if (events_ && attemptOpen_) WriteOutcome("unfinished");
    }

    AppIdentity Identity() override { return GameIdentity(); }

    std::vector<std::string> ValidateContent() override {
        EnsureBuiltIn();
        return ValidateAllContent();
    }

    std::optional<std::string> ContentError() override {
        // The report uses an empty string for no error; the host gets nullopt in its place.
        const std::string& e = GameReport::ContentError();
        if (e.empty()) return std::nullopt;
        return e;
    }

    void SetEventStream(EventStream* s) override {
        // The old subscriptions go first, or events would be reported twice and still reach the
        // former stream. The observers below capture s as a raw pointer, so the stream has to
        // outlive them.
        Detach();
        events_ = s;
        if (!s) return;
        if (watch_) watch_->events = s;
        raiseId_ = Game_Events::AddRaiseObserver([s](const GameEventRaise& r) { s->GameEvent(r.name, r.npc); });
        // The rope's fate is what Rope_Winding decided; the line only names it.
        ropeId_ = Rope_Winding::OnResult.Subscribe([this, s](const Rope_Winding& w) { s->Write("rope", RopeLine(w)); });
        coinsId_ = CurrencyManager::AddBalanceObserver(
            [s](int64_t balance, int64_t delta, int64_t earned) { s->Coins(balance, delta, earned); });
        // The screen line is written before the outcome line. Any screen name other than "win"
        // counts as lost, and a second screen in the same attempt adds a screen line only.
        screenId_ = GameReport::AddScreenObserver([this, s](const EndScreenShown& e) {
            s->Screen(e.name, e.level, static_cast<int64_t>(e.coins));
            if (attemptOpen_) WriteOutcome(e.name == "win" ? "won" : "lost");
        });
        // A scene other than gameplay clears the flag, so an end screen shown there gives no
        // outcome line.
        sceneId_ = GameReport::AddSceneReadyObserver([this, s](const GameSceneReady& r) {
            s->Scene(r.name, r.buildIndex, r.templatePath);
            attemptOpen_ = r.buildIndex == kGameplaySceneIndex;
        });
    }

private:
    void EnsureBuiltIn() {
        if (builtInAdded_) return;
        builtInAdded_ = true;
        Resources::AddSearchPath(content_);
    }
    void Detach() {
        // A set events_ also marks the observers as registered, so the ids are used only while
        // they are valid and a repeated call does nothing. The destructor comes through here
        // because some observers capture this.
        if (!events_) return;
        Game_Events::RemoveRaiseObserver(raiseId_);
        Rope_Winding::OnResult.Unsubscribe(ropeId_);
        CurrencyManager::RemoveBalanceObserver(coinsId_);
        GameReport::RemoveScreenObserver(screenId_);
        GameReport::RemoveSceneReadyObserver(sceneId_);
        events_ = nullptr;
    }

    // A `rope` line: police names the officers inside; a catch splits what the loop
    // still held into NPCs (each gets a capture attempt) and hazards (which go off).
    nlohmann::json RopeLine(const Rope_Winding& w) const {
        const RopeResult& r = w.result();
        nlohmann::json f = {{"outcome", OutcomeName(r.outcome)}};
        // An open loop takes its reason from the watch, and "not closed" when no early stop was
        // recorded.
        if (r.outcome == RopeResult::Outcome::open)
            f["reason"] = watch_ && !watch_->stopReason.empty() ? watch_->stopReason : "not closed";
        if (r.outcome == RopeResult::Outcome::police) {
            std::vector<std::string> police;
            for (const Ref<Npc>& n : w.capturedNpcList)
                if (n && n->npcType == NpcType::police) police.push_back(n->gameObject()->name);
            f["police"] = police;
        }
        if (r.outcome == RopeResult::Outcome::caught) {
            std::vector<std::string> hazards, held;
            // r.held lists NPCs and hazards together by name, so the hazards' names are collected
            // first and then left out of held. If r.held is A, B and Bomb and the obstacle is
            // Bomb, held becomes A, B and hazards becomes Bomb.
            for (const ObstacleRef& o : w.capturedObstacle)
                if (o && o->GetTransform()) hazards.push_back(o->GetTransform()->gameObject()->name);
            for (const std::string& name : r.held)
                if (std::find(hazards.begin(), hazards.end(), name) == hazards.end()) held.push_back(name);
            f["held"] = held;
            f["escaped"] = r.escaped;
            f["hazards"] = hazards;
        }
        return f;
    }

    // The one `outcome` line of a level attempt: when its first end screen shows, or
    // when the run ends before that.
    void WriteOutcome(const char* result) {
        // Closes the attempt, so a later end screen or RunEnding writes no second line. Callers
        // make sure events_ is set, as it is used unchecked below.
        attemptOpen_ = false;
        GameManager* gm = GameManager::Instance.get();
        LevelManager* lm = gm ? gm->levelManager.get() : nullptr;
        NpcSpawner* sp = gm ? gm->npcSpawner.get() : nullptr;
        nlohmann::json f = {{"result", result}};
        // Without a manager the template and move fields are left out, and without a level manager
        // movesUsed is 0.
        if (gm) {
            f["template"] = gm->levelTemplatePath;
            f["movesUsed"] = lm ? lm->drawMoves : 0;
            f["movesAllowed"] = gm->skillData ? gm->skillData->drawMoveLimit : 0;
        }
        if (sp) {
            // The captured number comes first, then the number to capture: 2 and 3 are written as
            // [2, 3].
            f["prisoners"] = {sp->prisonerCaptured, sp->levelData.prisonerToCapture};
            f["bosses"] = {sp->bossCaptured, sp->levelData.bossToCapture};
        }
        if (std::string(result) == "lost") {
            bool burned = false;
            // One burned NPC is enough, and it outranks the move count: a loss on the last move
            // with an NPC burned reads "hazard". With none burned, 5 moves of 5 give "moves used
            // up" and 4 of 5 give "nothing left to capture".
            for (Npc* n : FindObjectsOfType<Npc>()) burned = burned || n->isBurned;
            const bool outOfMoves = lm && gm->skillData && lm->drawMoves >= gm->skillData->drawMoveLimit;
            f["reason"] = burned ? "hazard" : outOfMoves ? "moves used up" : "nothing left to capture";
        }
        events_->Write("outcome", f);
    }

    std::string content_;
    bool builtInAdded_ = false;
    EventStream* events_ = nullptr;
    DrawingWatch* watch_ = nullptr;
    bool attemptOpen_ = false;  // a gameplay level is loaded and has no outcome line yet
    int raiseId_ = 0, coinsId_ = 0, screenId_ = 0, sceneId_ = 0, ropeId_ = 0;
};
}  // namespace

// Only stores the folder's path; the first hook that needs content adds it to the search paths.
std::unique_ptr<RoundupGame> CreateGameHooks(const std::string& builtInContent) {
    return std::make_unique<Game>(builtInContent);
}
