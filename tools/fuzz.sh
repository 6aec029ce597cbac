#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each one: first every
# saved regression input once, then new inputs for a fixed time.
# Usage: tools/fuzz.sh [seconds per target, default 300] [target...]
#   CI runs `tools/fuzz.sh 15`. A crash is copied into fuzz/regressions/<target>/ (commit
#   it, with the fix) and the script fails. The growing corpus lives in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(level prefs script cmdline)
bash tools/install-deps.sh
dir=build-fuzz
jobs=${ROUNDUP_JOBS:-$(nproc 2>/dev/null || echo 2)}
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROUNDUP_FUZZ=ON \
  -DROUNDUP_TESTS=OFF -DROUNDUP_BENCH=OFF "${launcher[@]}" >/dev/null
# Only the fuzzers and what they link: no game binary, tests or benchmarks.
cmake --build "$dir" -j "$jobs" --target $(printf 'fuzz_%s ' "${targets[@]}")

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
summary=()
for t in "${targets[@]}"; do
  bin="$dir/fuzz/fuzz_$t"
  regressions="fuzz/regressions/$t"
  work="$dir/corpus/$t"
  crashes="$dir/crashes/$t"
  mkdir -p "$work" "$crashes" "$regressions"
  seeds=("$regressions")
  case $t in
    level) seeds+=(content/Levels) ;;
    prefs) seeds+=(content) ;;
    script) seeds+=(docs/scripts) ;;
  esac
  maxlen=16384
  [ "$t" = cmdline ] && maxlen=512
  log="$dir/fuzz-$t.log"
  # Every input that ever crashed, once.
  if ! "$bin" -runs=0 "$regressions" >"$log" 2>&1; then
    echo "fuzz $t: a regression input fails again (see $log)"; tail -30 "$log"; status=1; continue
  fi
  if "$bin" -max_total_time="$seconds" -max_len=$maxlen -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$crashes/" "$work" "${seeds[@]}" >"$log" 2>&1; then
    :
  else
    status=1
    echo "fuzz $t: FOUND A FAULT (see $log)"
    tail -40 "$log"
  fi
  for f in "$crashes"/*; do
    [ -e "$f" ] || continue
    cp "$f" "$regressions/" && echo "fuzz $t: kept $(basename "$f") in $regressions/"
    rm -f "$f"
  done
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  speed=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  summary+=("fuzz $t: $runs executions in ${seconds}s ($speed/s), corpus $(ls "$work" | wc -l) inputs")
done
printf '%s\n' "${summary[@]}"
exit $status
