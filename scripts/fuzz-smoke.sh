#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz and runs each for a few
# seconds over its seed corpus (fuzz/corpus/<target>). New inputs the runs
# find go to a scratch directory, so the corpus in the repository stays as it
# is. A crash, a sanitizer report, a hang or a memory blow-up fails the run
# and prints the fuzzer's report.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-3}"

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DBRIM_FUZZ=ON -DBRIM_TESTS=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzzers >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS="quarantine_size_mb=16:${ASAN_OPTIONS:-}"
export WORK="$work" SECONDS_EACH="$seconds" BIN="$PWD/build-fuzz/fuzz" CORPUS="$PWD/fuzz/corpus"

run_one() {
  local t="$1"
  mkdir -p "$WORK/$t"
  if "$BIN/fuzz_$t" -max_total_time="$SECONDS_EACH" -rss_limit_mb=256 -timeout=5 \
       -artifact_prefix="$WORK/$t-" "$WORK/$t" "$CORPUS/$t" </dev/null >"$WORK/$t.log" 2>&1; then
    echo "fuzz_$t: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$WORK/$t.log" || echo done)"
  else
    echo "fuzz_$t FAILED:"
    tail -n 60 "$WORK/$t.log"
    return 1
  fi
}
export -f run_one

ls fuzz/corpus | xargs -P"$(nproc)" -I{} bash -c 'run_one "$1"' _ {}
