#!/usr/bin/env bash
# The web build's figures (tools/web/bench.mjs): transfer size, time to the first frame
# and the busiest level's frame time against a native Release build, in one sitting.
# Usage: tools/web/bench.sh [extra bench.mjs options, e.g. --seconds 20 --loads 9]
set -euo pipefail
cd "$(dirname "$0")/../.."
SITE=${ROUNDUP_WEB_BUILD_DIR:-build-web}/site
NATIVE=build-bench-native
bash tools/web/build.sh "$SITE"
bash tools/web/node-deps.sh
# The same optimisation level as the web build (CMake's Release: -O3).
cmake -S . -B "$NATIVE" -G Ninja -DCMAKE_BUILD_TYPE=Release -DROUNDUP_TESTS=OFF -DROUNDUP_BENCH=OFF >/dev/null
cmake --build "$NATIVE" -j "$(nproc 2>/dev/null || echo 2)" --target roundup
node tools/web/bench.mjs "$SITE" "$NATIVE/app/roundup" "$@"
