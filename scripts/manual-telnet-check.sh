#!/usr/bin/env bash
# A caller's-eye check of the door on today's terminals, by hand rather than by
# the test suite: the door runs behind Debian's real telnet server, and Debian's
# telnet client plays a whole game from inside tmux (UTF-8), answering as a
# caller would. Every screen is printed as tmux shows it, and the board is
# checked row by row (the question, answers and prompt on their own rows, the
# frame untouched).
#
#   scripts/manual-telnet-check.sh                 the tmux game, screens on stdout
#   scripts/manual-telnet-check.sh --screenshot [FILE]
#        also a stock xterm (UTF-8, its default black on white) under Xvfb,
#        telnet inside it, and a PNG of the board with question 2 on it
#        (default FILE docs/images/xterm-board.png)
#
# Debian packages (installed with apt-get when missing; not needed to build or
# test, so not in scripts/install-deps.sh's default set):
#   telnet tmux socat inetutils-telnetd python3
#   with --screenshot also: xvfb xterm x11-apps xdotool imagemagick fonts-dejavu-core
# Not part of scripts/test.sh: it waits on real screens with short polls.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

shot=""
case "${1:-}" in
  "") ;;
  --screenshot) shot=${2:-docs/images/xterm-board.png} ;;
  *) echo "usage: $0 [--screenshot [FILE]]" >&2; exit 2 ;;
esac
[ -z "$shot" ] || case "$shot" in /*) ;; *) shot="$root/$shot" ;; esac

pkgs=(telnet tmux socat inetutils-telnetd python3)
[ -z "$shot" ] || pkgs+=(xvfb xterm x11-apps xdotool imagemagick fonts-dejavu-core)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

scripts/install-deps.sh door
cmake -S . -B build >/dev/null
cmake --build build -j8 --target brimval doordir >/dev/null

export LANG=C.UTF-8 LC_ALL=C.UTF-8
work=$(mktemp -d /tmp/brimval-telnet-XXXXXX)
sock="brimval-check-$$"
socat_pid="" xvfb_pid="" xterm_pid=""
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null || true
  for pid in $xterm_pid $xvfb_pid $socat_pid; do kill "$pid" 2>/dev/null || true; done
  # A door cut off by the hang-up still writes its files back for a moment.
  rm -rf "$work" 2>/dev/null || { sleep 1; rm -rf "$work"; }
}
trap cleanup EXIT
fail() { echo "PROBLEM: $*" >&2; exit 1; }

# The door directory: the shipped screens and questions, and a DOOR.SYS for a
# remote caller with ANSI on COM1 (the caller is on the pty telnetd gives the
# door: /FD).
door="$work/door"
mkdir "$door"
cp build/doordir/* "$door/"
doorsys=(COM1: 38400 8 1 115200 Y N N N "Jane Caller" "Springfield, OR" 541-555-0100
         541-555-0199 SECRET 100 42 12-01-26 3600 60 GR 24 N "1,2,3" 1 12-31-99 17 Z 5 9 0
         9999 01-01-70 /bbs/main /bbs/gen "Sam Sysop" Jane 02:00 Y Y Y 7 0 12-01-26 11:55
         20:15 100 0 120 340 "Likes trivia" 3 4)
[ ${#doorsys[@]} -eq 52 ] || fail "DOOR.SYS needs 52 lines"
printf '%s\r\n' "${doorsys[@]}" >"$door/DOOR.SYS"

# What telnetd runs in place of login, on the caller's pty. No sysop console
# and no character-set setting: the door finds out about the terminal itself.
cat >"$work/wrapper" <<EOF
#!/bin/sh
unset RERUDIRAR_CONSOLE RERUDIRAR_CHARSET
cd '$door' || exit 1
exec '$root/build/bin/brimval' brimval.cfg /FD
EOF
chmod +x "$work/wrapper"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
socat "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,fork" \
      EXEC:"/usr/sbin/telnetd -h -E $work/wrapper" 2>"$work/socat.log" &
socat_pid=$!
for _ in $(seq 50); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1', $port)).close()" 2>/dev/null && break
  sleep 0.1
done

# ---- Debian telnet inside tmux ---------------------------------------------
# The pane stays after telnet ends, so the last screen can still be read.
t() { tmux -L "$sock" -f /dev/null "$@"; }
t new-session -d -s caller -x 80 -y 25 'sleep 3600'
t set-option -w -t caller remain-on-exit on
t respawn-pane -k -t caller "telnet 127.0.0.1 $port"

pane() { t capture-pane -p -t caller; }
# Waits until the pane shows the extended regular expression and has stopped
# changing (the door has finished drawing).
wait_pane() {
  local pattern=$1 last="" now
  for _ in $(seq 150); do
    now=$(pane)
    if grep -Eq -- "$pattern" <<<"$now" && [ "$now" = "$last" ]; then return 0; fi
    last=$now
    sleep 0.1
  done
  pane >&2
  fail "the screen never showed /$pattern/"
}
show() {
  echo "==== $1 ===="
  pane | sed 's/^/|/'
}
row() { pane | sed -n "${1}p"; }
# The board as main.ans lays it out, with the question and its answers in place.
check_board() {
  local n=$1
  row 1 | grep -q '^╔═*╗$' || fail "board row 1 is not the frame's top"
  row 2 | grep -q '^║ *B R I M V A L E    T R I V I A *║$' || fail "board row 2 is not the title"
  row 3 | grep -q '^╚═*╝$' || fail "board row 3 is not the frame's bottom"
  row 5 | grep -Eq "^  Question: +$n\$" || fail "board row 5 is not question $n's number"
  row 6 | grep -q '^  ─*$' || fail "board row 6 is not the separator"
  row 7 | grep -Eq '^  [^ ].*[?]' || fail "board row 7 holds no question"
  row 9 | grep -q '^                    A)  [^ ]' || fail "board row 9 is not answer A"
  row 10 | grep -q '^                    B)  [^ ]' || fail "board row 10 is not answer B"
  row 11 | grep -q '^                    C)  [^ ]' || fail "board row 11 is not answer C"
  row 13 | grep -q '^                   \[ \] Enter Choice' || fail "board row 13 is not the prompt"
  row 15 | grep -q '^  ─*$' || fail "board row 15 is not the separator"
  row 17 | grep -q 'Right Answers:.*Questions Left:' || fail "board row 17 is not the counts"
  row 19 | grep -q 'Wrong Answers:.*Score:' || fail "board row 19 is not the counts"
  row 20 | grep -q '^═* Answer A, B or C  -  Q quits ═*$' || fail "board row 20 is not the footer"
}

wait_pane 'Running on: Brimvale Demo BBS'
show "title"
t send-keys -t caller Enter
wait_pane 'How to play Brimvale Trivia'
show "rules"
t send-keys -t caller Enter

answers=(a b c)
q=1
while :; do
  wait_pane "Question: +$q\$|out of questions|Congratulations"
  pane | grep -Eq "Question: +$q\$" || break
  check_board "$q"
  [ "$q" -gt 2 ] || show "board, question $q"
  t send-keys -t caller "${answers[q % 3]}"
  wait_pane "(That's Right!|Sorry, that's Wrong!)"
  [ "$q" -gt 1 ] || show "board, question 1 answered"
  t send-keys -t caller Enter
  q=$((q + 1))
done
if pane | grep -q 'Congratulations'; then
  t send-keys -t caller Enter
  wait_pane 'Bonus Question:'
  show "bonus question"
  t send-keys -t caller a
  wait_pane "(That's Right!|Sorry, that's Wrong!)"
  t send-keys -t caller Enter
  wait_pane 'out of questions'
fi
show "final stats"
score=$(pane | sed -n 's/.*Score: *\([0-9][0-9]*\).*/\1/p')
t send-keys -t caller Enter
wait_pane 'Top Ten List\? \[Y/n\]'
show "top-ten question"
t send-keys -t caller y
wait_pane 'Top Ten Scores'
show "top ten"
# A score of 0 earns no place.
[ "${score:-0}" -eq 0 ] || grep -Eq "1\. Jane Caller +$score\$" <<<"$(pane)" ||
  fail "the caller's $score points are not first on the top ten"
t send-keys -t caller Enter
wait_pane 'Connection closed by foreign host'
show "goodbye (telnet has ended)"
left=$(sed -n 19p "$door/DOOR.SYS" | tr -d '\r')
if ! [[ "$left" =~ ^[0-9]+$ ]] || [ "$left" -gt 60 ]; then
  fail "DOOR.SYS line 19 is \"$left\", not the minutes left"
fi
echo "DOOR.SYS written back: $left minutes left"
echo "tmux: $((q - 1)) questions played; every board had its rows in place"

# ---- stock xterm under Xvfb, telnet inside it ------------------------------
[ -n "$shot" ] || exit 0
rm -f "$door/player.dat"   # the same caller again, as a new day
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
DISPLAY=":$(cat "$work/display")"
export DISPLAY
# xterm logs what it receives, so the script can tell which screen is up.
log="$work/xterm.log"
xterm -T brimvale-board -geometry 80x25+0+0 -fa 'DejaVu Sans Mono' -fs 12 \
      -l -lf "$log" -e telnet 127.0.0.1 "$port" 2>"$work/xterm.err" &
xterm_pid=$!
wait_log() {
  local count=$1 text=$2 size=-1 now
  for _ in $(seq 150); do
    now=$(stat -c %s "$log" 2>/dev/null || echo 0)
    if [ "$(grep -aoF -- "$text" "$log" 2>/dev/null | wc -l)" -ge "$count" ] && [ "$now" = "$size" ]; then
      sleep 0.3   # xterm paints a moment after it reads
      return 0
    fi
    size=$now
    sleep 0.2
  done
  fail "xterm never showed \"$text\" $count times"
}
# No window manager: the keyboard goes to the window under the pointer.
key() { xdotool mousemove --sync 100 100 key "$@"; }
wait_log 1 'Press ('
key Return
wait_log 2 'Press ('
key Return
wait_log 1 'Enter Choice'
key b
wait_log 3 'Press ('
key Return
wait_log 2 'Enter Choice'
mkdir -p "$(dirname "$shot")"
xwd -silent -name brimvale-board | convert xwd:- -strip "png:$shot"
echo "xterm: the board with question 2 is in $shot"
key q
wait_log 1 'Top Ten List?'
key n
for _ in $(seq 50); do kill -0 "$xterm_pid" 2>/dev/null || break; sleep 0.1; done
