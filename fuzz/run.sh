#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for FUZZ_SECONDS (default 60), side by side.
# Prints one line per target, "fuzz NAME: N runs, K crashes", and the crashing input's path;
# exits non-zero when any target crashed. Corpora grow in build/fuzz/corpus/NAME.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
jobs=${JOBS:-$(nproc)}
build=build/fuzz
# FUZZ_TARGETS picks some of them by name.
read -r -a targets <<<"${FUZZ_TARGETS:-key_decoder image_builder engine presenter appended_image print_name terminal_console}"
# Longest input per target: long enough for what each checks, short enough to run fast (a print
# name: the encoding's byte and a field of 64 cells, with room beyond it).
declare -A max_len=([key_decoder]=256 [image_builder]=4096 [engine]=1024 [presenter]=600
  [appended_image]=32768 [print_name]=80 [terminal_console]=512)
# FUZZ_FORK=N runs N worker processes per target (a long run), or per target as in
# FUZZ_FORK=engine=3,presenter=3; 0 (the default) runs each in-process.
fork=${FUZZ_FORK:-0}
fork_for() {
  if [[ $fork =~ ^[0-9]+$ ]]; then echo "$fork"; return; fi
  local n
  n=$(tr ',' '\n' <<<"$fork" | sed -n "s/^$1=//p" | head -1)
  echo "${n:-0}"
}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DVIEWER_FUZZ=ON -DVIEWER_TESTS=OFF >/dev/null
# Only what the targets need: the rest of the tree is not built with clang.
cmake --build "$build" -j "$jobs" --target fuzz_seeds "${targets[@]/#/fuzz_}" >/dev/null
"$build/fuzz/fuzz_seeds" . "$build/seeds"

mkdir -p "$build/crashes" "$build/logs"
declare -A pids
for t in "${targets[@]}"; do
  # A target without seeds of its own starts from an empty folder.
  mkdir -p "$build/corpus/$t" "$build/seeds/$t"
  # A crash ends the run at once; -max_total_time ends it otherwise.
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len="${max_len[$t]}" -fork="$(fork_for "$t")" -print_final_stats=1 \
    -artifact_prefix="$build/crashes/$t-" \
    "$build/corpus/$t" "$build/seeds/$t" >"$build/logs/$t.log" 2>&1 &
  pids[$t]=$!
done

status=0
for t in "${targets[@]}"; do
  rc=0
  wait "${pids[$t]}" || rc=$?
  log="$build/logs/$t.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  # Fork mode prints no final stats: its last status line counts the runs.
  [ -n "$runs" ] || runs=$(sed -n 's/^#\([0-9]*\):\{0,1\}[[:space:]].*/\1/p' "$log" | tail -1)
  crash=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | head -1)
  # libFuzzer exits non-zero on a crash, a leak, a timeout or running out of memory.
  crashes=0
  if [ "$rc" -ne 0 ] || [ -n "$crash" ]; then crashes=1; status=1; fi
  echo "fuzz $t: ${runs:-0} runs, $crashes crashes${crash:+ (input: $crash)}"
  [ "$crashes" -eq 0 ] || echo "  see $log"
done
exit $status
