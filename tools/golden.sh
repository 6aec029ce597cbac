#!/usr/bin/env bash
# The golden replays: docs/scripts played at a fixed seed and frame time, compared with
# the streams recorded in tests/robustness/golden/.
# Usage: tools/golden.sh            check (the same test ctest runs)
#        tools/golden.sh --update   re-record after an intended change; commit the result
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh build >/dev/null
if [ "${1:-}" = "--update" ]; then
  ROUNDUP_GOLDEN_UPDATE=1 build/tests/roundup_tests --gtest_filter='GoldenReplay.*' | grep -E 'RECORDED|FAILED|PASSED'
  git status --short tests/robustness/golden
else
  build/tests/roundup_tests --gtest_filter='GoldenReplay.*'
fi
