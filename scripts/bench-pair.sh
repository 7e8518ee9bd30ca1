#!/bin/sh
# Compares doors on a noisy machine: each one plays a benchmark game in turn,
# N rounds, and the median and lowest of each one's CPU per game are printed.
#   scripts/bench-pair.sh N DOOR [DOOR ...]
# PIN (for instance "taskset -c 5") runs the benchmark and the door on the
# processors it names. The benchmark is built by scripts/bench.sh first.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
bench=${BUILD_DIR:-"$here/build-bench"}/bin/brimbench
rounds=$1
shift
out=$(mktemp)
trap 'rm -f "$out"' EXIT

i=0
while [ "$i" -lt "$rounds" ]; do
    for door in "$@"; do
        ${PIN:-} "$bench" --brimval "$door" --runs 1 --idle-runs 0 --together 1 --starts 1 --keys 20 2>/dev/null |
            awk -F'|' -v door="$door" '/the door.s CPU time/ { split($4, v, " "); print door, v[1] }' >>"$out"
    done
    i=$((i + 1))
done

for door in "$@"; do
    awk -v door="$door" '$1 == door { print $2 }' "$out" | sort -n |
        awk -v door="$door" '{ v[NR] = $1 } END { printf "%s: median %s ms, lowest %s ms, %d games\n", door, v[int((NR + 1) / 2)], v[1], NR }'
done
