#!/usr/bin/env bash
# The door under a real WWIV, by hand: builds WWIV from a source tree given
# here (nothing is downloaded), makes a board with three callers and a chain
# for Brimvale Trivia in STDIO exec mode, starts wwivd, and plays through
# Debian's telnet client inside tmux, typing as a caller would:
#   game     JANE CALLER logs in, goes to the chain, plays a whole game, views
#            the top ten, comes back to WWIV and logs off;
#   timeout  TIM SHORT, whose security level allows 4 minutes a call (WWIV
#            writes 2 minutes left into DOOR.SYS), waits on the first
#            question until the door says the time is up;
#   hangup   TOM HANGUP closes the telnet client on question 3.
# Every screen is printed as the caller saw it (also kept under WORK/screens),
# and each check says PASS or FAIL. wwivd binds every address and has no
# option for it, so the board, its callers and telnet run inside `unshare -n`
# (a network namespace with only loopback). Not part of the test suite.
#
#   scripts/hosts/wwiv.sh SRC [SCENARIO...]     (default: game timeout hangup)
#
# SRC is a WWIV source tree (wwivbbs/wwiv; run here with 56dfa23, WWIV 5.9).
# Environment:
#   WWIV_WORK     where the build, the board and the door go
#                 (default: SRC/../wwiv-run); the board is made anew each run
#   MY_BASIC      a git repository of paladin-t/my_basic, used when
#                 SRC/deps/my_basic is empty (a snapshot has no submodules):
#                 the commit SRC pins is taken from it
#   WWIV_RECIPE   the chain's command line; @DOOR@ and @BRIMVAL@ are replaced by
#                 the door directory and the door program. Default, the README's:
#                   cd @DOOR@ && trap : HUP; RERUDIRAR_IAC=raw @BRIMVAL@ brimval.cfg /FD --dropfile %R --node %N; sleep 1
#   BRIM_BUILD    the door's build directory, configured and built here for
#                 brimval, instbrim and the door directory (default: build)
#   WWIV_JOBS     parallel build jobs (default 3)
# Root is needed for `unshare -n`. Debian packages (installed when missing):
#   build-essential cmake libfmt-dev libcereal-dev nlohmann-json3-dev
#   libcpp-httplib-dev rapidjson-dev libncurses-dev zlib1g-dev unzip
#   telnet tmux socat iproute2
# WWIV builds with three things from outside its tree: its pinned my_basic, an
# include directory in which cereal/external/rapidjson is Debian's rapidjson
# (Debian's cereal leaves that copy out), and -lcpp-httplib (Debian ships
# httplib compiled); no vcpkg, no cryptlib (so no SSH).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

if [ "${1:-}" = "--inside" ]; then
  inside=1
  shift
else
  inside=0
fi
[ $# -ge 1 ] || { sed -n '2,/^set -euo/p' "$0" | sed '$d' >&2; exit 2; }
src=$(cd "$1" && pwd)
shift
scenarios=("$@")
[ ${#scenarios[@]} -gt 0 ] || scenarios=(game timeout hangup)
work=${WWIV_WORK:-$(dirname "$src")/wwiv-run}
mkdir -p "$work"
work=$(cd "$work" && pwd)
obj=$work/obj
bbs=$work/bbs
door=$work/door
brim_build=${BRIM_BUILD:-$root/build}
case "$brim_build" in /*) ;; *) brim_build=$root/$brim_build ;; esac
brimval=$brim_build/bin/brimval
recipe=${WWIV_RECIPE:-'cd @DOOR@ && trap : HUP; RERUDIRAR_IAC=raw @BRIMVAL@ brimval.cfg /FD --dropfile %R --node %N; sleep 1'}
recipe=${recipe//@DOOR@/$door}
recipe=${recipe//@BRIMVAL@/$brimval}
jobs=${WWIV_JOBS:-3}

say() { echo "== $*"; }

if [ "$inside" -eq 0 ]; then
  [ "$(id -u)" -eq 0 ] || { echo "run as root (unshare -n)" >&2; exit 2; }
  pkgs=(build-essential cmake libfmt-dev libcereal-dev nlohmann-json3-dev libcpp-httplib-dev
        rapidjson-dev libncurses-dev zlib1g-dev unzip telnet tmux socat iproute2)
  missing=()
  for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    say "installing ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  fi

  # ---- WWIV --------------------------------------------------------------
  if [ ! -f "$src/deps/my_basic/core/my_basic.c" ]; then
    [ -n "${MY_BASIC:-}" ] || { echo "SRC/deps/my_basic is empty: set MY_BASIC" >&2; exit 2; }
    pin=$(git -C "$src" ls-tree HEAD deps/my_basic | awk '{print $3}')
    [ -n "$pin" ] || { echo "cannot tell which my_basic SRC pins" >&2; exit 2; }
    say "my_basic at $pin from $MY_BASIC"
    mkdir -p "$src/deps/my_basic"
    git -C "$MY_BASIC" archive "$pin" | tar -x -C "$src/deps/my_basic"
  fi
  mkdir -p "$work/shim/cereal/external"
  ln -sfn /usr/include/rapidjson "$work/shim/cereal/external/rapidjson"
  say "building WWIV ($(git -C "$src" rev-parse --short HEAD 2>/dev/null || echo "not a git tree")) in $obj"
  cmake -S "$src" -B "$obj" -DCMAKE_TOOLCHAIN_FILE= -DWWIV_SSH_CRYPTLIB=OFF \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="-I$work/shim" \
        -DCMAKE_CXX_STANDARD_LIBRARIES=-lcpp-httplib >"$work/configure.log" 2>&1 ||
    { tail -20 "$work/configure.log"; exit 1; }
  cmake --build "$obj" -j"$jobs" --target bbs wwivd wwivconfig >"$work/build.log" 2>&1 ||
    { grep -m20 -B2 -A5 'error' "$work/build.log"; exit 1; }
  # Our board writer, against WWIV's sdk as WWIV's own tools are built.
  g++ -std=gnu++17 -O1 -DFMT_HEADER_ONLY=1 -I"$src" -I"$work/shim" "$here/wwivboard.cpp" \
      "$obj/sdk/libsdk.a" "$obj/local_io/liblocal_io.a" "$obj/core/libcore.a" -lpthread \
      -o "$work/wwivboard"

  # ---- the door ----------------------------------------------------------
  say "building brimval in $brim_build"
  cmake -S "$root" -B "$brim_build" >/dev/null
  cmake --build "$brim_build" -j"$jobs" --target brimval instbrim doordir >/dev/null

  exec unshare -n "$0" --inside "$src" "${scenarios[@]}"
fi

# ---- inside the network namespace -----------------------------------------
ip link set lo up
export LANG=C.UTF-8 LC_ALL=C.UTF-8
sock="wwiv-check-$$"
wwivd_pid="" watch_pid="" tap_pid=""
descendants() { local c; for c in $(pgrep -P "$1"); do echo "$c"; descendants "$c"; done; }
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null || true
  local pids=""
  [ -z "$wwivd_pid" ] || pids="$(descendants "$wwivd_pid") $wwivd_pid"
  for pid in $watch_pid $tap_pid $pids; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
failed=0
check() {  # check NAME CONDITION-COMMAND...
  local name=$1
  shift
  if "$@"; then echo "PASS: $name"; else echo "FAIL: $name"; failed=1; fi
}

# ---- the board -------------------------------------------------------------
rm -rf "$bbs" "$door" "$work/screens"
mkdir -p "$bbs" "$door" "$work/screens"
cp "$obj/bbs/bbs" "$obj/wwivd/wwivd" "$obj/wwivconfig/wwivconfig" "$bbs/"
(cd "$bbs" && ./wwivconfig --initialize >"$work/initialize.log" 2>&1)
# What the install's archives hold, laid out as newinit.cpp unzips them.
cp -r "$src/install/inifiles/." "$bbs/"
for d in gfiles data menus scripts; do cp -r "$src/install/$d/." "$bbs/$d/"; done
cp -r "$src/install/regions/." "$bbs/data/regions/" 2>/dev/null || true
wb() { "$work/wwivboard" "$bbs" "$@"; }
wb user 1 SYSOP "Sam Sysop" SYSOPPW 255
wb user 2 "JANE CALLER" "Jane Caller" JANEPW 30
wb user 3 "TOM HANGUP" "Tom Hangup" TOMPW 30
wb user 4 "TIM SHORT" "Tim Short" TIMPW 11
wb time 30 60
wb time 11 4
# No block-list look-ups: the namespace has no name server anyway.
sed -i 's/"use_dns_rbl": true/"use_dns_rbl": false/' "$bbs/data/wwivd.json"
wb chain "Brimvale Trivia" "$recipe"
echo "chain command: $recipe"

# ---- the door directory ----------------------------------------------------
cp "$brim_build/doordir/"* "$door/"
(cd "$door" && printf '%s\n' "$bbs/e/1/temp/door.sys" "WWIV Test BBS" Sam Sysop 20 |
   "$brim_build/bin/instbrim" >/dev/null)

(cd "$bbs" && exec ./wwivd >"$work/wwivd.out" 2>&1) &
wwivd_pid=$!
for _ in $(seq 100); do
  (exec 3<>/dev/tcp/127.0.0.1/2323) 2>/dev/null && break
  sleep 0.1
done

# ---- the caller ------------------------------------------------------------
t() { tmux -L "$sock" -f /dev/null "$@"; }
t new-session -d -s caller -x 80 -y 25 'sleep 3600'
t set-option -w -t caller remain-on-exit on
pane() { t capture-pane -p -t caller; }
fail_run() { echo "PROBLEM: $*"; pane | sed 's/^/|/'; exit 1; }
wait_pane() {  # wait_pane ERE [TENTHS]: until shown and no longer changing
  local pattern=$1 n=${2:-200} last="" now
  for _ in $(seq "$n"); do
    now=$(pane)
    if grep -Eq -- "$pattern" <<<"$now" && [ "$now" = "$last" ]; then return 0; fi
    last=$now
    sleep 0.1
  done
  return 1
}
door_gone() { ! door_running; }
shots=0
show() {
  shots=$((shots + 1))
  local f
  f=$(printf '%s/screens/%s-%02d.txt' "$work" "$scenario" "$shots")
  pane >"$f"
  echo "==== $scenario: $1 ===="
  sed 's/^/|/' "$f"
}
key() { t send-keys -t caller "$@"; }
node_temp=$bbs/e/1/temp   # config.json's tempdir_format "e/%n/temp"

# Starts telnet, logs NAME in with PASSWORD and goes to the chain; returns when
# the door's title screen is up. WWIV's logon asks its questions in an order
# that depends on the board's state, so each prompt is answered as it comes.
enter_door() {
  local name=$1 password=$2
  : >"$work/$scenario.raw"
  # A tap between telnet and wwivd keeps the bytes on the wire both ways.
  socat -x TCP-LISTEN:2324,bind=127.0.0.1,reuseaddr TCP:127.0.0.1:2323 2>"$work/$scenario.wire" &
  tap_pid=$!
  for _ in $(seq 50); do ss -ltn | grep -q ':2324 ' && break; sleep 0.1; done
  t respawn-pane -k -t caller "telnet 127.0.0.1 2324"
  t pipe-pane -t caller   # closes the last caller's pipe
  t pipe-pane -t caller "cat >>'$work/$scenario.raw'"
  local step seen_menu=0 now last
  for step in $(seq 60); do
    wait_pane 'NN:|PW:|\?|\]: *$|Running on:|PAUSE|any key' 100 || fail_run "the logon stopped"
    now=$(pane)
    if grep -q 'Running on:' <<<"$now"; then return 0; fi
    last=$(grep -v '^ *$' <<<"$now" | tail -1)
    case "$last" in
      *NN:*) key "$name" Enter ;;
      *PW:*) key "$password" Enter ;;
      *"Which Chain"*) show "the chain menu"; key 1 ;;
      *"More?"*|*PAUSE*|*"any key"*) key Enter ;;
      *"]:"*) if [ $seen_menu -eq 0 ]; then show "main menu"; seen_menu=1; fi; key . ;;
      *"?"*) key n ;;
    esac
    sleep 0.5
  done
  fail_run "never reached the door"
}

# Copies the node's DOOR.SYS each time it changes, so what the door wrote is
# kept even when WWIV deletes the node's directory a moment later.
watch_doorsys() {
  local n=0 last="" gone=0 stamp
  : >"$work/$scenario.events"
  while :; do
    if [ -f "$node_temp/door.sys" ]; then
      gone=0
      stamp=$(stat -c '%y %s' "$node_temp/door.sys" 2>/dev/null || true)
      if [ -n "$stamp" ] && [ "$stamp" != "$last" ]; then
        n=$((n + 1))
        if cp "$node_temp/door.sys" "$work/$scenario.doorsys.$n" 2>/dev/null; then
          last=$stamp
          echo "$(date +%s.%N) door.sys written (copy $n, line 19: $(line_of "$work/$scenario.doorsys.$n" 19))" >>"$work/$scenario.events"
        fi
      fi
    elif [ $n -gt 0 ] && [ $gone -eq 0 ]; then
      gone=1
      echo "$(date +%s.%N) door.sys gone ($(ls -d "$node_temp" >/dev/null 2>&1 && echo "directory still there" || echo "directory removed"))" >>"$work/$scenario.events"
    fi
    sleep 0.02
  done
}
# The events since T0, in seconds after it.
events_since() {
  awk -v t0="$1" '{ printf "  %+7.2f s  ", $1 - t0; $1 = ""; print substr($0, 2) }' "$work/$scenario.events"
}
start_watch() {
  rm -f "$work/$scenario".doorsys.*
  watch_doorsys &
  watch_pid=$!
}
stop_watch() { kill "$watch_pid" 2>/dev/null || true; wait "$watch_pid" 2>/dev/null || true; watch_pid=""; }
first_doorsys() { ls -v "$work/$scenario".doorsys.* 2>/dev/null | head -1 || true; }
last_doorsys() { ls -v "$work/$scenario".doorsys.* 2>/dev/null | tail -1 || true; }
line_of() { [ -n "$1" ] && sed -n "${2}p" "$1" | tr -d '\r'; }
# The node's DOOR.SYS was written again after WWIV wrote it (the watcher took
# a second copy); what changed is shown.
written_back() {
  [ -n "$1" ] && [ -n "$2" ] && [ "$1" != "$2" ] || return 1
  local ends_was=LF ends_now=LF
  ! grep -q $'\r$' "$1" || ends_was=CRLF
  ! grep -q $'\r$' "$2" || ends_now=CRLF
  echo "  DOOR.SYS as WWIV wrote it ($(wc -l <"$1") lines, $ends_was) -> as the door left it ($(wc -l <"$2") lines, $ends_now); lines that changed:"
  paste -d '\n' <(tr -d '\r' <"$1") <(tr -d '\r' <"$2") | awk 'NR % 2 { was = $0; next }
    $0 != was { printf "    line %d: \"%s\" -> \"%s\"\n", NR / 2, was, $0 }'
}
minutes_below() { [ -n "$1" ] && [ "$(line_of "$1" 19)" -lt "$2" ]; }

# What wwivd sent the caller, from the tap's hex dump.
wire_to_caller() {
  python3 - "$work/$scenario.wire" <<'PY'
import sys
out, on = bytearray(), False
for line in open(sys.argv[1], errors="replace"):
    if line.startswith(("<", ">")):
        on = line.startswith("<")
    elif on and line.startswith(" "):
        out += bytes(int(h, 16) for h in line.split())
sys.stdout.buffer.write(out)
PY
}

# Bytes that no screen of the door puts on the caller's line, from WWIV's
# "Please wait..." to the door's last line (END), on the wire and as telnet
# handed them to the terminal: 0xFF (telnet commands the caller's client
# acts on), echoed control characters (^[, as a terminal's cursor report
# comes back through a pty that echoes), a bare cursor report. NULs are
# counted and shown, not failed: the door ends each line of a shown file with
# one, which no terminal draws.
no_stray() {
  wire_to_caller >"$work/$scenario.out"
  python3 - "$work/$scenario.out" "$work/$scenario.raw" "$1" <<'PY'
import re, sys
found = False
for name, path in (("wire", sys.argv[1]), ("screen", sys.argv[2])):
    data = open(path, "rb").read()
    start = data.find(b"Please wait")
    end = data.find(sys.argv[3].encode(), start) if sys.argv[3] else -1
    seg = data[start:end if end >= 0 else len(data)]
    bad = [(m.start(), m.group()) for m in re.finditer(rb"\xff|\^\[|\x1b\[[0-9]+;[0-9]+R", seg)]
    kinds = {}
    for _, what in bad:
        kinds[what] = kinds.get(what, 0) + 1
    print("  %s: %d bytes from the door's start, stray: %s; NULs: %d; CR CR LF: %d" %
          (name, len(seg), kinds or "none", seg.count(b"\0"), seg.count(b"\r\r\n")))
    for at, what in bad[:3]:
        print("    at %d: %r in ...%r..." % (at, what, seg[max(0, at - 24):at + 12]))
    found = found or bool(bad) or start < 0
sys.exit(1 if found else 0)
PY
}
door_errors() { [ -f "$door/ZUDEZU.ERR" ] && cat "$door/ZUDEZU.ERR"; true; }
door_running() {  # a brimval under this run's wwivd
  local p
  for p in $(descendants "$wwivd_pid"); do
    [ "$(cat "/proc/$p/comm" 2>/dev/null)" = brimval ] && return 0
  done
  return 1
}

row() { pane | sed -n "${1}p"; }
# The board as main.ans lays it out, with the question and its answers in
# place: a stray byte on the way shifts or breaks a row.
board_ok() {
  local n=$1
  row 1 | grep -q '^╔═*╗$' && row 2 | grep -q '^║ *B R I M V A L E    T R I V I A *║$' &&
  row 3 | grep -q '^╚═*╝$' && row 5 | grep -Eq "^  Question: +$n\$" &&
  row 6 | grep -q '^  ─*$' && row 7 | grep -Eq '^  [^ ].*[?]' &&
  row 9 | grep -q '^                    A)  [^ ]' && row 10 | grep -q '^                    B)  [^ ]' &&
  row 11 | grep -q '^                    C)  [^ ]' &&
  row 13 | grep -q '^                   \[ \] Enter Choice' && row 15 | grep -q '^  ─*$' &&
  row 17 | grep -q 'Right Answers:.*Questions Left:' && row 19 | grep -q 'Wrong Answers:.*Score:' &&
  row 20 | grep -q '^═* Answer A, B or C  -  Q quits ═*$'
}
bad_boards=""
# The right letter for the question on the board, from the door's question
# files (166-byte records: question, three answers, the letter).
right_answer() {
  python3 - "$door" "$1" <<'PY'
import glob, sys
q = sys.argv[2].strip().encode("cp437")
for f in glob.glob(sys.argv[1] + "/quesnu*"):
    data = open(f, "rb").read()
    for i in range(0, len(data) - 165, 166):
        if data[i:i + 75].strip() == q:
            print(chr(data[i + 165]).lower())
            sys.exit(0)
sys.exit(1)
PY
}

# The game's boards and answers, as a caller plays them.
play_questions() {  # play_questions LAST (0: to the end)
  local stop=$1 q=1 answers=(a b c)
  while :; do
    wait_pane "Question: +$q\$|out of questions|Congratulations|time has expired" 300 ||
      fail_run "question $q never came"
    pane | grep -Eq "Question: +$q\$" || break
    [ "$q" -gt 1 ] || show "board, question 1"
    board_ok "$q" || { bad_boards="$bad_boards $q"; show "board $q out of place"; }
    [ "$stop" -eq 0 ] || [ "$q" -lt "$stop" ] || return 0
    key "$(right_answer "$(row 7)" || echo "${answers[q % 3]}")"
    wait_pane "(That's Right!|Sorry, that's Wrong!)" || fail_run "no verdict on question $q"
    key Enter
    q=$((q + 1))
  done
  if pane | grep -q 'Congratulations'; then
    key Enter
    wait_pane 'Bonus Question:' || fail_run "no bonus question"
    show "bonus question"
    key "$(right_answer "$(row 7)" || echo a)"
    wait_pane "(That's Right!|Sorry, that's Wrong!)" || fail_run "no verdict on the bonus"
    key Enter
    wait_pane 'Final Stats:' || fail_run "no final stats"
  fi
  played=$((q - 1))
}

logoff() {
  for _ in $(seq 10); do
    if wait_pane 'Which Chain' 50; then key q; sleep 1; continue; fi
    if pane | grep -q 'Connection closed by foreign host'; then return 0; fi
    if pane | grep -qE '\[Y/n\]|\[y/N\]|Log ?off\?|Hang ?up'; then key y; sleep 1; continue; fi
    if pane | grep -qE 'PAUSE|any key'; then key Enter; sleep 1; continue; fi
    key o; sleep 1
  done
  pane | grep -q 'Connection closed by foreign host'
}

for scenario in "${scenarios[@]}"; do
  shots=0
  rm -f "$door/ZUDEZU.ERR"
  case "$scenario" in
  game)
    start_watch
    enter_door "JANE CALLER" JANEPW
    show "title"
    key Enter
    wait_pane 'How to play Brimvale Trivia' || fail_run "no rules"
    show "rules"
    key Enter
    played=0
    play_questions 0
    show "final stats"
    key Enter
    wait_pane 'Top Ten List\? \[Y/n\]' || fail_run "no top-ten question"
    key y
    wait_pane 'Top Ten Scores' || fail_run "no top ten"
    show "top ten"
    key Enter
    wait_pane 'reloads|Which Chain' 100 && show "the farewell"
    wait_pane 'Which Chain' || fail_run "WWIV did not come back after the door"
    show "back in WWIV"
    sleep 0.5
    stop_watch
    before=$(first_doorsys) after=$(last_doorsys)
    check "a whole game ($played questions)" [ "$played" -ge 20 ]
    check "every board in place${bad_boards:+ (not:$bad_boards)}" [ -z "$bad_boards" ]
    check "the farewell reached the caller" grep -aq 'Thank you for using' "$work/$scenario.raw"
    check "the farewell's last line reached the caller" grep -aq 'reloads' "$work/$scenario.raw"
    check "no stray bytes on the caller's screen" no_stray reloads
    check "DOOR.SYS written back (line 19 $(line_of "$before" 19) -> $(line_of "$after" 19))" \
      written_back "$before" "$after"
    check "nothing in the door's error log" [ ! -s "$door/ZUDEZU.ERR" ]
    logoff && echo "logged off" || echo "(logoff did not finish)"
    ;;
  timeout)
    start_watch
    enter_door "TIM SHORT" TIMPW
    show "title"
    key Enter
    wait_pane 'How to play Brimvale Trivia' || fail_run "no rules"
    key Enter
    wait_pane 'Question: +1$' || fail_run "no first question"
    begun=$(date +%s)
    show "board, question 1 (waiting)"
    wait_pane 'time has expired|Which Chain' 2400 || fail_run "the door never ended on time"
    took=$(( $(date +%s) - begun ))
    show "the time ran out ($took s on question 1)"
    wait_pane 'Which Chain' 100 || true
    sleep 0.5
    stop_watch
    before=$(first_doorsys) after=$(last_doorsys)
    echo "DOOR.SYS line 19 as WWIV wrote it: $(line_of "$before" 19); as the door left it: $(line_of "$after" 19)"
    check "the door ended the caller: \"Sorry, but your time has expired!\"" \
      grep -aq 'Sorry, but your time has expired!' "$work/$scenario.raw"
    check "the farewell's last line reached the caller" grep -aq 'reloads' "$work/$scenario.raw"
    check "DOOR.SYS written back with the minutes left below 2" \
      minutes_below "$after" 2
    check "no stray bytes on the caller's screen" no_stray reloads
    check "nothing in the door's error log" [ ! -s "$door/ZUDEZU.ERR" ]
    logoff && echo "logged off" || echo "(logoff did not finish)"
    ;;
  hangup)
    start_watch
    enter_door "TOM HANGUP" TOMPW
    key Enter
    wait_pane 'How to play Brimvale Trivia' || fail_run "no rules"
    key Enter
    play_questions 3
    show "board, question 3, before the hang-up"
    hung=$(date +%s.%N)
    echo "$hung caller closed telnet" >>"$work/$scenario.events"
    # The caller closes the telnet client: Ctrl-] and "close".
    key C-]
    wait_pane 'telnet>' 50 || true
    key "close" Enter
    sleep 0.5
    show "the caller's telnet after closing"
    for _ in $(seq 100); do door_running || break; sleep 0.1; done
    echo "$(date +%s.%N) no brimval left (polled every 0.1 s)" >>"$work/$scenario.events"
    sleep 1.5
    stop_watch
    before=$(first_doorsys) after=$(last_doorsys)
    echo "what happened, from the moment telnet closed:"
    sort -n "$work/$scenario.events" >"$work/$scenario.events.sorted" && mv "$work/$scenario.events.sorted" "$work/$scenario.events"
    events_since "$hung"
    echo "node temp dir after the hang-up: $(ls -A "$node_temp" 2>/dev/null | tr '\n' ' ')"
    echo "door's error log: $(door_errors)"
    grep -a 'brimval\|Exec\|hangup\|Hangup' "$bbs/logs/"*.log 2>/dev/null | tail -5 || true
    check "the door ended after the hang-up" door_gone
    check "DOOR.SYS written back before WWIV removed it" \
      written_back "$before" "$after"
    check "no error 53 (file not found) in the door's error log" bash -c "! grep -q '53' '$door/ZUDEZU.ERR' 2>/dev/null"
    ;;
  *) echo "unknown scenario $scenario" >&2; exit 2 ;;
  esac
done
[ "$failed" -eq 0 ] && echo "ALL CHECKS PASSED" || echo "SOME CHECKS FAILED"
exit "$failed"
