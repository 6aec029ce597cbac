#pragma once
// Runs the game: the headless loop (fixed real frame time, input script, event stream,
// screenshots) or the windowed loop (SDL window, real input, pause on focus loss).
// The game plugs in through GameHooks; the engine never knows what a prisoner is.
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/CommandLine.h"
#include "engine/services/Haptics.h"
#include "engine/services/Platform.h"
#include "engine/services/Storage.h"

class World;
class EventStream;

class GameHooks {
public:
    virtual ~GameHooks() = default;
    // Registers scenes, templates and the game's own systems.
    virtual void Register(World& world, const AppOptions& options) = 0;
    // Build index of a --scene name; -1 when the game has no such scene.
    virtual int SceneIndex(const std::string& sceneName) = 0;
    // True when the game writes the `scene` line of this scene itself (for instance
    // once it has chosen the level template).
    virtual bool ReportsSceneLoad(int /*buildIndex*/) { return false; }
    // The `state` line's fields.
    virtual nlohmann::json State() = 0;
    // Problems with the shipped content; empty when all is well.
    virtual std::vector<std::string> ValidateContent() = 0;
    // A content fault met during the run (headless runs exit 3 with it).
    virtual std::optional<std::string> ContentError() { return std::nullopt; }
    // The run's event stream (null when none was asked for); the game writes its
    // `event`, `coins` and `screen` lines to it.
    virtual void SetEventStream(EventStream*) {}
    // Input scripts' "drawAllowed": a new drawing may begin now.
    virtual bool DrawAllowed() { return false; }
    // The run is about to end (before its last `state` line).
    virtual void RunEnding() {}
    // The program's name for its per-user folder (where the prefs file and the analytics
    // journal live). Empty: no such folder; those files go in the working folder.
    virtual AppIdentity Identity() { return {}; }
};

// The `state` line: the game's fields and, when a GPU draws, `render`, the renderer's
// counts of the last frame it drew.
nlohmann::json StateLine(GameHooks& hooks);

// Runs the whole program for parsed options; returns the exit status.
int RunApp(const AppOptions& options, GameHooks& hooks);

// What a platform puts in place of the desktop's defaults (a browser's storage, say).
struct PlatformSetup {
    std::unique_ptr<PrefsStorage> prefs;      // null: the prefs file (--prefs, or the default path)
    std::unique_ptr<JournalStorage> journal;  // null: analytics.jsonl beside the prefs file
    HapticBackend* haptics = nullptr;         // not owned; null: controller rumble (log without one)
    bool gles = false;                        // a GLES 3.0 context (WebGL2) instead of GL 3.3 core
    bool escapeQuits = true;                  // a browser tab is not closed by a key
    // The host's own frame callback paces the loop (a browser's animation frames): the
    // vertical-sync setting is not handed to the context, which in a browser would
    // swap the animation frames for timers that never wait for the GPU.
    bool hostPacesFrames = false;
};

// The windowed program one frame at a time, for platforms whose own loop calls back
// once a frame (a browser's animation frame). RunApp's windowed loop is Start, then
// Step and WaitForNextFrame until Step returns false, then Finish.
class WindowedApp {
public:
    // Opens the event stream, the window and the services, and loads the first scene.
    // Null when any of it fails, with *status set to the exit status (reason on stderr).
    static std::unique_ptr<WindowedApp> Start(const AppOptions& options, GameHooks& hooks, PlatformSetup platform,
                                              int* status);
    ~WindowedApp();
    WindowedApp(const WindowedApp&) = delete;
    WindowedApp& operator=(const WindowedApp&) = delete;

    // One frame: events, the world's frame, present. False once the program should end.
    bool Step();
    // Sleeps out the rest of the frame budget (the target frame rate; 10 fps while paused).
    void WaitForNextFrame();
    // After the platform held the loop (a hidden page): the time away counts on the
    // event clock but is not handed to the world as one long frame.
    void ResetClock();
    // The final state line and the last prefs write; returns the exit status.
    int Finish();
    // Uncapped: the last frame's wait for the GPU, in seconds (0 otherwise).
    double lastGpuWait() const;
    EventStream* events() const;
    GameHooks& hooks() const;

private:
    struct State;
    explicit WindowedApp(std::unique_ptr<State> state);
    std::unique_ptr<State> s_;
};
