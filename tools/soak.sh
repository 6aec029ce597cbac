#!/usr/bin/env bash
# The soak test for longer: game time in seconds (default 36000, ten hours), in the
# sanitizer build when it exists (tools/test.sh build-asan -DROUNDUP_SANITIZE=ON ...).
# Usage: tools/soak.sh [seconds] [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-36000}
dir=${2:-build}
bash tools/build.sh "$dir" >/dev/null
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
ROUNDUP_SOAK_SECONDS=$seconds "$dir/tests/roundup_tests" --gtest_filter='Soak.*'
