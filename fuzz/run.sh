#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each of them.
#   bash fuzz/run.sh [SECONDS]      each target for SECONDS (default 20): the short run of make test
#   bash fuzz/run.sh --runs N       each target for N executions (make fuzz: 10^7), JOBS at a time
# New inputs go to build-fuzz/corpus/<target>/ (the seeds under fuzz/corpus/ stay as they are);
# a crash leaves its input as build-fuzz/crash-* and makes the script fail. Each target's line
# gives its executions.
set -euo pipefail
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD="$SRC/build-fuzz"
JOBS=${JOBS:-4}
LIMIT=(-max_total_time="${1:-20}")
if [ "${1:-}" = "--runs" ]; then
  LIMIT=(-runs="${2:?--runs needs a count}")
  LONG=1
else
  LONG=0
fi

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not found; skipping" >&2
  exit 0
fi
LAUNCHER=()
if command -v ccache >/dev/null; then LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S "$SRC" -B "$BUILD" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNZ_FUZZ=ON -DNZ_SANITIZE=ON -DNZ_BENCH=OFF \
  -DNZ_TESTS=none "${LAUNCHER[@]}" >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target fuzz_targets >/dev/null

TARGETS=(content_reader json_utility save_file prefs_values input_script scene_file http_reply
  house_picture)

# Inputs up to 1 MiB, so the save file's and settings' 1 MiB caps are in reach. The content
# reader, the scene files and the house-ad replies are JSON whose cost grows with its size and
# whose caps (48 MiB, 4 MiB; a house-ad reply is cut at 64 KiB) no fuzzer input reaches: 64 KiB
# keeps them at thousands of runs a second. The content reader takes its threaded path on small
# texts too (see fuzz_content_reader.cpp), and its seeds hold the sample story's opening
# (corpus/content_reader/sample_opening.json), not all of it.
run_one() {
  local target=$1 work="$BUILD/corpus/$1" log="$BUILD/fuzz_$1.log"
  mkdir -p "$work" "$SRC/fuzz/corpus/$target"
  rm -f "$work/sample_story.json"  # the whole story, seeded by earlier runs: too slow to mutate
  local max_len=1048576
  case $target in
    content_reader|scene_file|json_utility) max_len=65536 ;;
  esac
  local dict=()
  case $target in
    content_reader|json_utility|http_reply|save_file|scene_file) dict=(-dict="$SRC/fuzz/content.dict") ;;
  esac
  # The content reader (three reads of each input), the scene files (a scene built from each)
  # and the house-ad replies (every typed read of every key) slow down as their inputs grow: on
  # the long run their executions are shared among several worker processes on one corpus.
  local limit=("${LIMIT[@]}") workers=1 rundir="$BUILD"
  case $target in
    content_reader) workers=${CONTENT_WORKERS:-6} ;;
    scene_file) workers=${SCENE_WORKERS:-4} ;;
    json_utility) workers=${JSON_WORKERS:-8} ;;
  esac
  if [ "$LONG" = 1 ] && [ "$workers" -gt 1 ]; then
    limit=(-runs=$(( ${LIMIT[0]#-runs=} / workers )) -jobs="$workers" -workers="$workers")
    rundir="$BUILD/jobs_$target"
    rm -rf "$rundir"
    mkdir -p "$rundir"
  else
    workers=1  # the short run: one process a target
  fi
  local start=$SECONDS
  if (cd "$rundir" && ASAN_OPTIONS=detect_leaks=1 "$BUILD/fuzz/fuzz_$target" "${limit[@]}" \
        -max_len="$max_len" -len_control=100 -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$BUILD/" "${dict[@]}" "$work" "$SRC/fuzz/corpus/$target" >"$log" 2>&1) &&
     ! grep -qs -e 'ERROR: libFuzzer' -e '==ERROR:' "$rundir"/fuzz-*.log; then
    local runs=0 n
    # One final count per process: the target's own log, or one log per worker.
    for f in "$log" "$rundir"/fuzz-*.log; do
      [ -f "$f" ] || continue
      n=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$f" | grep -Eo '[0-9]+$' | tail -1)
      runs=$(( runs + ${n:-0} ))
    done
    local how=""
    [ "$workers" -gt 1 ] && how=" ($workers workers)"
    echo "fuzz_$target: $runs executions$how in $((SECONDS - start)) s, no crash"
  else
    echo "fuzz_$target: FAILED (see $log)"
    tail -40 "$log"
    return 1
  fi
}

status=0
if [ "$LONG" = 1 ]; then
  # Several targets at once: each is one process on one core.
  pids=()
  for t in "${TARGETS[@]}"; do
    run_one "$t" > "$BUILD/result_$t.txt" &
    pids+=($!)
    while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do sleep 1; done
  done
  for p in "${pids[@]}"; do wait "$p" || status=1; done
  for t in "${TARGETS[@]}"; do cat "$BUILD/result_$t.txt"; done
else
  for t in "${TARGETS[@]}"; do run_one "$t" || status=1; done
fi
exit $status
