#!/usr/bin/env bash
# Builds the web version (tools/web/build.sh) and runs its smoke test in headless
# Chromium. The libraries come from the cache when they are there.
# Usage: tools/web/smoke.sh [SITE_DIR]      (default: build-web/site)
set -euo pipefail
cd "$(dirname "$0")/../.."
SITE=${1:-${ROUNDUP_WEB_BUILD_DIR:-build-web}/site}
bash tools/web/build.sh "$SITE"
bash tools/web/node-deps.sh
node tools/web/smoke.mjs "$SITE"
