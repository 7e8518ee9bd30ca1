#!/usr/bin/env bash
# Builds the door, lays out a demo door directory in ./demo and plays one
# local game in this terminal (the sysop's seat: no BBS, no modem).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh door
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target brimval doordir instbrim brimaint >/dev/null
mkdir -p demo
cp build/doordir/* demo/
# A fresh day for the demo caller each time.
rm -f demo/player.dat
if [ ! -t 0 ] || [ ! -t 1 ]; then
  echo "Demo door directory ready in $(pwd)/demo; no terminal here, so not starting the game."
  echo "To play: cd demo && ../build/bin/brimval LOCAL"
  exit 0
fi
cd demo
exec ../build/bin/brimval LOCAL
