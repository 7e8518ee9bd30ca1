#!/usr/bin/env bash
# Cross-builds everything for 64-bit ARM (a Raspberry Pi with a 64-bit OS) in
# build-arm64 and runs every test there under qemu-user: the unit tests, and
# the end-to-end tests with each program started through qemu-aarch64-static
# (binfmt_misc is not needed) and the arm64 libfaketime preloaded.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh arm64
start=$(date +%s)
cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
      -DBRIM_WERROR=ON >/dev/null
cmake --build build-arm64 -j"$(nproc)" >/dev/null
built=$(date +%s)
readelf -h build-arm64/bin/brimval | grep -q 'Machine: *AArch64' ||
  { echo "arm64: build-arm64/bin/brimval is not an arm64 program"; exit 1; }
log=$(mktemp)
trap 'rm -f "$log"' EXIT
BRIM_EXEC_WRAPPER=qemu-aarch64-static \
  ctest --test-dir build-arm64 --output-on-failure -j"$(nproc)" --timeout 300 | tee "$log"
done=$(date +%s)
# A test that skipped played nothing: only the two that skip on every
# machine may (the clock's child, run by its parent under faketime, and the
# package game, run by scripts/package.sh).
skipped=$(grep -E '\(Skipped\)' "$log" | grep -vE 'ClockChild\.Report|PackageGame\.' || true)
if [ -n "$skipped" ]; then
  echo "$skipped"
  echo "arm64: tests skipped under qemu"
  exit 1
fi
echo "arm64: build $((built - start)) s, tests under qemu $((done - built)) s"
