#!/usr/bin/env bash
# Builds the libraries the web build links (zlib, libpng, FreeType, SDL2, SDL2_ttf,
# Bullet) for WebAssembly from Debian's own source packages, once, into a cache outside
# the source tree. Each lands in $ROUNDUP_WEB_CACHE/<source>-<version>-em<emcc version>/
# and is reused until one of those versions changes. The versions are those of the
# installed -dev packages, so the web build runs the same library releases as the
# desktop one.
#
# Usage: tools/web/deps.sh          (prints the prefix list for CMake on the last line)
# The machine's apt configuration is left alone: the source entries and their package
# lists live in the cache's own apt folder and serve only these commands.
set -euo pipefail

CACHE=${ROUNDUP_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/roundup-web}
JOBS=${ROUNDUP_WEB_JOBS:-$(nproc 2>/dev/null || echo 2)}
export EMSDK_PYTHON=${EMSDK_PYTHON:-/usr/bin/python3}
# emcc's JS tools need Debian's node modules (acorn) when node is not Debian's own.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
mkdir -p "$CACHE"

log() { echo "web deps: $*" >&2; }

EMVER=$(emcc -dumpversion 2>/dev/null) || { log "emcc not found (install Debian's emscripten)"; exit 1; }

# Source package and version behind an installed binary package; "" when not installed.
source_version() {
  dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null || true
}

# --- a private apt view with deb-src entries for this release's Debian archive -------
APTDIR="$CACHE/apt"
APT_OPTS=(-o "Dir::Etc::SourceList=$APTDIR/sources.list" -o "Dir::Etc::SourceParts=$APTDIR/sources.list.d"
          -o "Dir::State::Lists=$APTDIR/lists" -o "Dir::Cache=$APTDIR/cache" -o "Dir::Etc::Preferences=/dev/null"
          -o "Dir::Etc::PreferencesParts=$APTDIR/preferences.d" -o "APT::Sandbox::User=root" -qq)
APT_READY=0
apt_ready() {
  [ "$APT_READY" = 1 ] && return 0
  mkdir -p "$APTDIR/lists/partial" "$APTDIR/cache/archives/partial" "$APTDIR/sources.list.d" "$APTDIR/preferences.d"
  : > "$APTDIR/sources.list"
  # The machine's Debian entries (deb822 or one-line), turned into deb-src entries for
  # the suites of this release only; other vendors' repositories are left out.
  python3 - "$APTDIR/sources.list.d/debian-src.sources" <<'PY'
import glob, os, re, sys
codename = ""
for line in open("/etc/os-release"):
    if line.startswith("VERSION_CODENAME="):
        codename = line.split("=", 1)[1].strip().strip('"')
wanted = {codename, codename + "-updates", codename + "-security"}
out = []
def emit(uris, suites, comps, signed):
    suites = [s for s in suites if s in wanted]
    if not suites or not uris:
        return
    s = "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n" % (" ".join(uris), " ".join(suites), " ".join(comps or ["main"]))
    if signed:
        s += "Signed-By: %s\n" % signed
    out.append(s)
for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
    for stanza in re.split(r"\n\s*\n", open(path).read()):
        fields = {}
        for line in stanza.splitlines():
            if line.startswith("#") or ":" not in line or line[:1].isspace():
                continue
            k, v = line.split(":", 1)
            fields[k.strip().lower()] = v.strip()
        if "deb" not in fields.get("types", "").split() or fields.get("enabled", "yes").lower() == "no":
            continue
        emit(fields.get("uris", "").split(), fields.get("suites", "").split(), fields.get("components", "").split(), fields.get("signed-by", ""))
for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
    if not os.path.exists(path):
        continue
    for line in open(path):
        line = line.split("#", 1)[0].strip()
        m = re.match(r"deb\s+(\[[^\]]*\]\s+)?(\S+)\s+(\S+)\s*(.*)", line)
        if not m:
            continue
        signed = ""
        if m.group(1):
            sm = re.search(r"signed-by=(\S+)", m.group(1))
            signed = sm.group(1).rstrip("]") if sm else ""
        emit([m.group(2)], [m.group(3)], m.group(4).split(), signed)
if not out:
    sys.exit("no Debian archive entries found in /etc/apt for '%s'" % codename)
open(sys.argv[1], "w").write("\n".join(out))
PY
  log "updating the private source lists"
  apt-get "${APT_OPTS[@]}" update >&2
  APT_READY=1
}

# Unpacks source package $1 at version $2 into $3 (a fresh folder) and echoes its tree;
# fails when the archive cannot serve that version.
fetch_source() {
  local pkg=$1 ver=$2 dir=$3
  rm -rf "$dir"
  mkdir -p "$dir"
  log "fetching source $pkg=$ver"
  (cd "$dir" && apt-get "${APT_OPTS[@]}" source "$pkg=$ver" >&2) || return 1
  local tree
  tree=$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n1)
  [ -n "$tree" ] || { log "source $pkg=$ver did not unpack"; return 1; }
  echo "$tree"
}

PREFIXES=()

# Builds a CMake source tree ($1) into prefix $2 with the remaining cmake arguments.
cmake_build() {
  local tree=$1 prefix=$2 work=$3
  shift 3
  local joined=""
  [ ${#PREFIXES[@]} -gt 0 ] && joined=$(IFS=';'; echo "${PREFIXES[*]}")
  emcmake cmake -S "$tree" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$joined" -DCMAKE_FIND_ROOT_PATH="$joined" \
    -DCMAKE_POLICY_DEFAULT_CMP0074=NEW "$@" > "$work/configure.log" 2>&1 \
    || { tail -n 40 "$work/configure.log" >&2; log "configure failed (log: $work/configure.log)"; return 1; }
  cmake --build "$work/build" -j "$JOBS" > "$work/build.log" 2>&1 \
    || { tail -n 40 "$work/build.log" >&2; log "build failed (log: $work/build.log)"; return 1; }
  cmake --install "$work/build" > "$work/install.log" 2>&1 \
    || { tail -n 20 "$work/install.log" >&2; log "install failed (log: $work/install.log)"; return 1; }
}

# zlib's CMake file wants the Windows resources Debian's source leaves out; its own
# configure script builds the static library cleanly.
zlib_build() {
  local tree=$1 prefix=$2 work=$3
  (cd "$tree" && CFLAGS="-O2" emconfigure ./configure --static --prefix="$prefix" > "$work/configure.log" 2>&1 \
    && emmake make -j "$JOBS" libz.a > "$work/build.log" 2>&1 \
    && emmake make install > "$work/install.log" 2>&1) \
    || { tail -n 40 "$work"/*.log >&2; log "zlib build failed (logs: $work)"; return 1; }
}

# build_dep <binary package> <build function> <extra arguments...>
# Builds the source package behind the installed binary package into its own prefix.
build_dep() {
  local bin=$1 how=$2
  shift 2
  local src ver
  src=$(dpkg-query -W -f='${source:Package}' "$bin" 2>/dev/null || true)
  ver=$(source_version "$bin")
  if [ -z "$src" ] || [ -z "$ver" ]; then
    log "$bin is not installed; run tools/install-deps.sh first"
    exit 1
  fi
  # The recipe (build function and flags) is part of the key, so changing it here
  # builds anew rather than reusing a library built another way.
  local recipe
  recipe=$(printf '%s\n' "$how" "$@" | sha1sum | cut -c1-8)
  local key="${src}-${ver//:/_}-em${EMVER}-${recipe}"
  local prefix="$CACHE/$key"
  if [ -f "$prefix/.built" ]; then
    PREFIXES+=("$prefix")
    return 0
  fi
  local work="$CACHE/work/$src"
  rm -rf "$work"
  mkdir -p "$work"
  apt_ready
  # The installed version first; one the archive no longer carries (superseded by an
  # update) or cannot serve is replaced by the newest source it does.
  local srcver="" tree="" v
  for v in "$ver" $(apt-cache "${APT_OPTS[@]}" showsrc "$src" | sed -n 's/^Version: //p' | sort -Vr); do
    if tree=$(fetch_source "$src" "$v" "$work/src"); then
      srcver=$v
      break
    fi
  done
  [ -n "$srcver" ] || { log "no source of $src could be fetched"; exit 1; }
  [ "$srcver" = "$ver" ] || log "$src $ver is not in the archive; built from $srcver"
  log "building $key"
  local t0=$SECONDS
  rm -rf "$prefix"
  "$how" "$tree" "$prefix" "$work" "$@" || { log "$src: see the logs in $work"; exit 1; }
  echo "$src $srcver (for installed $ver) emcc $EMVER" > "$prefix/.built"
  log "built $key in $((SECONDS - t0)) s"
  rm -rf "$work"
  PREFIXES+=("$prefix")
}

build_dep zlib1g-dev zlib_build
ZLIB=${PREFIXES[-1]}
build_dep libpng-dev cmake_build -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DZLIB_ROOT="$ZLIB" -DZLIB_INCLUDE_DIR="$ZLIB/include" -DZLIB_LIBRARY="$ZLIB/lib/libz.a"
# FreeType over the zlib above (without it, it compiles its own copy of zlib in).
build_dep libfreetype-dev cmake_build -DBUILD_SHARED_LIBS=OFF -DFT_REQUIRE_ZLIB=ON -DZLIB_ROOT="$ZLIB" \
  -DZLIB_INCLUDE_DIR="$ZLIB/include" -DZLIB_LIBRARY="$ZLIB/lib/libz.a" -DFT_DISABLE_BZIP2=ON \
  -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
FREETYPE=${PREFIXES[-1]}
# Threads off: the game needs none, and a threaded wasm build needs cross-origin
# isolation headers that a plain static server does not send.
build_dep libsdl2-dev cmake_build -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_PTHREADS=OFF -DSDL_TEST=OFF
build_dep libsdl2-ttf-dev cmake_build -DBUILD_SHARED_LIBS=OFF -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF \
  -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_INSTALL=ON -DFREETYPE_INCLUDE_DIRS="$FREETYPE/include/freetype2" \
  -DFREETYPE_LIBRARY="$FREETYPE/lib/libfreetype.a"
build_dep libbullet-dev cmake_build -DBUILD_SHARED_LIBS=OFF -DUSE_DOUBLE_PRECISION=OFF -DBUILD_BULLET3=OFF \
  -DBUILD_EXTRAS=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_BULLET2_DEMOS=OFF \
  -DBUILD_UNIT_TESTS=OFF -DBUILD_PYBULLET=OFF -DINSTALL_LIBS=ON -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF
rm -rf "$CACHE/work"

(IFS=';'; echo "${PREFIXES[*]}")
