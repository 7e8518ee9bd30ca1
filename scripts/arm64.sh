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
BRIM_EXEC_WRAPPER=qemu-aarch64-static \
  ctest --test-dir build-arm64 --output-on-failure -j"$(nproc)" --timeout 300
done=$(date +%s)
echo "arm64: build $((built - start)) s, tests under qemu $((done - built)) s"
