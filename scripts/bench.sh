#!/bin/sh
# Builds the door and its benchmark (-DBRIM_BENCH=ON) in a build directory
# of its own and runs the benchmark: the machine first, then the table.
# Arguments go to brimbench (--runs N, --idle-seconds S, --nodes N,
# --keys N, --starts N). BUILD_DIR chooses the build directory.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-"$here/build-bench"}

cmake -S "$here" -B "$build" -DBRIM_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target brimbench >/dev/null

compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")

echo "Date:     $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "Commit:   $(git -C "$here" rev-parse --short HEAD 2>/dev/null || echo unknown)"
echo "Kernel:   $(uname -srm)"
echo "Compiler: $("$compiler" --version | head -n 1) ($build_type)"
if command -v lscpu >/dev/null 2>&1; then
    lscpu | grep -E '^(Model name|Architecture|CPU\(s\)|Thread\(s\) per core|Core\(s\) per socket|Socket\(s\)|CPU max MHz|BogoMIPS|L3 cache|Hypervisor vendor)' |
        sed 's/  */ /g; s/^/CPU:      /'
fi
echo "Memory:   $(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)"
echo "Load:     $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min) before the run"
echo

"$build/bin/brimbench" "$@"
