#!/usr/bin/env python3
"""Lays the source tree out in layers, mechanically, on whatever tree it is run in.

What it does (each step prints what it changed; a second run changes nothing):
  1. Moves files: src/ -> game/; the GL back-end out of engine/render into
     engine/render_gl; the SDL back-ends of app (controller rumble, window input) into
     engine/platform_sdl; the rope's tube mesh into engine/render beside the mesh code.
     Files it has never seen move with their folder.
  2. Rewrites every quoted include to its path from the repository root, so a line
     says its layer ("engine/ui/Graphic.h", "game/economy/CurrencyManager.h",
     "tests/game/GameFixture.h"). Each include is resolved exactly as the compiler
     resolved it before (the including file's folder, then the include roots of its
     target in their order), so a same-named header in another layer is never picked.
  3. Moves the source lines of moved files between module.cmake files, and gives each
     engine module its own CMake target (roundup_<module>) in the declared order of
     LAYERS; engine/CMakeLists.txt is written from that table. A module folder that is
     not in the table gets the modules its includes name, and is reported.
  4. Fixes the build files that name the old folders, and registers the layering check
     (tools/dev/check_layers.py) as a test.

Usage: tools/dev/relayout.py [--dry-run] [ROOT]   (ROOT: default, this checkout)
Standard library only.
"""
import os
import re
import subprocess
import sys

# Engine modules, lowest first, with the modules each may use directly. A module may
# include its own headers and those of every module it reaches through this table.
LAYERS = [
    ("core", []),
    ("tween", ["core"]),
    ("anim", ["core"]),
    ("services", ["core"]),
    ("audio", ["services"]),
    ("render", ["core"]),
    ("render_gl", ["render"]),
    ("scene", ["render"]),
    ("physics", ["render"]),
    ("rope", ["physics", "scene"]),
    ("ui", ["scene"]),
    ("vcam", ["scene"]),
    ("headless", ["services"]),
    ("platform_sdl", ["services", "core"]),
    ("app", ["headless", "platform_sdl", "render_gl", "rope", "ui", "vcam", "tween", "anim", "physics", "audio"]),
    ("platform_web", ["app"]),
]

# Single files that change folder: (old folder, file-name pattern, new folder).
FILE_MOVES = [
    ("engine/render", r"^Gl[A-Z]\w*\.(h|cpp)$", "engine/render_gl"),  # every GL file
    ("engine/app", r"(ControllerHaptics|WindowInput)\.(h|cpp)$", "engine/platform_sdl"),
    ("engine/rope", r"TubeMesh\.(h|cpp)$", "engine/render"),
]
# Whole folders that move (everything below them, known or not).
DIR_MOVES = [("src", "game")]

# Include roots of each area in the order its target searched them before the move
# (after the including file's own folder). Once moved, everything resolves from the root.
OLD_ROOTS = {
    "engine": ["engine"],
    "src": ["src", "engine"],
    "app": ["src", "engine"],
    "bench": ["src", "engine"],
    "tests": ["tests", "src", "engine"],
    "fuzz": ["src", "engine"],
    "tools": ["engine"],  # helpers built by the scripts (tools/web/MakeIcons.cpp: -I engine)
}
TOP_FOLDERS = ["engine", "game", "tests", "bench", "app", "fuzz", "tools"]
SOURCE_EXT = (".h", ".hpp", ".cpp", ".cc", ".inl")

# Libraries a module links privately when one of its files includes such a header.
PRIVATE_LIBS = [
    (r"<SDL_ttf\.h>", "PkgConfig::SDL2TTF"),
    (r"<SDL[^>]*\.h>", "SDL2::SDL2"),
    (r"<png\.h>", "PkgConfig::PNG"),
    (r"<GL/", "OpenGL::GL"),
    (r"<(btBulletDynamicsCommon|btBulletCollisionCommon)\.h>|<(BulletCollision|BulletDynamics|LinearMath)/", "PkgConfig::BULLET"),
]

INCLUDE_RE = re.compile(r'^(\s*#\s*include\s+)"([^"]+)"', re.M)

dry_run = False
log_lines = []


def say(msg):
    log_lines.append(msg)
    print(msg)


def git_tracked(root):
    try:
        out = subprocess.run(["git", "-C", root, "ls-files", "-co", "--exclude-standard"], check=True,
                             capture_output=True, text=True).stdout
        return [l for l in out.splitlines() if l]
    except (OSError, subprocess.CalledProcessError):
        files = []
        for d, _, fs in os.walk(root):
            if "/." in d or "/build" in d[len(root):]:
                continue
            for f in fs:
                files.append(os.path.relpath(os.path.join(d, f), root))
        return files


def in_git(root):
    return subprocess.run(["git", "-C", root, "rev-parse"], capture_output=True).returncode == 0


def new_path(path):
    """Where a file (repository-relative) lives after the relayout."""
    for old, pattern, new in FILE_MOVES:
        if os.path.dirname(path) == old and re.search(pattern, os.path.basename(path)):
            return new + "/" + os.path.basename(path)
    for old, new in DIR_MOVES:
        if path == old or path.startswith(old + "/"):
            return new + path[len(old):]
    return path


def resolve(root, including, inc, existing):
    """The repository path the compiler found for `#include "inc"` in `including`."""
    here = os.path.dirname(including)
    cands = [os.path.normpath(os.path.join(here, inc))]
    area = including.split("/")[0]
    if inc.split("/")[0] in TOP_FOLDERS:
        cands.append(os.path.normpath(inc))  # already written from the root
    for r in OLD_ROOTS.get(area, []):
        cands.append(os.path.normpath(os.path.join(r, inc)))
    for c in cands:
        if c in existing:
            return c
    return None


def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8") as f:
        return f.read()


def write(root, path, text):
    full = os.path.join(root, path)
    if os.path.exists(full) and read(root, path) == text:
        return False
    if not dry_run:
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)
    return True


def rewrite_includes(root, files):
    existing = set(files)
    unresolved = {}
    changed = 0
    for path in files:
        if not path.endswith(SOURCE_EXT) or path.split("/")[0] not in OLD_ROOTS and path.split("/")[0] != "game":
            continue
        text = read(root, path)

        def repl(m):
            target = resolve(root, path, m.group(2), existing)
            if target is None:
                unresolved.setdefault(m.group(2), path)
                return m.group(0)
            return m.group(1) + '"' + new_path(target) + '"'

        out = INCLUDE_RE.sub(repl, text)
        if out != text:
            changed += 1
            write(root, path, out)
    say(f"includes: rewrote the include lines of {changed} files")
    for inc, where in sorted(unresolved.items()):
        say(f"includes: left \"{inc}\" as it is (no such file in the tree; first in {where})")


def move_files(root, files):
    moves = [(p, new_path(p)) for p in files if new_path(p) != p]
    git = in_git(root)
    for old, new in moves:
        if not os.path.exists(os.path.join(root, old)):
            continue
        if dry_run:
            say(f"move: {old} -> {new}")
            continue
        os.makedirs(os.path.dirname(os.path.join(root, new)), exist_ok=True)
        if git and subprocess.run(["git", "-C", root, "mv", "-k", old, new], capture_output=True).returncode == 0 \
                and not os.path.exists(os.path.join(root, old)):
            pass
        else:
            os.replace(os.path.join(root, old), os.path.join(root, new))
    # Folders left empty by the moves.
    for old, _ in DIR_MOVES:
        full = os.path.join(root, old)
        if os.path.isdir(full) and not dry_run:
            for d, _, _ in os.walk(full, topdown=False):
                if not os.listdir(d):
                    os.rmdir(d)
    say(f"move: {len(moves)} files moved" if moves else "move: nothing to move")
    return moves


SOURCE_LINE = re.compile(r"\$\{CMAKE_CURRENT_LIST_DIR\}/([A-Za-z0-9_./-]+)")


def move_module_lines(root, moves):
    """Carries the module.cmake lines of files that changed engine folder."""
    by_dest = {}
    for old, new in moves:
        od, nd = os.path.dirname(old), os.path.dirname(new)
        if od.split("/")[0] != "engine" or od == nd or not old.endswith((".cpp", ".cc")):
            continue
        src_cmake = od + "/module.cmake"
        if not os.path.exists(os.path.join(root, src_cmake)):
            continue
        text = read(root, src_cmake)
        token = "${CMAKE_CURRENT_LIST_DIR}/" + os.path.basename(old)
        if token not in text:
            continue
        lines = []
        for line in text.splitlines(keepends=True):
            if token in line:
                rest = line.replace(token, "")
                if rest.strip() == "":
                    continue
                line = rest  # the closing parenthesis that shared the line
            lines.append(line)
        write(root, src_cmake, "".join(lines))
        by_dest.setdefault(nd, []).append(os.path.basename(old))
        say(f"cmake: {os.path.basename(old)} from {src_cmake} to {nd}/module.cmake")
    for nd, names in by_dest.items():
        dest = nd + "/module.cmake"
        text = read(root, dest) if os.path.exists(os.path.join(root, dest)) else ""
        missing = [n for n in names if "${CMAKE_CURRENT_LIST_DIR}/" + n not in text]
        if not missing:
            continue
        block = "target_sources(roundup_" + os.path.basename(nd) + " PRIVATE\n" + "".join(
            "  ${CMAKE_CURRENT_LIST_DIR}/" + n + "\n" for n in sorted(missing)) + ")\n"
        write(root, dest, text + block)


def engine_modules(root):
    base = os.path.join(root, "engine")
    return sorted(d for d in os.listdir(base) if os.path.isfile(os.path.join(base, d, "module.cmake")))


def module_includes(root, module, files):
    """Engine modules named by the include lines of a module, and its private libraries."""
    mods, libs = set(), set()
    prefix = "engine/" + module + "/"
    for p in files:
        if not p.startswith(prefix) or not p.endswith(SOURCE_EXT) or not os.path.exists(os.path.join(root, p)):
            continue
        text = read(root, p)
        for m in INCLUDE_RE.finditer(text):
            parts = m.group(2).split("/")
            if parts[0] == "engine" and len(parts) > 2 and parts[1] != module:
                mods.add(parts[1])
        for pattern, lib in PRIVATE_LIBS:
            if re.search(r"#\s*include\s+" + pattern, text):
                libs.add(lib)
        if "ROUNDUP_FONT_DIR" in text:
            libs.add("#font")
    return mods, libs


GENERATED_MARK = "# Generated by tools/dev/relayout.py"
SETTINGS = "engine/Settings.cmake"


def carry_settings(root):
    """Keeps what a hand-written engine/CMakeLists.txt set besides the one target.

    Cache settings, options and their comments go to engine/Settings.cmake as they are;
    the one target's compile definitions become ROUNDUP_ENGINE_DEFINITIONS, which every
    module gets (as every engine file did). The target, its links, include folders and
    the module loop are left out: the generated file makes them per module."""
    path = "engine/CMakeLists.txt"
    if not os.path.exists(os.path.join(root, path)):
        return
    text = read(root, path)
    if text.startswith(GENERATED_MARK):
        return
    kept, defs = [], []
    i, lines = 0, text.splitlines()
    drop = re.compile(r"^\s*(add_library\((roundup_engine|Roundup::Engine)\b|target_include_directories\(roundup_engine\b|"
                      r"target_link_libraries\(roundup_engine\b|roundup_warnings\(roundup_engine\)|"
                      r"file\(GLOB ENGINE_MODULES|target_compile_definitions\(roundup_engine\b|foreach\(m \$\{ENGINE_MODULES\}\))")
    while i < len(lines):
        line = lines[i]
        m = drop.match(line)
        if not m:
            if not line.startswith("# The platform layer.") and not line.startswith("# (target_sources on roundup_engine)"):
                kept.append(line)
            i += 1
            continue
        # The whole statement, to its closing parenthesis (or endforeach).
        stmt = [line]
        if line.lstrip().startswith("foreach("):
            while i < len(lines) and not lines[i].strip().startswith("endforeach"):
                i += 1
            i += 1
            continue
        depth = line.count("(") - line.count(")")
        while depth > 0 and i + 1 < len(lines):
            i += 1
            stmt.append(lines[i])
            depth += lines[i].count("(") - lines[i].count(")")
        i += 1
        if "target_compile_definitions(roundup_engine" in stmt[0]:
            body = " ".join(x.strip() for x in stmt)
            body = body[body.index("(") + 1: body.rindex(")")]
            words = body.split()[1:]
            defs += [w for w in words if w not in ("PRIVATE", "PUBLIC", "INTERFACE")]
    while kept and not kept[-1].strip():
        kept.pop()
    out = ["# Engine settings (cache variables and the definitions every engine module is built",
           "# with). Kept by hand; engine/CMakeLists.txt is generated by tools/dev/relayout.py."]
    out += kept
    if defs:
        out.append("set(ROUNDUP_ENGINE_DEFINITIONS " + " ".join(defs) + ")")
    write(root, SETTINGS, "\n".join(out).rstrip("\n") + "\n")
    say(f"cmake: settings of the old engine/CMakeLists.txt kept in {SETTINGS}")


def write_engine_cmake(root):
    carry_settings(root)
    files = git_tracked(root)
    present = engine_modules(root)
    order = [name for name, _ in LAYERS if name in present]
    deps = {name: [d for d in ds if d in present] for name, ds in LAYERS if name in present}
    info = {m: module_includes(root, m, files) for m in present}
    for m in present:
        if m in deps:
            continue
        # A module the table does not know: after the modules it includes.
        used = sorted(d for d in info[m][0] if d in present)
        deps[m] = used
        pos = max([order.index(d) + 1 for d in used if d in order] or [1])
        order.insert(pos, m)
        say(f"cmake: engine/{m} is not in the layer table; placed after {', '.join(used) or 'core'} "
            f"(add it to LAYERS in tools/dev/relayout.py)")
    out = [
        GENERATED_MARK + " from its table of layers: edit the table there and",
        "# run it again. One static library per engine module (roundup_<module>), lowest first;",
        "# each links the modules it may use, and tools/dev/check_layers.py (a test) fails on an",
        "# include of a module that is not below. Each module lists its sources in",
        "# <module>/module.cmake. roundup_engine is all of them. Settings: engine/Settings.cmake.",
        "include(${CMAKE_CURRENT_SOURCE_DIR}/Settings.cmake OPTIONAL)",
        "",
        "function(roundup_engine_module name)",
        "  cmake_parse_arguments(M \"\" \"\" \"USES;PRIVATE\" ${ARGN})",
        "  add_library(roundup_${name} STATIC)",
        "  target_link_libraries(roundup_${name} PUBLIC ${M_USES} PRIVATE ${M_PRIVATE})",
        "  target_compile_definitions(roundup_${name} PRIVATE ${ROUNDUP_ENGINE_DEFINITIONS})",
        "  roundup_warnings(roundup_${name})",
        "endfunction()",
        "",
    ]
    for m in order:
        uses = ["roundup_" + d for d in deps[m]]
        if m == order[0]:
            uses = ["glm::glm", "nlohmann_json::nlohmann_json"] + uses
        private = sorted(l for l in info[m][1] if not l.startswith("#"))
        line = f"roundup_engine_module({m}"
        if uses:
            line += " USES " + " ".join(uses)
        if private:
            line += " PRIVATE " + " ".join(private)
        out.append(line + ")")
    out += [
        f"target_include_directories(roundup_{order[0]} PUBLIC ${{PROJECT_SOURCE_DIR}})",
        "",
        "foreach(m " + " ".join(order) + ")",
        "  include(${CMAKE_CURRENT_SOURCE_DIR}/${m}/module.cmake)",
        "  # A module with no sources on this platform (the browser's, natively) still links.",
        "  get_target_property(_sources roundup_${m} SOURCES)",
        "  if(NOT _sources)",
        "    target_sources(roundup_${m} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/ModuleAnchor.cpp)",
        "  endif()",
        "endforeach()",
        "",
        "add_library(roundup_engine INTERFACE)",
        "add_library(Roundup::Engine ALIAS roundup_engine)",
        "target_link_libraries(roundup_engine INTERFACE " + " ".join("roundup_" + m for m in order) + ")",
        "",
    ]
    if write(root, "engine/CMakeLists.txt", "\n".join(out)):
        say("cmake: engine/CMakeLists.txt written: " + " < ".join(order))
    write(root, "engine/ModuleAnchor.cpp",
          "// Compiled into an engine module that has no sources on this platform, so its library exists.\n")
    # Each module.cmake adds to its own target.
    for m in present:
        p = f"engine/{m}/module.cmake"
        text = read(root, p)
        out_text = re.sub(r"\broundup_engine\b", "roundup_" + m, text)
        if write(root, p, out_text):
            say(f"cmake: {p} adds to roundup_{m}")
    return order, deps


def fix_build_files(root):
    edits = [
        ("CMakeLists.txt", [(r"add_subdirectory\(src\)", "add_subdirectory(game)")]),
        ("game/CMakeLists.txt", [(r"\ntarget_include_directories\(roundup_game PUBLIC \$\{CMAKE_CURRENT_SOURCE_DIR\}\)", "")]),
        ("tests/CMakeLists.txt", [
            (r"\ntarget_include_directories\(roundup_tests PRIVATE \$\{CMAKE_CURRENT_SOURCE_DIR\}\)", ""),
            (r"target_link_libraries\(roundup_tests PRIVATE roundup_game GTest", "target_link_libraries(roundup_tests PRIVATE roundup_game PkgConfig::BULLET GTest"),
        ]),
        ("bench/CMakeLists.txt", [
            (r"target_link_libraries\(roundup_bench PRIVATE roundup_game benchmark", "target_link_libraries(roundup_bench PRIVATE roundup_game PkgConfig::BULLET benchmark"),
        ]),
        ("tools/web/WebDependencies.cmake", [(r"engine/ and src/", "engine/ and game/")]),
        ("tools/web/build.sh", [(r"-I engine ", "-I . ")]),
        ("README.md", [(r"`src/` the game", "`game/` the game")]),
    ]
    for path, subs in edits:
        if not os.path.exists(os.path.join(root, path)):
            continue
        text = read(root, path)
        out = text
        for pattern, repl in subs:
            if repl and repl in out:
                continue  # done before
            out = re.sub(pattern, repl, out, count=1)
        if write(root, path, out):
            say(f"build: {path} updated")
    path = "tests/CMakeLists.txt"
    if os.path.exists(os.path.join(root, path)):
        text = read(root, path)
        check = ("\n# Fails on an include of a layer above (tools/dev/check_layers.py).\n"
                 "find_package(Python3 COMPONENTS Interpreter)\n"
                 "if(Python3_Interpreter_FOUND)\n"
                 "  add_test(NAME layering COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/dev/check_layers.py ${PROJECT_SOURCE_DIR})\n"
                 "endif()\n")
        if "check_layers.py" not in text:
            write(root, path, text.rstrip("\n") + "\n" + check)
            say("build: layering check registered as a test")


def main(argv):
    global dry_run
    args = [a for a in argv if not a.startswith("--")]
    dry_run = "--dry-run" in argv
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), "..", ".."))
    if not os.path.isdir(os.path.join(root, "engine")):
        print(f"relayout: {root} has no engine/ folder", file=sys.stderr)
        return 2
    files = [f for f in git_tracked(root) if os.path.isfile(os.path.join(root, f))]
    # Includes are resolved against the tree as it is, then the files move.
    rewrite_includes(root, files)
    moves = move_files(root, files)
    if dry_run:
        return 0
    move_module_lines(root, moves)
    write_engine_cmake(root)
    fix_build_files(root)
    checker = os.path.join(root, "tools", "dev", "check_layers.py")
    if os.path.exists(checker):
        rc = subprocess.run([sys.executable, checker, root]).returncode
        say("layers: " + ("no include goes up" if rc == 0 else "the check above failed"))
        return rc
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
