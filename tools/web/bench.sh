#!/usr/bin/env bash
# The web build's figures (tools/web/bench.mjs): transfer size, time to the first frame,
# and the heaviest level's uncapped frame time in the browser against a native Release
# build, as medians over several sittings.
# Usage: tools/web/bench.sh [bench.mjs options, e.g. --seconds 10 --sittings 5 --quality Ultra,
#        or --no-frames for the transfer and first-frame figures alone]
# Environment: ROUNDUP_JOBS (build jobs), ROUNDUP_BENCH_DISPLAY (the Xvfb display).
set -euo pipefail
cd "$(dirname "$0")/../.."
SITE=${ROUNDUP_WEB_BUILD_DIR:-build-web}/site
NATIVE=build-bench-native
JOBS=${ROUNDUP_JOBS:-$(nproc 2>/dev/null || echo 2)}
ROUNDUP_WEB_JOBS=${ROUNDUP_WEB_JOBS:-$JOBS} bash tools/web/build.sh "$SITE"
bash tools/web/node-deps.sh
# The start-up figures alone need no native build.
for a in "$@"; do
  [ "$a" = "--no-frames" ] && exec node tools/web/bench.mjs "$SITE" "$NATIVE/app/roundup" "$@"
done
# Native at CMake's Release (-O3); the web build's hot code is at -O2 and what runs
# once at -Os, which may cost it a little CPU time, never helps it.
cmake -S . -B "$NATIVE" -G Ninja -DCMAKE_BUILD_TYPE=Release -DROUNDUP_TESTS=OFF -DROUNDUP_BENCH=OFF >/dev/null
cmake --build "$NATIVE" -j "$JOBS" --target roundup
# The native floor: a window that is only cleared, shown and waited for.
${CXX:-c++} -std=c++20 -O2 tools/web/NativeFloor.cpp -o "$NATIVE/native-floor" $(pkg-config --cflags --libs sdl2)
node tools/web/bench.mjs "$SITE" "$NATIVE/app/roundup" "$@"
