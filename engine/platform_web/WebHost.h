#pragma once
// The game in a browser page: the windowed app over the browser's services, one frame
// per animation frame. WebAssembly builds only.
#ifdef __EMSCRIPTEN__
#include <memory>

#include "engine/app/AppHost.h"

// Starts the game and hands its frames to the browser. Returns (with the exit status)
// only when start-up fails; the page is told either way.
int RunWebApp(const AppOptions& options, std::unique_ptr<GameHooks> hooks);

#endif
