#!/usr/bin/env bash
# The screenshot matrix: every screen shape the game is checked on, each of a busy
# level, the win screen and the lose screen, rendered headless by the game itself.
# Usage: tools/screens.sh [build-dir] [out-dir]   (default build, docs/screenshots/shapes)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-docs/screenshots/shapes}
bin="$build/app/roundup"
[ -x "$bin" ] || { echo "screens.sh: no game binary at $bin (run tools/build.sh $build first)" >&2; exit 2; }
mkdir -p "$out"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
jobs=${ROUNDUP_JOBS:-3}

# A player past the tutorial with some coins, so the shop shows both states.
prefs='{"ints":{"TutorialCompleted":1,"ExtraMoves":0,"ExtraMoves Cost":50,"RopeLength":20,"RopeLength Cost":100},"strings":{"CoinsOwned":"120"},"version":1}'

shot() {  # size moment
    local size=$1 moment=$2 p="$scratch/$1-$2.json"
    echo "$prefs" > "$p"
    case $moment in
        busy) args=(--level 9 --screenshot "2.5:$out/$size-busy.png") ;;
        win) args=(--level 0 --script docs/scripts/level0-win.json --screenshot "12.4:$out/$size-win.png") ;;
        lose) args=(--level 0 --script docs/scripts/level0-lose-retry.json --screenshot "8.0:$out/$size-lose.png") ;;
    esac
    if ! "$bin" --headless --prefs "$p" --seed 1 --size "$size" --until 12.5 "${args[@]}" > /dev/null 2> "$p.log"; then
        echo "screens.sh: $size $moment failed:" >&2
        cat "$p.log" >&2
        return 1
    fi
    echo "$out/$size-$moment.png"
}
export -f shot
export bin out scratch prefs

sizes="390x844 844x390 1080x2340 768x1024 1920x1080 300x960"
for s in $sizes; do for m in busy win lose; do echo "$s $m"; done; done |
    xargs -P "$jobs" -n 2 bash -c 'shot "$0" "$1"'
