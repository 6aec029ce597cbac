#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
# Usage: tools/test.sh [build-dir] [extra cmake args...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
bash tools/build.sh "$dir" "$@"
jobs=${ROUNDUP_JOBS:-$(nproc 2>/dev/null || echo 2)}
cd "$dir"
ctest --output-on-failure -j "$jobs"
