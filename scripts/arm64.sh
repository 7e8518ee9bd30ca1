#!/usr/bin/env bash
# Cross-builds everything for 64-bit ARM (a Raspberry Pi with a 64-bit OS) in
# build-arm64 and runs every test there under qemu-user: the unit tests, and
# the end-to-end tests with each program started through qemu-aarch64-static
# and the arm64 libfaketime preloaded; binfmt_misc only for the programs the
# door starts itself (brimwatch on a sysop's console).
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
# The door starts brimwatch for a sysop's console itself, and a program under
# qemu-user can start another arm64 program only through binfmt_misc: while
# the tests run, arm64 programs are given to qemu by the kernel (the entry is
# removed again at the end when this script made it).
binfmt=/proc/sys/fs/binfmt_misc
entry=""
if [ ! -e "$binfmt/register" ]; then
  mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null || true
fi
if [ -w "$binfmt/register" ] && ! grep -qs '^interpreter .*aarch64' "$binfmt"/*; then
  printf '%s' ':brimvale-aarch64:M::\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00:\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-aarch64-static:F' \
    > "$binfmt/register" && entry="$binfmt/brimvale-aarch64"
fi
[ -n "$entry" ] || grep -qs '^interpreter .*aarch64' "$binfmt"/* ||
  echo "arm64: binfmt_misc is not available; the door's own start of brimwatch cannot run"
trap 'rm -f "$log"; [ -z "$entry" ] || echo -1 > "$entry"' EXIT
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
