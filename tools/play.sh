#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game (extra arguments go to the game).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh build -DROUNDUP_BENCH=OFF
exec ./build/app/roundup "$@"
