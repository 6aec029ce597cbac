#!/usr/bin/env python3
"""Fails when an include line reaches a layer it may not use.

The order of the engine's modules is the one engine/CMakeLists.txt declares (written by
tools/dev/relayout.py): engine/<m>/ may include its own headers and those of the modules
that m uses, directly or through them; the engine never includes the game, the game
never includes tests or benchmarks. The game's folders are in the layers that
game/CMakeLists.txt declares (ROUNDUP_GAME_LAYERS): game/<f>/ may include its own layer
and the ones below it, and every folder of game/ must be in the list. Every quoted
include must be written from the repository root ("engine/ui/Graphic.h",
"game/economy/CurrencyManager.h") and name a file that exists. Only the modules in SDL_MODULES include SDL's headers or link SDL:
the others reach the platform through interfaces of their own (services/Platform.h).
Usage: check_layers.py [ROOT]. Standard library only.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SDL_INCLUDE = re.compile(r'^\s*#\s*include\s+<(SDL[^>]*)>')
# The back-ends, and the few modules that wrap an SDL facility of their own (audio's
# device, render's font rasteriser). services, headless and the rest stay SDL-free.
SDL_MODULES = {"audio", "render", "render_gl", "platform_sdl", "app", "platform_web"}
MODULE = re.compile(r"^roundup_engine_module\((\w+)(.*)\)\s*$", re.M)
GAME_LAYERS = re.compile(r"^set\(ROUNDUP_GAME_LAYERS\s+([^)]*)\)", re.M)
SOURCE_EXT = (".h", ".hpp", ".cpp", ".cc", ".inl")
# What each top folder may include, besides the engine.
MAY_USE = {"engine": set(), "game": {"game"}, "app": {"game", "app"}, "tests": {"game", "tests"},
           "bench": {"game", "bench"}, "fuzz": {"game", "fuzz"}, "tools": set()}


def main(argv):
    root = os.path.abspath(argv[0] if argv else os.path.join(os.path.dirname(__file__), "..", ".."))
    cmake = open(os.path.join(root, "engine", "CMakeLists.txt"), encoding="utf-8").read()
    uses = {}
    problems = []
    for m in MODULE.finditer(cmake):
        words = m.group(2).split()
        if m.group(1) not in SDL_MODULES and any("SDL" in w for w in words):
            problems.append(f"engine/CMakeLists.txt: roundup_{m.group(1)} links SDL; only "
                            f"{', '.join(sorted(SDL_MODULES))} may")
        direct = []
        if "USES" in words:
            for w in words[words.index("USES") + 1:]:
                if w == "PRIVATE":
                    break
                if w.startswith("roundup_"):
                    direct.append(w[len("roundup_"):])
        uses[m.group(1)] = direct
    if not uses:
        print("check_layers: engine/CMakeLists.txt declares no modules (run tools/dev/relayout.py)")
        return 1

    game_cmake = open(os.path.join(root, "game", "CMakeLists.txt"), encoding="utf-8").read()
    layers = GAME_LAYERS.search(game_cmake)
    if not layers:
        print("check_layers: game/CMakeLists.txt declares no ROUNDUP_GAME_LAYERS")
        return 1
    game_rank = {}
    for rank, layer in enumerate(layers.group(1).split()):
        for folder in layer.split("+"):
            game_rank[folder] = rank

    reach = {}

    def reachable(m, seen=()):
        if m in reach:
            return reach[m]
        out = {m}
        for d in uses.get(m, []):
            if d in seen:
                continue
            out |= reachable(d, seen + (m,))
        reach[m] = out
        return out

    for f in sorted(os.listdir(os.path.join(root, "game"))):
        if os.path.isdir(os.path.join(root, "game", f)) and f not in game_rank:
            problems.append(f"game/{f}/ is not in ROUNDUP_GAME_LAYERS (game/CMakeLists.txt)")
    for top in MAY_USE:
        base = os.path.join(root, top)
        for d, subdirs, files in os.walk(base):
            subdirs[:] = [x for x in subdirs if x != "node_modules" and not x.startswith(("build", "."))]
            for f in files:
                if not f.endswith(SOURCE_EXT):
                    continue
                path = os.path.relpath(os.path.join(d, f), root)
                parts = path.split("/")
                module = parts[1] if top == "engine" and len(parts) > 2 else None
                folder = parts[1] if top == "game" and len(parts) > 2 else None
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as fh:
                    for n, line in enumerate(fh, 1):
                        sdl = SDL_INCLUDE.match(line)
                        if sdl and module and module not in SDL_MODULES:
                            problems.append(f"{path}:{n}: <{sdl.group(1)}>: engine/{module} may not use SDL; "
                                            "put the call behind an interface and implement it in platform_sdl")
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        inc = m.group(1)
                        head = inc.split("/")
                        where = f"{path}:{n}: \"{inc}\""
                        if not os.path.isfile(os.path.join(root, inc)):
                            problems.append(f"{where} is not a path from the repository root")
                        elif head[0] == "engine":
                            if module and len(head) > 2 and head[1] not in reachable(module):
                                problems.append(f"{where}: engine/{module} may not use engine/{head[1]} "
                                                f"(it uses {', '.join(sorted(reachable(module) - {module})) or 'nothing'})")
                        elif head[0] not in MAY_USE[top]:
                            problems.append(f"{where}: {top}/ may not include {head[0]}/")
                        elif folder in game_rank and head[0] == "game" and len(head) > 2 \
                                and game_rank.get(head[1], len(game_rank)) > game_rank[folder]:
                            problems.append(f"{where}: game/{folder} may not include game/{head[1]}, "
                                            f"a layer above it (ROUNDUP_GAME_LAYERS in game/CMakeLists.txt)")
    for p in problems:
        print(p)
    print(f"check_layers: {len(problems)} problem(s)" if problems else "check_layers: every include stays in its layer")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
