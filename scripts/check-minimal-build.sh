#!/usr/bin/env bash
# A machine with only the compiler, CMake, pkg-config and ncurses: the
# default configure builds the four programs and says the tests (and the
# league tool, which needs libsodium) are skipped; -DBRIM_TESTS=ON refuses to
# configure. GoogleTest, libvterm and libsodium are hidden from CMake here
# rather than removed from the machine (an empty PKG_CONFIG_LIBDIR hides
# pkg-config's libraries; ncurses is found without it).
set -euo pipefail
cd "$(dirname "$0")/.."
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
hide=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)

PKG_CONFIG_LIBDIR= cmake -S . -B "$work/default" "${hide[@]}" >"$work/default.log" 2>&1 ||
  { cat "$work/default.log"; echo "minimal build: the default configure failed"; exit 1; }
grep -q "Tests skipped" "$work/default.log" ||
  { cat "$work/default.log"; echo "minimal build: no line saying the tests are skipped"; exit 1; }
grep -q "brimleague skipped" "$work/default.log" ||
  { cat "$work/default.log"; echo "minimal build: no line saying brimleague is skipped"; exit 1; }
# A plain build, as the README gives it: everything the configure chose.
cmake --build "$work/default" -j"$(nproc)" >/dev/null
for p in brimval instbrim brimaint brimbank; do
  [ -x "$work/default/bin/$p" ] || { echo "minimal build: $p not built"; exit 1; }
done

if PKG_CONFIG_LIBDIR= cmake -S . -B "$work/required" "${hide[@]}" -DBRIM_TESTS=ON >"$work/required.log" 2>&1; then
  echo "minimal build: -DBRIM_TESTS=ON configured without GoogleTest, libvterm and libsodium"
  exit 1
fi
# Refused for the missing tools, not for some other fault of the configure.
grep -Eq "The tests need|GTest|vterm" "$work/required.log" ||
  { cat "$work/required.log"; echo "minimal build: BRIM_TESTS=ON failed for another reason"; exit 1; }
echo "minimal build: programs built without the test tools; BRIM_TESTS=ON refused without them"
