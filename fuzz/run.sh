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

TARGETS=(content_reader json_utility save_file prefs_values input_script scene_file http_reply)

# Inputs up to 1 MiB: the readers' size caps and the content reader's threaded path are in
# reach (the threaded path is also taken on small texts, see fuzz_content_reader.cpp).
run_one() {
  local target=$1 work="$BUILD/corpus/$1" log="$BUILD/fuzz_$1.log"
  mkdir -p "$work" "$SRC/fuzz/corpus/$target"
  if [ "$target" = content_reader ] && [ -f "$SRC/content/nazotoki.json" ]; then
    cp "$SRC/content/nazotoki.json" "$work/sample_story.json"
  fi
  local dict=()
  case $target in
    content_reader|json_utility|http_reply|save_file|scene_file) dict=(-dict="$SRC/fuzz/content.dict") ;;
  esac
  local start=$SECONDS
  if (cd "$BUILD" && ASAN_OPTIONS=detect_leaks=1 "./fuzz/fuzz_$target" "${LIMIT[@]}" \
        -max_len=1048576 -len_control=100 -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
        "${dict[@]}" "$work" "$SRC/fuzz/corpus/$target" >"$log" 2>&1); then
    local runs
    runs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -Eo '[0-9]+$' || echo "?")
    echo "fuzz_$target: $runs executions in $((SECONDS - start)) s, no crash"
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
