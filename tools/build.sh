#!/usr/bin/env bash
# Installs what is missing and builds the game, the tests and the benchmarks.
# Usage: tools/build.sh [build-dir] [extra cmake args...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
dir=${1:-build}
shift || true
jobs=${ROUNDUP_JOBS:-$(nproc 2>/dev/null || echo 2)}
# A compiler cache, where the machine has one, makes rebuilds of other checkouts cheap.
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROUNDUP_WERROR=$werror "${launcher[@]}" "$@" >/dev/null
cmake --build "$dir" -j "$jobs"
