/*
 * Parses the arguments, then takes the first path that applies: help, version, content validation,
 * or the game itself on the web or desktop host. Bad arguments or paths exit with 2 and invalid
 * content with 3. A game run exits with whatever its host returns.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "engine/app/AppHost.h"
#include "engine/app/CommandLine.h"
#include "game/shell/GameApp.h"

#ifdef __EMSCRIPTEN__
#include "engine/platform_web/WebHost.h"
// Packed into the page's data file (tools/web/WebApp.cmake).
constexpr const char* kContentDir = "/content";
#else
constexpr const char* kContentDir = ROUNDUP_CONTENT_DIR;
#endif

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    ParseResult parsed = ParseCommandLine(args);
    if (!parsed.ok()) {
        std::fprintf(stderr, "roundup: %s\n", parsed.error.c_str());
        return 2;
    }
    const AppOptions& o = parsed.options;
    if (o.help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (o.version) {
        std::printf("roundup %s\n", ROUNDUP_VERSION);
        return 0;
    }
    // Comes after help and version, so both still work when a path is bad.
    if (auto why = CheckOptionPaths(o); !why.empty()) {
        std::fprintf(stderr, "roundup: %s\n", why.c_str());
        return 2;
    }
    auto game = CreateGameHooks(kContentDir);
    if (o.validateContent) {
        for (const auto& dir : o.contentDirs) game->AddContentDir(dir);
        auto errors = game->ValidateContent();
        for (const auto& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
        if (!errors.empty()) return 3;
        std::puts("content: all templates valid");
        return 0;
    }
#ifdef __EMSCRIPTEN__
    return RunWebApp(o, std::move(game));
#else
    // RunApp only borrows the hooks, which main keeps alive until it returns.
    return RunApp(o, *game);
#endif
}
