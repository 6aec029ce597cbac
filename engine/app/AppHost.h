#pragma once
// Runs the game: the headless loop (fixed real frame time, input script, event stream,
// screenshots) or the windowed loop (SDL window, real input, pause on focus loss).
// The game plugs in through GameHooks; the engine never knows what a prisoner is.
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandLine.h"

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
};

// Runs the whole program for parsed options; returns the exit status.
int RunApp(const AppOptions& options, GameHooks& hooks);
