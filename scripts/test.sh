#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Tests required: the test command can never pass by building none.
cmake -S . -B build -DBRIM_WERROR=ON -DBRIM_TESTS=ON >/dev/null
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 300
scripts/fuzz-smoke.sh
