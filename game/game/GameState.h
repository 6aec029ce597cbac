#pragma once
// The "state" line of the event stream: a snapshot of the running game.
#include <nlohmann/json_fwd.hpp>

// scene, levelIndex, template, coins, drawMoves, drawMoveLimit, allowRopeDraw,
// levelFinished, levelEnded, timeScale, npcs, obstacles, ropes, ui and prefs.
nlohmann::json BuildGameState();
