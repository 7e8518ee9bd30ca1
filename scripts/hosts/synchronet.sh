#!/usr/bin/env bash
# Builds Synchronet from its source tree, lays out a BBS in a scratch
# directory, adds Brimvale Trivia as a native door in ctrl/xtrn.ini and plays
# one whole game under it as a caller would: Debian's telnet client, driven
# through tmux, logs in as a user made with makeuser, opens the door menu and
# answers every question. The BBS runs inside `unshare -n` (loopback only).
# By hand, not in CI: it needs Synchronet's source, which CI does not have.
#
#   scripts/hosts/synchronet.sh SRC
#
# SRC is a work tree of github.com/SynchronetBBS/sbbs; nothing is downloaded.
# Its 3rdp/dist must hold libmozjs.tgz and cryptlib.zip; a snapshot without
# files over 4 MiB lacks both, and they are packed again from these trees:
#   SBBS_JS_SRC  the JavaScript engine 1.8.5 (a tree with js/src, e.g.
#                Historic-Spidermonkey-Source-Code/JavaScript-1.8.5), packed
#                as js-1.8.5/ into libmozjs.tgz
#   SBBS_CL_SRC  cryptlib 3.4.8 (cryptlib/cryptlib at 032e547), zipped flat
#                into cryptlib.zip
# Other settings:
#   SBBS_BBS     the BBS directory to lay out (default /tmp/sbbs-brimval;
#                made afresh on every run)
#   BRIMVAL      the door's program (default: build/bin/brimval of this tree,
#                built if missing; /usr/games/brimval to try the package)
#   SBBS_ENTRIES the calls to make (default "stdio socket short hangup"):
#                "stdio" a game on the standard I/O entry (DOOR.SYS,
#                RERUDIRAR_IAC=raw), "socket" one on the socket entry
#                (DOOR32.SYS, RERUDIRAR_TELNET=0), "short" the standard I/O
#                entry with three minutes left, waited out;
#                "socket-telnet" the socket entry without RERUDIRAR_TELNET=0
#                (its stray-bytes check is meant to fail); "socket-bin" the
#                socket entry with "Binary I/O" on; "hangup" the standard I/O
#                entry, the caller hanging up at question 2; "stdio-realname"
#                the standard I/O entry with "Use Real Names" on; "stdio-bin"
#                the standard I/O entry with "Binary I/O" on. The user's
#                alias (Jane Caller) and real name (Jane Q. Public) differ:
#                the door's session log shows which one each entry gives.
#   SBBS_DOORDIR the door directory to copy (default build/doordir, else the
#                package's /usr/share/brimvale/door)
#   SBBS_JOBS    parallel build jobs (default 3)
# Synchronet's own build needs (Debian): build-essential pkgconf
# libncurses-dev libnspr4-dev libarchive-dev libssl-dev zip unzip patch perl
# python3 autoconf2.13; the run needs telnet, tmux and util-linux's unshare.
#
# Each entry prints what the caller saw at the end and PASS or FAIL for each
# check: no telnet negotiation shown as text, the farewell arrived, DOOR.SYS
# came back, the time limit held (a call with three minutes left is cut short
# by the door), the door ended on a hang-up. The exit status is the number of
# failed checks.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
port=2323

# ============================================================================
# The caller's side: runs inside `unshare -n` (see the end of the script).
# ============================================================================
t() { tmux -L "$sock" -f /dev/null "$@"; }
pane() { t capture-pane -p -t "$call"; }
# Waits until the pane shows the extended regular expression and has stopped
# changing; returns 1 after SECONDS (default 20).
wait_pane() {
  local pattern=$1 tries=$(( ${2:-20} * 10 )) last="" now
  while [ "$tries" -gt 0 ]; do
    now=$(pane)
    if grep -Eq -- "$pattern" <<<"$now" && [ "$now" = "$last" ]; then return 0; fi
    last=$now
    sleep 0.1
    tries=$((tries - 1))
  done
  return 1
}
show() { echo "---- $1 ----"; pane | sed 's/^/|/'; }
# The screen as a stock terminal (tmux) shows the first BYTES of what the
# caller's telnet printed: for screens the BBS draws over at once.
render() {
  local bytes=$1 title=$2 r=render-$call
  head -c "$bytes" "$raw" > "$bbs/$r.bytes"
  # No echo: tmux answers the door's cursor-position requests on the pane's
  # input, which is not part of what the caller saw.
  t new-session -d -s "$r" -x 80 -y 24 "stty -echo; cat '$bbs/$r.bytes'; sleep 60"
  sleep 1
  echo "---- $title ----"
  t capture-pane -p -t "$r" | sed 's/^/|/'
  t kill-session -t "$r"
}
# Lines in the door's session log.
sessions() { if [ -f "$door/brimval.log" ]; then wc -l < "$door/brimval.log"; else echo 0; fi; }
result() { # PASS|FAIL what
  echo "$1: $call: $2"
  [ "$1" = PASS ] || fails=$((fails + 1))
}

# From telnet's start to the door menu's list of programs, answering what
# Synchronet asks on the way; then picks item ITEM.
logon() {
  local item=$1 acted="" now line tries=600
  while [ "$tries" -gt 0 ]; do
    tries=$((tries - 1))
    sleep 0.1
    now=$(pane)
    [ "$now" = "$(pane)" ] || continue       # still drawing
    [ "$now" != "$acted" ] || continue       # already answered this screen
    line=$(grep -v '^[[:space:]]*$' <<<"$now" | tail -1)
    case "$line" in
      *"Login:"*) t send-keys -t "$call" "Jane Caller" Enter ;;
      *"Password:"*) t send-keys -t "$call" brimpass Enter ;;
      *"[Hit a key]"*) t send-keys -t "$call" Enter ;;
      *"Enter number of bulletin or"*) t send-keys -t "$call" q ;;
      *"new messages?"*|*"new mail?"*) t send-keys -t "$call" n ;;
      *"Main"*"Notices:"*) t send-keys -t "$call" x ;;
      *"Which, Quit or"*) t send-keys -t "$call" 2 ;;
      *"Which or Quit:"*) t send-keys -t "$call" "$item"; return 0 ;;
      *) continue ;;
    esac
    acted=$now
  done
  show "stuck on the way to the door menu"
  return 1
}

# Plays one whole game: every question answered, the top ten seen.
play() {
  local answers=(a b c) q=1
  wait_pane 'Running on:' 30 || { show "the door's title never came"; return 1; }
  show "the door's title"
  t send-keys -t "$call" Enter
  wait_pane 'How to play' || { show "no rules"; return 1; }
  t send-keys -t "$call" Enter
  while :; do
    wait_pane "Question: +$q\$|out of questions|Congratulations" || { show "question $q never came"; return 1; }
    pane | grep -Eq "Question: +$q\$" || break
    [ "$q" -gt 1 ] || show "the board, question 1"
    t send-keys -t "$call" "${answers[q % 3]}"
    wait_pane "(That's Right!|Sorry, that's Wrong!)" || { show "no verdict on question $q"; return 1; }
    t send-keys -t "$call" Enter
    q=$((q + 1))
  done
  if pane | grep -q 'Congratulations'; then
    t send-keys -t "$call" Enter
    wait_pane 'Bonus Question:' || return 1
    t send-keys -t "$call" a
    wait_pane "(That's Right!|Sorry, that's Wrong!)" || return 1
    t send-keys -t "$call" Enter
    wait_pane 'Final Stats:' || { show "no final stats after the bonus question"; return 1; }
  fi
  show "final score ($((q - 1)) questions)"
  t send-keys -t "$call" Enter
  wait_pane 'Top Ten List\? \[Y/n\]' || { show "no top-ten question"; return 1; }
  t send-keys -t "$call" y
  wait_pane 'Top Ten Scores' || { show "no top ten"; return 1; }
  show "the top ten"
  t send-keys -t "$call" Enter
}

# One call: telnet in, log on, open door ITEM, then KIND of session:
# "game" plays to the end, "idle" waits for the time limit, "hangup" drops
# the line at question 2.
call() { # name item drop-file kind
  call=$1
  local item=$2 drop=$3 kind=$4 host=$bbs/$1.host back=$bbs/$1.back
  raw=$bbs/$1.raw
  : > "$raw"
  rm -f "$door/player.dat" "$bbs"/node*/"$drop" "$host" "$back"
  echo
  echo "==== $call: door item $item, $drop ===="
  # Keeps the drop file as Synchronet wrote it, before the door rewrites it.
  ( while :; do
      for f in "$bbs"/node*/"$drop"; do
        [ -e "$f" ] || continue
        sleep 0.3
        cp "$f" "$host"; stat -c %i "$f" > "$host.inode"; echo "$f" > "$host.path"
        exit 0
      done
      sleep 0.05
    done ) &
  poller=$!
  local logfrom sessions
  logfrom=$(wc -l < "$bbs/sbbs.log")
  sessions=$(sessions)
  t new-session -d -s "$call" -x 80 -y 24 'sleep 3600'
  t set-option -w -t "$call" remain-on-exit on
  t pipe-pane -t "$call" -o "cat >> '$raw'"
  t respawn-pane -k -t "$call" "telnet 127.0.0.1 $port"
  local ok=1 started expired=0
  logon "$item" || ok=0
  started=$(date +%s)
  if [ "$ok" = 1 ]; then
    case $kind in
      game) play || ok=0 ;;
      idle)
        wait_pane 'Running on:' 30 && t send-keys -t "$call" Enter &&
          wait_pane 'How to play' && t send-keys -t "$call" Enter &&
          wait_pane 'Question: +1$' || ok=0
        [ "$ok" = 0 ] || show "the board, question 1 (now waiting without a key)"
        while [ "$ok" = 1 ] && ! grep -aq 'time has expired' "$raw"; do
          sleep 1
          [ $(($(date +%s) - started)) -lt 200 ] || break
        done
        expired=$(($(date +%s) - started))
        echo "the door ended the session ${expired}s after it started" ;;
      hangup)
        wait_pane 'Running on:' 30 && t send-keys -t "$call" Enter &&
          wait_pane 'How to play' && t send-keys -t "$call" Enter &&
          wait_pane 'Question: +1$' && t send-keys -t "$call" a &&
          wait_pane "(That's Right!|Sorry, that's Wrong!)" && t send-keys -t "$call" Enter &&
          wait_pane 'Question: +2$' || ok=0
        show "the board, question 2, when the caller hangs up"
        # Closing the pane ends telnet, which closes its connection.
        t kill-session -t "$call"
        local hung
        hung=$(date +%s)
        until [ "$(sessions)" -gt "$sessions" ]; do
          sleep 0.2
          [ $(($(date +%s) - hung)) -lt 30 ] || break
        done
        expired=$(($(date +%s) - hung))
        sleep 1 ;;
    esac
  fi
  if [ "$kind" != hangup ]; then
    # The door has ended when Synchronet's program list is back after the
    # farewell; then the caller hangs up.
    local tries=100
    while [ "$tries" -gt 0 ] && ! python3 - "$raw" <<'PY'
import sys
b = open(sys.argv[1], "rb").read()
i = b.rfind(b"reloads.")
sys.exit(0 if i >= 0 and b.find(b"Which or ", i) >= 0 else 1)
PY
    do sleep 0.1; tries=$((tries - 1)); done
    sleep 1
    show "what the caller sees after the door"
    t send-keys -t "$call" C-]
    sleep 0.5
    t send-keys -t "$call" quit Enter
    sleep 2
  fi
  kill "$poller" 2>/dev/null || true
  t kill-session -t "$call" 2>/dev/null || true

  echo "---- Synchronet's log for the call ----"
  tail -n +"$((logfrom + 1))" "$bbs/sbbs.log" | awk '{ print ": " $0 }'

  echo "---- the door's session log for the call ----"
  tail -n +"$((sessions + 1))" "$door/brimval.log" 2>/dev/null | awk '{ print ": " $0 }' || true
  if [ -s "$door/ZUDEZU.ERR" ] && ! cmp -s "$door/ZUDEZU.ERR" "$bbs/zudezu.seen"; then
    echo "---- the door's ZUDEZU.ERR now ----"
    awk '{ print ": " $0 }' "$door/ZUDEZU.ERR"
    cp "$door/ZUDEZU.ERR" "$bbs/zudezu.seen"
  fi
  [ "$ok" = 1 ] && result PASS "the session ran to its end" || result FAIL "the session did not run to its end"
  if [ "$kind" = hangup ]; then
    local end
    end=$(tail -n +"$((sessions + 1))" "$door/brimval.log" 2>/dev/null | grep -o 'end=[a-z-]*' | tail -1 || true)
    if [ -n "$end" ] && [ "$expired" -lt 5 ]; then
      result PASS "after the hang-up the door ended ${expired}s later ($end), before Synchronet's SIGTERM"
    else
      result FAIL "after the hang-up the door's session ended after ${expired}s (${end:-no session line})"
    fi
  fi

  # Bytes the caller's telnet printed that no terminal should get: a telnet
  # command passed as data arrives as 0xFF (and would show as text), and a
  # CP437 byte sent to this UTF-8 caller is no valid UTF-8.
  local stray
  stray=$(python3 - "$raw" <<'PY'
import re, sys
b = open(sys.argv[1], "rb").read()
out = []
i = b.find(b"\xff")
if i >= 0:
    out.append("0xFF at byte %d: %s" % (i, b[max(0, i - 16):i + 16].hex(" ")))
try:
    b.decode("utf-8")
except UnicodeDecodeError as e:
    out.append("not UTF-8 at byte %d: %s" % (e.start, b[max(0, e.start - 16):e.start + 16].hex(" ")))
t = b.decode("utf-8", "replace")
# A telnet command turned into text: as Latin-1 (0xFF 0xFB ...) or, where
# Synchronet converts a door's output from CP437, as the PC's characters
# (0xFF a no-break space, 0xFB-0xFE one of "√ⁿ²■").
m = re.search("\u00ff[\u00fb-\u00fe]|\u00a0[\u221a\u207f\u00b2\u25a0]|\ufffd", t)
if m:
    out.append("shown as text at character %d: %r" % (m.start(), t[max(0, m.start() - 8):m.start() + 24]))
print("; ".join(out))
PY
)
  [ -z "$stray" ] && result PASS "no stray bytes on the caller's screen ($(wc -c < "$raw") bytes read)" ||
    result FAIL "stray bytes on the caller's screen: $stray"

  # The farewell, and where it is in the stream.
  local at
  at=$(python3 - "$raw" <<'PY'
import sys
b = open(sys.argv[1], "rb").read()
i, j = b.rfind(b"Thank you for using"), b.rfind(b"reloads.")
# Up to the line end that closes the farewell, before the BBS's next screen.
k = b.find(b"\r\n", j)
print((k + 2 if k >= 0 else len(b)) if 0 <= i < j else "")
PY
)
  if [ "$kind" = hangup ]; then
    :   # nobody is left to say goodbye to
  elif [ -n "$at" ]; then
    result PASS "the farewell arrived (\"Thank you for using\" ... \"reloads.\")"
    render "$at" "the farewell, as the caller's screen held it before Synchronet drew over it"
  else
    result FAIL "the farewell never arrived"
  fi

  # The drop file: as Synchronet wrote it, and as the door left it.
  if [ ! -s "$host" ]; then
    result FAIL "Synchronet wrote no $drop (or it went before it could be read)"
    return 0
  fi
  local path
  path=$(cat "$host.path")
  echo "$drop from Synchronet: $path, $(wc -l < "$host") lines, $(grep -c $'\r$' "$host" || true) with CR"
  if [ -e "$path" ]; then cp "$path" "$back"; fi
  if [ "$drop" = DOOR.SYS ]; then
    if [ -s "$back" ] && [ "$(stat -c %i "$path")" != "$(cat "$host.inode")" ]; then
      local before after
      before=$(sed -n 19p "$host" | tr -d '\r'); after=$(sed -n 19p "$back" | tr -d '\r')
      echo "lines that differ (Synchronet's | the door's):"
      diff <(tr -d '\r' < "$host") <(tr -d '\r' < "$back") | sed 's/^/  /' || true
      if [[ "$after" =~ ^[0-9]+$ ]] && [ "$after" -le "$before" ]; then
        result PASS "DOOR.SYS came back ($(wc -l < "$back") lines; minutes left $before -> $after)"
      else
        result FAIL "DOOR.SYS came back with minutes left \"$after\" (Synchronet wrote $before)"
      fi
    else
      result FAIL "DOOR.SYS did not come back (the file is still the one Synchronet wrote)"
    fi
  else
    if [ -e "$path" ] && cmp -s "$host" "$path"; then
      echo "note: $drop is left as Synchronet wrote it (the door writes no DOOR32.SYS back, and Synchronet reads none)"
    else
      echo "note: $drop changed during the call"
    fi
    sed 's/^/  /' "$host"
  fi
  # Three minutes given: the door counts whole minutes of the clock and ends
  # the caller below two left, so after more than one minute and at most two.
  if [ "$kind" = idle ]; then
    local given
    given=$(sed -n 19p "$host" | tr -d '\r')
    if ! grep -aq 'Sorry, but your time has expired!' "$raw"; then
      result FAIL "the time limit did not end the session ($given minutes given, ${expired}s waited)"
    elif [ "$expired" -ge 60 ] && [ "$expired" -le 125 ]; then
      result PASS "the time limit held: \"Sorry, but your time has expired!\" ${expired}s into $given minutes"
    else
      result FAIL "the time limit ended the session ${expired}s into $given minutes"
    fi
  fi
}

caller_main() {
  bbs=$1
  local entries=$2
  door=$bbs/xtrn/brimval
  sock=brim-sbbs-$$
  fails=0
  export LANG=C.UTF-8 LC_ALL=C.UTF-8
  ip link set lo up
  (cd "$bbs/ctrl" && SBBSCTRL=$bbs/ctrl exec "$bbs/exec/sbbs" nd ne 't!' > "$bbs/sbbs.log" 2>&1) &
  local sbbs_pid=$!
  poller=""
  trap 't kill-server 2>/dev/null || true; kill $poller '"$sbbs_pid"' 2>/dev/null || true; wait' EXIT
  local tries=300
  until grep -q 'Terminal Server thread started' "$bbs/sbbs.log"; do
    sleep 0.1; tries=$((tries - 1))
    [ "$tries" -gt 0 ] && kill -0 "$sbbs_pid" 2>/dev/null || { cat "$bbs/sbbs.log"; echo "Synchronet did not start"; return 1; }
  done
  head -4 "$bbs/sbbs.log" | grep -i version || true
  for e in $entries; do
    case $e in
      stdio) call stdio 1 DOOR.SYS game ;;
      socket) call socket 2 DOOR32.SYS game ;;
      short) call short 3 DOOR.SYS idle ;;
      socket-telnet) call socket-telnet 4 DOOR32.SYS game ;;
      socket-bin) call socket-bin 5 DOOR32.SYS game ;;
      hangup) call hangup 1 DOOR.SYS hangup ;;
      stdio-realname) call stdio-realname 6 DOOR.SYS game ;;
      stdio-bin) call stdio-bin 7 DOOR.SYS game ;;
      *) echo "unknown entry $e"; fails=$((fails + 1)) ;;
    esac
  done
  echo
  echo "$fails check(s) failed"
  return "$fails"
}

if [ "${1:-}" = --caller ]; then
  caller_main "$2" "$3"
  exit $?
fi

[ $# -ge 1 ] || { sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 2; }
src=$(cd "$1" && pwd)
bbs=${SBBS_BBS:-/tmp/sbbs-brimval}
jobs=${SBBS_JOBS:-3}
entries=${SBBS_ENTRIES:-stdio socket short hangup}
[ -f "$src/src/sbbs3/GNUmakefile" ] || { echo "$src is not a Synchronet source tree"; exit 2; }

# --- the two bundled archives --------------------------------------------
dist=$src/3rdp/dist
if [ ! -s "$dist/libmozjs.tgz" ]; then
  [ -d "${SBBS_JS_SRC:-}/js/src" ] || { echo "3rdp/dist/libmozjs.tgz is missing: set SBBS_JS_SRC"; exit 2; }
  tmp=$(mktemp -d)
  mkdir "$tmp/js-1.8.5"
  (cd "$SBBS_JS_SRC" && tar --exclude=.git -cf - .) | tar -xf - -C "$tmp/js-1.8.5"
  tar -czf "$dist/libmozjs.tgz" -C "$tmp" js-1.8.5
  rm -rf "$tmp"
  echo "packed $dist/libmozjs.tgz from $SBBS_JS_SRC"
fi
if [ ! -s "$dist/cryptlib.zip" ]; then
  [ -f "${SBBS_CL_SRC:-}/crypt.h" ] || { echo "3rdp/dist/cryptlib.zip is missing: set SBBS_CL_SRC"; exit 2; }
  (cd "$SBBS_CL_SRC" && zip -qrX "$dist/cryptlib.zip" . -x '.git/*' '.git')
  echo "zipped $dist/cryptlib.zip from $SBBS_CL_SRC"
fi

# --- build -----------------------------------------------------------------
# The bundled libraries first: a parallel build of everything at once races
# (cryptlib.h not yet installed, -lsbbs not yet built for two server libraries).
mk() { make -C "$src/src/sbbs3" RELEASE=1 "$@"; }
mk cl js >/dev/null
mk -j"$jobs" >/dev/null 2>&1 || mk >/dev/null
echo "built Synchronet in $src/src/sbbs3"

# --- the door ----------------------------------------------------------------
if [ -z "${BRIMVAL:-}" ]; then
  BRIMVAL=$here/build/bin/brimval
  [ -x "$BRIMVAL" ] && [ -f "$here/build/doordir/brimval.cfg" ] || {
    cmake -S "$here" -B "$here/build" >/dev/null
    cmake --build "$here/build" -j"$jobs" --target brimval doordir >/dev/null
  }
fi
[ -x "$BRIMVAL" ] || { echo "no door program at $BRIMVAL"; exit 2; }
case "$BRIMVAL" in *' '*) echo "Synchronet splits its command line on blanks: $BRIMVAL has one"; exit 2 ;; esac
# The door directory: the build's, or the package's example when the package
# is what is tried.
doorfiles=${SBBS_DOORDIR:-$here/build/doordir}
[ -f "$doorfiles/brimval.cfg" ] || doorfiles=/usr/share/brimvale/door
[ -f "$doorfiles/brimval.cfg" ] || { echo "no door files (build/doordir or the package's /usr/share/brimvale/door)"; exit 2; }

# --- the BBS directory, as install/install-sbbs.mk lays it out -------------------
exe=$(ls -d "$src"/src/sbbs3/gcc.*.exe.release | head -1)
rm -rf "$bbs"
mkdir -p "$bbs"/data/{user,subs,dirs,msgs,logs,file,qnet} "$bbs/mods" "$bbs/xtrn"
cp -r "$src/ctrl" "$src/text" "$src/exec" "$bbs/"
for n in 1 2 3 4; do cp -r "$src/node1" "$bbs/node$n"; done
SBBSEXEC=$bbs/exec mk symlinks >/dev/null
make -C "$bbs/exec" BAJAPATH="$exe/baja" >/dev/null
door=$bbs/xtrn/brimval
mkdir "$door"
cp -r "$doorfiles"/. "$door/"
rm -f "$door/player.dat"

# sbbs.ini: the terminal server alone, telnet on loopback.
ini=$bbs/ctrl/sbbs.ini
sed -i -e 's/^\(\s*Interface\s*=\).*/\1 127.0.0.1/' \
       -e 's/^\(\s*TelnetInterface\s*=\).*/\1 127.0.0.1/' \
       -e "s/^\(\s*TelnetPort\s*=\).*/\1 $port/" \
       -e '/^\[BBS\]/,/^\[/s/^\(\s*Options\s*=\).*/\1 XTRN_MINIMIZED | NO_HOST_LOOKUP | NO_EVENTS/' "$ini"
sed -i -e 's/^name=.*/name=Brimvale Test BBS/' -e 's/^new_install=.*/new_install=false/' "$bbs/ctrl/main.ini"

# The door, one section per entry (xtrn.ini "settings" bits from sbbsdefs.h:
# MULTIUSER 1, XTRN_STDIO 4, MODUSERDAT 8, XTRN_BIN 1<<11, XTRN_NATIVE 1<<14;
# "type" 3 is the 52-line DOOR.SYS, 12 DOOR32.SYS; REALNAME 1<<7). BRIMSTD and
# BRIMSOCK are the README's two Synchronet rows word for word, with $BRIMVAL
# for the package's /usr/games/brimval (a full path: `env` finds only what is
# on Synchronet's PATH).
# BRIMSHORT is the stdio entry again with three minutes, for the time limit;
# BRIMSOCKT the socket entry without RERUDIRAR_TELNET=0, to show what it is for;
# BRIMSOCKB the socket entry with "Binary I/O" on (no conversion of the
# door's bytes to the caller's character set by Synchronet); BRIMREAL the
# standard I/O entry with "Use Real Names" (REALNAME 1<<7) on; BRIMSTDB the
# standard I/O entry with "Binary I/O" on, where Synchronet doubles 255
# itself, so without RERUDIRAR_IAC=raw.
xtrn() { # code name settings type max_time cmd
  cat <<INI
[prog:GAMES:$1]
	name=$2
	ars=
	execution_ars=
	type=$4
	settings=$3
	event=0
	cost=0
	cmd=$6
	clean_cmd=
	startup_dir=../xtrn/brimval/
	textra=0
	max_time=$5
	max_inactivity=0
INI
}
{
  xtrn BRIMSTD "Brimvale Trivia (standard I/O)" $((1 | 4 | 8 | 1 << 14)) 3 0 \
    "env RERUDIRAR_IAC=raw $BRIMVAL brimval.cfg /FD --dropfile %f --node %#"
  xtrn BRIMSOCK "Brimvale Trivia (socket)" $((1 | 8 | 1 << 14)) 12 0 \
    "env RERUDIRAR_TELNET=0 $BRIMVAL brimval.cfg --dropfile %f --node %#"
  xtrn BRIMSHORT "Brimvale Trivia (three minutes)" $((1 | 4 | 8 | 1 << 14)) 3 3 \
    "env RERUDIRAR_IAC=raw $BRIMVAL brimval.cfg /FD --dropfile %f --node %#"
  xtrn BRIMSOCKT "Brimvale Trivia (socket, door's telnet on)" $((1 | 8 | 1 << 14)) 12 0 \
    "$BRIMVAL brimval.cfg --dropfile %f --node %#"
  xtrn BRIMSOCKB "Brimvale Trivia (socket, binary I/O)" $((1 | 8 | 1 << 11 | 1 << 14)) 12 0 \
    "env RERUDIRAR_TELNET=0 $BRIMVAL brimval.cfg --dropfile %f --node %#"
  xtrn BRIMREAL "Brimvale Trivia (standard I/O, real names)" $((1 | 4 | 8 | 1 << 7 | 1 << 14)) 3 0 \
    "env RERUDIRAR_IAC=raw $BRIMVAL brimval.cfg /FD --dropfile %f --node %#"
  xtrn BRIMSTDB "Brimvale Trivia (standard I/O, binary I/O)" $((1 | 4 | 8 | 1 << 11 | 1 << 14)) 3 0 \
    "$BRIMVAL brimval.cfg /FD --dropfile %f --node %#"
} > "$bbs/xtrn.add"
# Ahead of the stock Games section's first program: the door's entries are
# items 1-7 of the Games menu.
python3 - "$bbs/ctrl/xtrn.ini" "$bbs/xtrn.add" <<'PY'
import sys
ini, add = sys.argv[1], open(sys.argv[2]).read()
text = open(ini).read()
i = text.index("[prog:GAMES:")
open(ini, "w").write(text[:i] + add + text[i:])
PY
rm "$bbs/xtrn.add"

# Birthday and e-mail given, so the first logon asks nothing more.
# The alias and the real name differ, to show which one each drop file gives.
"$exe/makeuser" "$bbs/ctrl/" "Jane Caller" -P brimpass -R "Jane Q. Public" -L "Springfield, OR" \
  -B 01/01/90 -N jane@example.com -G F >/dev/null
echo "BBS laid out in $bbs (door in $door, program $BRIMVAL)"

# --- the calls, inside a network namespace of their own (loopback only) -----
exec unshare -n "$0" --caller "$bbs" "$entries"
