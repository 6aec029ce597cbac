#!/usr/bin/env bash
# Builds the web version into a folder of static files (index.html, roundup.js,
# roundup.wasm, roundup.data, the service worker sw.js, manifest.webmanifest and its
# icons) that any static web server can serve. Files asked for with ?v=<build> never
# change and may be served as immutable.
#
# Usage: tools/web/build.sh [OUT_DIR]      (default: build-web/site)
# Environment: ROUNDUP_WEB_BUILD_DIR  the CMake build folder (default: build-web)
#              ROUNDUP_WEB_BUILD_TYPE CMake's build type (default: Release, at -O2)
#              ROUNDUP_WEB_CACHE      the library cache (default: ~/.cache/roundup-web)
#
# Installs what is missing from Debian (the desktop build's packages, emscripten,
# chromium for the smoke test, fonttools to cut the font down), builds the libraries once into the cache
# (tools/web/deps.sh), then the game with emcc.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD=${ROUNDUP_WEB_BUILD_DIR:-build-web}
OUT=${1:-$BUILD/site}
JOBS=${ROUNDUP_WEB_JOBS:-$(nproc 2>/dev/null || echo 2)}

bash tools/install-deps.sh
WEB_PACKAGES=(emscripten dpkg-dev chromium python3 fonttools)
missing=()
for p in "${WEB_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

export EMSDK_PYTHON=${EMSDK_PYTHON:-/usr/bin/python3}
# emcc's JS tools need Debian's node modules (acorn) when node is not Debian's own.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

DEPS=$(bash tools/web/deps.sh | tail -n1)
mkdir -p "$BUILD"
# Optimised for speed at -O2 (-O3 is 12% bigger, with no gain measured in the page's
# work); code that runs once is optimised for size (tools/web/WebApp.cmake).
emcmake cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=${ROUNDUP_WEB_BUILD_TYPE:-Release} \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DROUNDUP_TESTS=OFF -DROUNDUP_BENCH=OFF \
  -DROUNDUP_WEB_DEPS="$DEPS" > "$BUILD/configure.log" 2>&1 \
  || { tail -n 30 "$BUILD/configure.log"; echo "web build: configure failed ($BUILD/configure.log)"; exit 1; }
cmake --build "$BUILD" -j "$JOBS"

mkdir -p "$OUT"
for f in roundup.js roundup.wasm roundup.data; do
  cp "$BUILD/app/$f" "$OUT/$f"
done

# Home-screen icons, drawn by the game's own sprite code (tools/web/MakeIcons.cpp) with
# the host's compiler: the sizes phones ask for (Android 192 and 512, iOS 180).
ICON_SIZES=(180 192 512)
${CXX:-c++} -std=c++20 -O1 -I . tools/web/MakeIcons.cpp engine/render/ProceduralSprites.cpp \
  engine/render/Png.cpp engine/core/Math.cpp -lpng -o "$BUILD/make-icons"
"$BUILD/make-icons" "$OUT" "${ICON_SIZES[@]}"
cp tools/web/manifest.webmanifest "$OUT/manifest.webmanifest"

python3 - "$ROOT/tools/web" "$OUT" "${ICON_SIZES[@]}" <<'PY'
import hashlib, json, os, sys
web, out, icons = sys.argv[1], sys.argv[2], sys.argv[3:]
names = ["roundup.js", "roundup.wasm", "roundup.data"]
extras = ["manifest.webmanifest"] + ["icon-%s.png" % s for s in icons]
sizes = {n: os.path.getsize(os.path.join(out, n)) for n in names}
h = hashlib.sha1()
for n in names + extras:
    with open(os.path.join(out, n), "rb") as f:
        h.update(f.read())
build = h.hexdigest()[:12]
page = open(os.path.join(web, "index.html")).read()
page = page.replace("@ROUNDUP_FILES@", json.dumps(sizes)).replace("@ROUNDUP_BUILD@", build)
with open(os.path.join(out, "index.html"), "w") as f:
    f.write(page)
# The service worker caches the page and the program (by the addresses the page uses)
# when it installs, and the install files when the browser asks for them.
cached = ["./"] + ["%s?v=%s" % (n, build) for n in names]
worker = open(os.path.join(web, "sw.js")).read()
worker = worker.replace("@ROUNDUP_BUILD@", build).replace("@ROUNDUP_CACHED@", json.dumps(cached))
worker = worker.replace("@ROUNDUP_EXTRAS@", json.dumps(extras))
with open(os.path.join(out, "sw.js"), "w") as f:
    f.write(worker)
PY

# Compressed once here, so a server need not compress on the first request (serve.mjs
# sends these; other servers' "static gzip" options do the same).
for f in index.html sw.js manifest.webmanifest roundup.js roundup.wasm roundup.data; do
  gzip -9 -n -c "$OUT/$f" > "$OUT/$f.gz"
done

echo "web build in $OUT:"
for f in index.html sw.js manifest.webmanifest roundup.js roundup.wasm roundup.data icon-192.png icon-512.png; do
  printf '  %-20s %9d bytes, %9d gzipped\n' "$f" "$(stat -c %s "$OUT/$f")" "$(gzip -9 -c "$OUT/$f" | wc -c)"
done
