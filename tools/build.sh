#!/usr/bin/env bash
# Installs what is missing and builds the game, the tests and the benchmarks.
# Usage: tools/build.sh [build-dir] [extra cmake args...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
dir=${1:-build}
shift || true
jobs=$(nproc 2>/dev/null || echo 2)
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROUNDUP_WERROR=$werror "$@" >/dev/null
cmake --build "$dir" -j "$jobs"
