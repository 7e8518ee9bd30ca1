#!/bin/sh
# Compares doors on a noisy machine: each one plays a benchmark game in turn,
# N rounds, and the median and lowest of each one's CPU per game are printed.
#   scripts/bench-pair.sh N DOOR [DOOR ...]
# A DOOR given as watched:PATH is the door at PATH with a sysop's watcher
# attached to its control socket (brimbench --watcher): its figures are the
# watched game's and the watched idle node's.
# IDLE_ROUNDS=K: the first K rounds also hold each door idle at a prompt,
# headless, for IDLE_SECONDS (60), and its wake-ups and CPU per minute are
# printed too (median and range). KEYS (20) is the chat's keys per game, 0
# for none. PIN (for instance "taskset -c 5") runs the benchmark and the door
# on the processors it names. The benchmark is built by scripts/bench.sh first.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
bench=${BUILD_DIR:-"$here/build-bench"}/bin/brimbench
rounds=$1
shift
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

i=0
while [ "$i" -lt "$rounds" ]; do
    for door in "$@"; do
        path=${door#watched:}
        watcher=
        [ "$path" = "$door" ] || watcher=--watcher
        idle="--idle-runs 0"
        [ "$i" -ge "${IDLE_ROUNDS:-0}" ] || idle="--idle-runs 1 --idle-seconds ${IDLE_SECONDS:-60}"
        # Only the blocking wait's column is read: the spinning wait is left out.
        # shellcheck disable=SC2086
        ${PIN:-} "$bench" --brimval "$path" $watcher $idle --no-spin --nodes 0 --runs 1 \
            --together 1 --started 0 --no-calls --starts 1 --keys "${KEYS:-20}" 2>"$err" |
            awk -F'|' -v door="$door" -v watched="$watcher" '
                function first(s, v) { split(s, v, " "); return v[1] }
                { f = $2; sub(/^ /, "", f); sub(/ $/, "", f) }
                watched == "" && f ~ /^Whole game, the door.s CPU time$/ { print door, "cpu", first($4) }
                watched == "" && f == "Idle wake-ups per minute, 1 node headless, whole window" { print door, "wake", first($4) }
                watched == "" && f == "Idle CPU at a prompt, 1 node headless (CPU per minute)" { print door, "idle", first($4) }
                watched != "" && f ~ /^Whole game, watcher attached: the door.s CPU time$/ { print door, "cpu", first($4) }
                watched != "" && f == "Whole game, watcher attached: bytes sent to the watcher" { print door, "sent", first($4) }
                watched != "" && f == "Idle wake-ups per minute, 1 node headless, watcher attached, whole window" { print door, "wake", first($4) }
                watched != "" && f == "Idle CPU at a prompt, 1 node headless, watcher attached (CPU per minute)" { print door, "idle", first($4) }' >>"$out"
        # A run that failed leaves its figures out; what it met is said.
        if grep -q '^brimbench: ' "$err"; then
            echo "$door, round $((i + 1)): $(grep -m 1 '^brimbench: ' "$err")" >&2
        fi
    done
    i=$((i + 1))
done

# Per door: median (the lower one of an even count), lowest and highest of each figure.
sort -k1,1 -k2,2 -k3,3n "$out" >"$out.sorted"
mv "$out.sorted" "$out"
for door in "$@"; do
    awk -v door="$door" '
        $1 == door { n[$2]++; v[$2, n[$2]] = $3 }
        function med(k) { return v[k, int((n[k] + 1) / 2)] }
        END {
            printf "%s: median %s ms, lowest %s ms, %d games", door, med("cpu"), v["cpu", 1], n["cpu"]
            if (n["sent"]) printf "; %s bytes to the watcher a game", med("sent")
            if (n["wake"]) printf "; idle: %s (%s-%s) wake-ups a minute, %s (%s-%s) ms of CPU a minute, %d runs",
                med("wake"), v["wake", 1], v["wake", n["wake"]], med("idle"), v["idle", 1], v["idle", n["idle"]], n["wake"]
            printf "\n"
        }' "$out"
done
