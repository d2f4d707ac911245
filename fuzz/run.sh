#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 20).
#   bash fuzz/run.sh [SECONDS]
# New inputs go to build-fuzz/corpus/<target>/ (the seeds under fuzz/corpus/ stay as they are);
# a crash leaves its input as build-fuzz/crash-* and makes the script fail.
set -euo pipefail
SECONDS_EACH=${1:-20}
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD="$SRC/build-fuzz"
JOBS=${JOBS:-4}

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not found; skipping" >&2
  exit 0
fi
cmake -S "$SRC" -B "$BUILD" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNZ_FUZZ=ON -DNZ_SANITIZE=ON -DNZ_BENCH=OFF \
  -DNZ_MODULES=content -DNZ_TESTS=none >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target fuzz_content_reader fuzz_json_utility >/dev/null

status=0
for target in content_reader json_utility; do
  work="$BUILD/corpus/$target"
  mkdir -p "$work"
  seeds=("$SRC/fuzz/corpus/$target")
  # The bundled story seeds the content reader.
  if [ "$target" = content_reader ] && [ -f "$SRC/content/nazotoki.json" ]; then
    cp "$SRC/content/nazotoki.json" "$work/sample_story.json"
  fi
  log="$BUILD/fuzz_$target.log"
  if (cd "$BUILD" && ASAN_OPTIONS=detect_leaks=1 "./fuzz/fuzz_$target" \
        -max_total_time="$SECONDS_EACH" -max_len=262144 -timeout=10 -print_final_stats=1 \
        -dict="$SRC/fuzz/content.dict" "$work" "${seeds[@]}" >"$log" 2>&1); then
    runs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -Eo '[0-9]+$' || echo "?")
    echo "fuzz_$target: ${SECONDS_EACH}s, $runs executions, no crash"
  else
    echo "fuzz_$target: FAILED (see $log)"
    tail -40 "$log"
    status=1
  fi
done
exit $status
